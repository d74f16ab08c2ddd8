// Preparing, painting and exporting a one-page and a 100-page report in the same run; prints how
// many times the 100 pages cost the one page (linear is 100, the goal at most 110).
#include "quiet_report_ui.h"
#include "ratio_reporter.h"
#include "report/page_painter.h"
#include "report/report.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

namespace {

using lotdraw::report::Page;
using lotdraw::report::Report;

// Shared by the reports: makeReport hands over its address, so it has static storage and outlives
// each of them.
QuietReportUi ui;
QString templateFile;
// Borrowed from a local of main, so it is valid only while main runs; main sets it before the
// benchmarks start.
QTemporaryDir *outputDir = nullptr;

// A report whose template is the 32-place sheet repeated `pages` times.
std::unique_ptr<Report> makeReport(int pages)
{
    auto report = std::make_unique<Report>(
        lotdraw::report::ReportIdentity{.name = QStringLiteral("benchmark"),
                                        .rtfAuthor = QStringLiteral("report_benchmark"),
                                        .pdfCreator = QStringLiteral("report_benchmark")});
    report->setUi(&ui);
    if (!report->loadFromFile(templateFile))
        std::abort();
    // Copies the first template page `pages` times; front() needs the loaded template to have at
    // least one page.
    std::vector<Page> repeated(std::size_t(pages), report->templatePages().front());
    report->setTemplatePages(std::move(repeated));
    // Exact names are tested before the prefixes. "F07" gives "07: " and the name; "T07" gives the
    // team because "07" converts to 7, while a T name with no number after it converts to 0 and
    // leaves the value untouched.
    report->setValueHandler([](const QString &name, QVariant &value) {
        if (name == QLatin1String("N1"))
            value = QStringLiteral("Открытое первенство города по шахматам\r\nЖеребьёвка\r\n");
        else if (name == QLatin1String("DRAW"))
            value = QStringLiteral("Жеребьевка №12 от 01.01.2027 10:15");
        else if (name.startsWith(QLatin1Char('F')))
            value = name.mid(1) + QStringLiteral(": Константинопольский Вольдемар Аполлинарьевич");
        else if (name.startsWith(QLatin1Char('T')) && name.mid(1).toInt() > 0)
            value = QStringLiteral("Константинопольский спортклуб");
    });
    return report;
}

void prepare(benchmark::State &state)
{
    auto report = makeReport(int(state.range(0)));
    // Loading and repeating the template stay outside the loop, so only the preparing is timed,
    // again and again on one report.
    for (auto _ : state)
        benchmark::DoNotOptimize(report->prepareReport());
}

void paint(benchmark::State &state)
{
    auto report = makeReport(int(state.range(0)));
    // Fills preparedPages(), which the loop paints, before timing starts.
    report->prepareReport();
    QImage image(1123, 794, QImage::Format_RGB32); // landscape A4 at 96 dpi
    for (auto _ : state) {
        for (const Page &page : report->preparedPages()) {
            // A new painter for each page starts with no scaling; with a shared one the scale
            // below would multiply from page to page.
            QPainter painter(&image);
            // Maps 720 page units to 96 pixels, so 7200 units span 960. The .0 matters: in
            // integers 96 / 720 is 0.
            painter.scale(96 / 720.0, 96 / 720.0);
            lotdraw::report::paintPage(painter, page);
        }
    }
}

void exportRtf(benchmark::State &state)
{
    auto report = makeReport(int(state.range(0)));
    report->prepareReport();
    const QString file = outputDir->filePath(QStringLiteral("out.rtf"));
    for (auto _ : state)
        report->exportRtf(file);
}

void exportPdf(benchmark::State &state)
{
    auto report = makeReport(int(state.range(0)));
    report->prepareReport();
    const QString file = outputDir->filePath(QStringLiteral("out.pdf"));
    for (auto _ : state)
        report->exportPdf(file);
}

// The argument and the minimum time become part of the run's name, as in
// "prepare/1/min_time:2.000". main looks times up by that name, so a change here must be repeated
// there.
BENCHMARK(prepare)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(paint)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(exportRtf)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(exportPdf)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform when constructed; a value
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    templateFile = QStringLiteral(LOTDRAW_SHIPPED_DATA_DIR "/rep32.frf");
    QTemporaryDir dir;
    outputDir = &dir;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n100 pages against 1 page (linear 100, goal at most 110):\n");
    for (const char *name : {"prepare", "paint", "exportRtf", "exportPdf"}) {
        const double one = reporter.time(std::string(name) + "/1/min_time:2.000");
        const double hundred = reporter.time(std::string(name) + "/100/min_time:2.000");
        // Both times must be positive, which also rules out dividing by zero. With 2 ms and 210 ms
        // it prints 105.0x.
        if (one > 0 && hundred > 0)
            std::printf("  %-10s %6.1fx\n", name, hundred / one);
    }
    return 0;
}
