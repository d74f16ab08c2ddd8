// Memory over many previews: the shipped 8-place sheet prepared once, then shown in the real modal
// preview (offscreen) again and again, each closed once its page has been painted. Prints the
// resident memory after a warm-up and after each further batch, and the growth per preview.
// Usage: preview_memory [previews, default 1000]
#include "preview/report_preview.h"
#include "preview/widget_report_ui.h"
#include "report/report.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QScrollArea>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

using lotdraw::preview::ReportPreview;

// The resident memory of this process, in kilobytes.
long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The real preview, closed right after its pages' first paint.
struct ClosingPreviewUi : lotdraw::preview::WidgetReportUi {
    using WidgetReportUi::errorBox;
    int shown = 0;

    void errorBox(QWidget *, const QString &caption, const QString &text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    bool printerAvailable() override { return false; }

    void runPreview(ReportPreview &preview) override
    {
        struct Watch : QObject {
            ReportPreview &preview;
            bool painted = false;
            explicit Watch(ReportPreview &p) : preview(p) {}
            bool eventFilter(QObject *object, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && !painted) {
                    painted = true;
                    QTimer::singleShot(0, &preview, [this] { preview.reject(); });
                }
                return QObject::eventFilter(object, event);
            }
        } watch(preview);
        preview.findChild<QScrollArea *>()->widget()->installEventFilter(&watch);
        WidgetReportUi::runPreview(preview);
        if (!watch.painted)
            std::abort(); // the path measured is a preview shown and painted
        ++shown;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QApplication app(argc, argv);
    const int previews = argc > 1 ? std::atoi(argv[1]) : 1000;
    const QString file =
        QDir(QStringLiteral(LOTDRAW_SHIPPED_DATA_DIR)).filePath(QStringLiteral("rep8.frf"));
    ClosingPreviewUi ui;
    lotdraw::report::Report report;
    report.setUi(&ui);
    report.setValueHandler([](const QString &name, QVariant &value) {
        if (name.startsWith(QLatin1Char('F')) || name.startsWith(QLatin1Char('T')))
            value = name + QStringLiteral(": Иванов Иван");
        else if (name == QLatin1String("N1"))
            value = QStringLiteral("Первенство города\r\n");
        else if (name == QLatin1String("DRAW"))
            value = QStringLiteral("Жеребьевка №12 от 01.01.2027 10:15");
    });
    if (!report.loadFromFile(file) || !report.prepareReport() || report.pageCount() == 0)
        return 1;
    const int warmUp = 200;
    for (int i = 0; i < warmUp; ++i)
        report.showPreparedReport();
    const long start = residentKb();
    std::printf("after %4d previews: %6ld KB\n", warmUp, start);
    const int batch = std::max(1, previews / 5);
    long last = start;
    long afterFirstBatch = start;
    int firstBatch = 0;
    for (int done = 0; done < previews;) {
        for (int i = 0; i < batch && done < previews; ++i, ++done)
            report.showPreparedReport();
        last = residentKb();
        if (firstBatch == 0) {
            firstBatch = done;
            afterFirstBatch = last;
        }
        std::printf("after %4d previews: %6ld KB\n", warmUp + done, last);
    }
    if (ui.shown != warmUp + previews)
        return 1;
    // The second figure leaves out the first batch, in which some runs take one step of a few MB.
    std::printf("growth: %.1f KB per preview over %d previews, %.1f KB over the last %d\n",
                double(last - start) / previews, previews,
                double(last - afterFirstBatch) / std::max(1, previews - firstBatch),
                previews - firstBatch);
    return 0;
}
