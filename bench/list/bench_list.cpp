// The list commands on a list of 100,000 participants, each against cp of the same file in the
// same run: deleting one participant (the pack and renumbering of AT2AfterDelete), saving and
// loading, as a table and as CSV. Prints the ratios at the end.
//
// The list's PLACE is four digits wide, so numbering stops at 9999: the list is made with the
// numbers 1..9999 and blanks after them, and each deletion ends with the table's
// "Translate error. Value out of bounds" once the whole file has been rewritten and renumbered as
// far as the field allows, which is the work being measured.
#include "common/error.h"
#include "dbf/dbf_io.h"
#include "list/list_commands.h"
#include "ratio_reporter.h"
#include "sample_list.h"
#include "store/store.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace lotdraw;

namespace {

constexpr int kParticipants = 100000;

class BenchUi : public store::Ui {
public:
    QString answer;
    int messages = 0;
    void showMessage(const QString &text) override
    {
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool askQuestion(const QString &text) override
    {
        std::fprintf(stderr, "question: %s\n", qPrintable(text));
        return false;
    }
    std::optional<FileAnswer> askFile(const FileRequest &) override
    {
        return FileAnswer{answer, list::kTableFilter};
    }
};

struct World {
    QTemporaryDir dir;
    QTextDocument header;
    store::Store store{header};
    BenchUi ui;

    QString path(const QString &name) const { return dir.filePath(name); }
};

World *g_world = nullptr;

void makeList(const QString &path)
{
    writeSampleList(path, kParticipants);
}

void copyWithCp(benchmark::State &state, const QString &source)
{
    const QString target = g_world->path("cp-target");
    for (auto _ : state) {
        if (QProcess::execute("cp", {source, target}) != 0)
            state.SkipWithError("cp failed");
    }
}

void BM_CpList(benchmark::State &state)
{
    copyWithCp(state, g_world->path("name.dbf"));
}

void BM_CpCsv(benchmark::State &state)
{
    copyWithCp(state, g_world->path("saved.csv"));
}

void BM_DeleteOne(benchmark::State &state)
{
    dbf::DbfTable &list = g_world->store.AT2;
    for (auto _ : state) {
        list.go(list.recordCount() / 2);
        try {
            list.deleteRecord(); // AT2AfterDelete packs and renumbers
        } catch (const Error &) {
            // Numbers past 9999 do not fit the field; see the top of this file.
        }
    }
    state.counters["participants"] = list.recordCount();
}

void save(benchmark::State &state, const QString &name)
{
    World &w = *g_world;
    w.ui.answer = w.path(name);
    for (auto _ : state)
        list::ToolButton15Click(w.store, w.ui);
    if (w.ui.messages > 0)
        state.SkipWithError("the save failed");
}

void load(benchmark::State &state, const QString &name)
{
    World &w = *g_world;
    w.ui.answer = w.path(name);
    for (auto _ : state)
        list::ToolButton16Click(w.store, w.ui);
    if (w.ui.messages > 0 || w.store.AT2.recordCount() < kParticipants - 1000)
        state.SkipWithError("the load failed");
}

void BM_Save(benchmark::State &state)
{
    save(state, "saved.dbf");
}
void BM_Load(benchmark::State &state)
{
    load(state, "saved.dbf");
}
void BM_SaveCsv(benchmark::State &state)
{
    save(state, "saved.csv");
}
void BM_LoadCsv(benchmark::State &state)
{
    load(state, "saved.csv");
}

// Registered in this order: the CSV copy needs the CSV saved first.
BENCHMARK(BM_CpList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteOne)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpCsv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadCsv)->Unit(benchmark::kMillisecond)->UseRealTime();

void printRatio(const RatioReporter &r, const char *what, const char *ours, const char *cp)
{
    const auto a = r.times.find(std::string(ours) + "/real_time");
    const auto b = r.times.find(std::string(cp) + "/real_time");
    if (a == r.times.end() || b == r.times.end() || b->second <= 0)
        return;
    std::printf("%-34s %8.2f ms  cp %6.2f ms  ratio %5.2f\n", what, a->second, b->second,
                a->second / b->second);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    auto world = std::make_unique<World>();
    g_world = world.get();
    QDir::setCurrent(world->dir.path()); // the header text is written here
    makeList(world->path("name.dbf"));
    dbf::createTableFile(world->path("sort.dbf"),
                         {{"FIO", 'C', 35, 0, 0}, {"PLACE", 'N', 4, 0, 0}});
    world->store.setExecutableDirForTesting(world->dir.path());
    world->store.AT2.afterDelete = [](dbf::DbfTable &) { list::AT2AfterDelete(g_world->store); };
    store::OpenStore(world->store, world->ui);
    if (!world->store.AT2.active())
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%d participants, list file %lld bytes; each against cp of the same file:\n",
                kParticipants, QFile(world->path("saved.dbf")).size());
    printRatio(reporter, "delete one (pack and renumber)", "BM_DeleteOne", "BM_CpList");
    printRatio(reporter, "save as a table", "BM_Save", "BM_CpList");
    printRatio(reporter, "load a table", "BM_Load", "BM_CpList");
    printRatio(reporter, "save as CSV", "BM_SaveCsv", "BM_CpCsv");
    printRatio(reporter, "load CSV", "BM_LoadCsv", "BM_CpCsv");
    store::CloseStore(world->store, world->ui);
    benchmark::Shutdown();
    return 0;
}
