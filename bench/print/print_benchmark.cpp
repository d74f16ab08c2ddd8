// The print command on a sheet of 4 and of 32 places, through the shipped templates and the
// report's real windows (the progress window and the preview, on the offscreen platform), in the
// same run: from the click to the preview shown with its page drawn, at 100% and at 10%; and the
// whole command, the preview closed as soon as it is shown, with the store cycle after it. Prints
// the ratios at the end: 32 places against 4 (goal at most 1.5x), 10% against 100% (goal at
// most 1x).
#include "preview/report_preview.h"
#include "preview/widget_report_ui.h"
#include "print/print_commands.h"
#include "quiet_ui.h"
#include "ratio_reporter.h"
#include "report/report.h"
#include "store/sheet_sizes.h"
#include "store/store.h"
#include "store/ui.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// The program's boxes, each told on the error output.
struct EchoUi : QuietStoreUi {
    EchoUi() { echo = true; }
};

const char *const names[] = {"Иванов Иван Иванович",
                             "Петрова Анна Сергеевна",
                             "Сидоров Пётр",
                             "Кузнецова-Щербакова Ольга Юрьевна",
                             "Эйхман Эдуард",
                             "Жуковская Юлия",
                             "Хабибуллин Рустам Фаридович",
                             "Ёлкин Яков"};

using lotdraw::preview::ReportPreview;

// The report's own windows, but for the error boxes, which go to the error output, and the
// printers, which are not looked up (the print system's time is not the report's): the real
// progress window, and the real modal preview, which closes itself once it has drawn its pages.
struct ShownPreviewUi : lotdraw::preview::WidgetReportUi {
    using WidgetReportUi::errorBox;

    std::chrono::steady_clock::time_point previewAt;
    int previews = 0;
    ReportPreview::Zoom zoom = ReportPreview::Zoom100;

    void errorBox(QWidget *, const QString &caption, const QString &text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }

    bool printerAvailable() override { return false; }

    void runPreview(ReportPreview &preview) override
    {
        preview.setZoom(zoom); // as if chosen at the last preview
        auto *scroll = preview.findChild<QScrollArea *>();
        PaintWatch watch(*this, preview);
        scroll->widget()->installEventFilter(&watch);
        WidgetReportUi::runPreview(preview);
        if (!watch.painted)
            std::abort();
    }

    // Closes the preview right after the pages' first paint, noting when that was.
    struct PaintWatch : QObject {
        ShownPreviewUi &ui;
        ReportPreview &preview;
        bool painted = false;
        PaintWatch(ShownPreviewUi &owner, ReportPreview &shown) : ui(owner), preview(shown) {}
        bool eventFilter(QObject *object, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !painted) {
                painted = true;
                // Queued: it runs once the paint has been done.
                QTimer::singleShot(0, &preview, [this] {
                    ui.previewAt = std::chrono::steady_clock::now();
                    ++ui.previews;
                    preview.reject();
                });
            }
            return QObject::eventFilter(object, event);
        }
    };
};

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
    EchoUi ui;
    ShownPreviewUi reportUi;
    lotdraw::report::Report report{{.name = QStringLiteral("frReport1")}};

    explicit Setup(int places)
    {
        for (const char *table : {"sort.dbf", "name.dbf"})
            if (!QFile::copy(shipped(table), programDir.filePath(QString::fromLatin1(table))))
                std::abort();
        for (const lotdraw::store::SheetSize &size : lotdraw::store::sheetSizes())
            if (!QFile::copy(shipped(size.templateFile),
                             currentDir.filePath(QString::fromUtf8(size.templateFile))))
                std::abort();
        QDir::setCurrent(currentDir.path());
        store.setExecutableDirForTesting(programDir.path());
        lotdraw::store::OpenStore(store, ui);
        for (int k = 1; k <= places; ++k) {
            store.AT1.append();
            store.AT1.setFieldText(lotdraw::dbf::participant::kFio,
                                   QString::fromUtf8(names[(k - 1) % 8]));
            store.AT1.setFieldInt(lotdraw::dbf::participant::kPlace, k);
            // The shipped sheet holds teams: every other place has one.
            store.AT1.setFieldText(lotdraw::dbf::participant::kTeam,
                                   k % 2 ? QStringLiteral("Спартак Москва") : QString());
            store.AT1.post();
        }
        header.setPlainText(
            QStringLiteral("Открытое первенство города по шахматам\nЖеребьёвка, группа А"));
        lotdraw::store::CycleStore(store, ui);
        if (store.PlaceCount != places)
            std::abort();
        report.setUi(&reportUi);
        lotdraw::print::installReportValues(store, report);
    }
    ~Setup()
    {
        lotdraw::store::CloseStore(store, ui);
        QDir::setCurrent(savedCurrent);
    }
};

// The path measured is the shipped sheet of that many places, prepared into its pages (32
// places: two), every name in one size.
void expectShippedSheet(Setup &setup, int places)
{
    const auto &report = setup.report;
    if (report.fileName() != lotdraw::print::templateFor(places) ||
        report.pageCount() != (places == 32 ? 2 : 1))
        std::abort();
    std::set<double> sizes;
    for (const auto &page : report.preparedPages())
        for (const auto &object : page.objects)
            if (const auto *t = std::get_if<lotdraw::report::TextObject>(&object);
                t && t->name.startsWith(QLatin1String("Place")))
                sizes.insert(t->fontSize);
    if (sizes.size() != 1)
        std::abort();
}

// Arguments: the places, the zoom in percent (100 or 10).
void toPreview(benchmark::State &state)
{
    Setup setup(int(state.range(0)));
    setup.reportUi.zoom = state.range(1) == 10 ? ReportPreview::Zoom10 : ReportPreview::Zoom100;
    for (auto _ : state) {
        const auto start = Clock::now();
        lotdraw::print::printSheet(setup.store, setup.ui, setup.report);
        state.SetIterationTime(
            std::chrono::duration<double>(setup.reportUi.previewAt - start).count());
    }
    if (setup.reportUi.previews != int(state.iterations()))
        state.SkipWithError("the preview did not open");
    expectShippedSheet(setup, int(state.range(0)));
}

void wholeCommand(benchmark::State &state)
{
    Setup setup(int(state.range(0)));
    for (auto _ : state)
        lotdraw::print::printSheet(setup.store, setup.ui, setup.report);
    expectShippedSheet(setup, int(state.range(0)));
}

BENCHMARK(toPreview)
    ->Args({4, 100})
    ->Args({32, 100})
    ->Args({32, 10})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(wholeCommand)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says so at every window it shows; the table would drown in it.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.contains(QLatin1String("propagateSizeHints")))
                previous(type, context, text);
        });
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char *label, const char *goal, const std::string &big,
                           const std::string &small) {
        const double a = reporter.time(big);
        const double b = reporter.time(small);
        if (a > 0 && b > 0)
            std::printf("  %-40s %5.2fx  (goal: at most %s)\n", label, a / b, goal);
    };
    std::printf("\nThe print command, with the progress window and the preview:\n");
    ratio("to the preview shown, 32 places against 4", "1.5x",
          "toPreview/32/100/min_time:2.000/manual_time",
          "toPreview/4/100/min_time:2.000/manual_time");
    ratio("whole command, 32 places against 4", "1.5x", "wholeCommand/32/min_time:2.000",
          "wholeCommand/4/min_time:2.000");
    ratio("preview of 32 places at 10% against 100%", "1x",
          "toPreview/32/10/min_time:2.000/manual_time",
          "toPreview/32/100/min_time:2.000/manual_time");
    return 0;
}
