// The draw: 32 participants into a 32-place sheet with its store cycle, against 100,000
// participants into a 32-place sheet, which stops at "Участников больше чем свободных мест!"
// after the 32nd and then cycles the store. The stop ends the work: the second should cost no
// more than a few times the first. Prints the ratio at the end.
#include "common/error.h"
#include "dbf/dbf_io.h"
#include "draw/draw_commands.h"
#include "draw/random.h"
#include "list/list_commands.h"
#include "ratio_reporter.h"
#include "sample_list.h"
#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace lotdraw;

namespace {

class BenchUi : public store::Ui {
public:
    int messages = 0;
    void showMessage(const QString &) override { ++messages; }
    bool askQuestion(const QString &) override { return false; }
    std::optional<FileAnswer> askFile(const FileRequest &) override { return std::nullopt; }
};

// A program folder with a list of `participants` and the store open on it.
struct World {
    QTemporaryDir dir;
    QTextDocument header;
    store::Store store{header};
    BenchUi ui;

    explicit World(int participants)
    {
        QDir::setCurrent(dir.path()); // the header text is written here
        dbf::createTableFile(dir.filePath("sort.dbf"),
                             {{"FIO", 'C', 35, 0, 0}, {"PLACE", 'N', 4, 0, 0}});
        writeSampleList(dir.filePath("name.dbf"), participants);
        store.setExecutableDirForTesting(dir.path());
        draw::installSheetGuards(store);
        list::installListEvents(store);
        store::OpenStore(store, ui);
    }
};

void drawInto32(benchmark::State &state, int participants)
{
    World w(participants);
    draw::SeedRandomForTesting(1);
    for (auto _ : state) {
        state.PauseTiming();
        draw::buildSheet(w.store, w.ui, 32);
        w.ui.messages = 0;
        state.ResumeTiming();
        draw::drawLots(w.store, w.ui);
    }
    const bool stopped = w.ui.messages == 1;
    if (stopped != (participants > 32))
        state.SkipWithError("the draw did not end as it should");
    state.counters["participants"] = participants;
}

void BM_Draw32Into32(benchmark::State &state)
{
    drawInto32(state, 32);
}

void BM_Draw100000Into32(benchmark::State &state)
{
    drawInto32(state, 100000);
}

BENCHMARK(BM_Draw32Into32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Draw100000Into32)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto small = reporter.times.find("BM_Draw32Into32/real_time");
    const auto large = reporter.times.find("BM_Draw100000Into32/real_time");
    if (small != reporter.times.end() && large != reporter.times.end() && small->second > 0) {
        std::printf("\ndraw of 32 into 32 with its store cycle: %.2f ms\n"
                    "draw of 100000 into 32, stopping at the message: %.2f ms\n"
                    "ratio %.2f\n",
                    small->second, large->second, large->second / small->second);
    }
    benchmark::Shutdown();
    return 0;
}
