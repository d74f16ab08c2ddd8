// The print command on a sheet of 4 and of 32 places, through the shipped templates, in the same
// run: from the click to the preview ready (the goal: 32 places cost at most 3 times 4 places),
// and the whole command with the store cycle after the preview. Prints the ratios at the end.
#include "print/print_commands.h"
#include "quiet_report_ui.h"
#include "ratio_reporter.h"
#include "report/report.h"
#include "report/report_ui.h"
#include "store/store.h"
#include "store/ui.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct QuietUi : lotdraw::store::Ui {
    void showMessage(const QString &text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    bool askQuestion(const QString &text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        return false;
    }
    std::optional<FileAnswer> askFile(const FileRequest &) override { return std::nullopt; }
};

const char *const names[] = {"Иванов Иван Иванович",
                             "Петрова Анна Сергеевна",
                             "Сидоров Пётр",
                             "Кузнецова-Щербакова Ольга Юрьевна",
                             "Эйхман Эдуард",
                             "Жуковская Юлия",
                             "Хабибуллин Рустам Фаридович",
                             "Ёлкин Яков"};

QString shipped(const char *name)
{
    return QDir(QStringLiteral(LOTDRAW_SHIPPED_DATA_DIR)).filePath(QString::fromLatin1(name));
}

// The program folder with a sheet of `places` named places, a current directory with the
// templates, and the store open on them as the window holds it.
struct Setup {
    QTemporaryDir programDir;
    QTemporaryDir currentDir;
    QString savedCurrent = QDir::currentPath();
    QTextDocument header;
    lotdraw::store::Store store{header};
    QuietUi ui;
    QuietReportUi reportUi;
    lotdraw::report::Report report;

    explicit Setup(int places)
    {
        for (const char *table : {"sort.dbf", "name.dbf"})
            if (!QFile::copy(shipped(table), programDir.filePath(QString::fromLatin1(table))))
                std::abort();
        for (const char *templateFile : {"rep4.frf", "rep8.frf", "rep16.frf", "rep32.frf"})
            if (!QFile::copy(shipped(templateFile),
                             currentDir.filePath(QString::fromLatin1(templateFile))))
                std::abort();
        QDir::setCurrent(currentDir.path());
        store.setExecutableDirForTesting(programDir.path());
        lotdraw::store::OpenStore(store, ui);
        for (int k = 1; k <= places; ++k) {
            store.AT1.append();
            store.AT1.setFieldText(lotdraw::store::kFio, QString::fromUtf8(names[(k - 1) % 8]));
            store.AT1.setFieldInt(lotdraw::store::kPlace, k);
            store.AT1.post();
        }
        header.setPlainText(
            QStringLiteral("Открытое первенство города по шахматам\nЖеребьёвка, группа А"));
        lotdraw::store::CycleStore(store, ui);
        if (store.PlaceCount != places)
            std::abort();
        report.setUi(&reportUi);
        report.setValueHandler([this](const QString &name, QVariant &value) {
            lotdraw::print::frReport1GetValue(store, name, value);
        });
    }
    ~Setup()
    {
        lotdraw::store::CloseStore(store, ui);
        QDir::setCurrent(savedCurrent);
    }
};

void toPreview(benchmark::State &state)
{
    Setup setup(int(state.range(0)));
    for (auto _ : state) {
        const auto start = Clock::now();
        lotdraw::print::ToolButton10Click(setup.store, setup.ui, setup.report);
        state.SetIterationTime(
            std::chrono::duration<double>(setup.reportUi.previewAt - start).count());
    }
    if (setup.reportUi.previews != int(state.iterations()))
        state.SkipWithError("the preview did not open");
}

void wholeCommand(benchmark::State &state)
{
    Setup setup(int(state.range(0)));
    for (auto _ : state)
        lotdraw::print::ToolButton10Click(setup.store, setup.ui, setup.report);
}

BENCHMARK(toPreview)->Arg(4)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(wholeCommand)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n32 places against 4 places (goal for the preview: at most 3x):\n");
    for (const auto &[label, name] : {std::pair("to the preview", "toPreview/4/manual_time"),
                                      std::pair("whole command", "wholeCommand/4")}) {
        std::string big = name;
        big.replace(big.find("/4"), 2, "/32");
        const auto four = reporter.times.find(name);
        const auto thirtyTwo = reporter.times.find(big);
        if (four != reporter.times.end() && thirtyTwo != reporter.times.end())
            std::printf("  %-15s %5.2fx\n", label, thirtyTwo->second / four->second);
    }
    return 0;
}
