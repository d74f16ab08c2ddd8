// Renders a template with sample draw-sheet values (names and teams): a PDF, an RTF and one PNG
// per page, to look at, and the prepared report.
// Usage: render_report <template.frf> <output base name> [places [dpi...]]
// The PNGs are <base>-<page>.png at 110 dpi, or <base>-<dpi>-<page>.png for each dpi given.
#include "quiet_report_ui.h"
#include "report/page_painter.h"
#include "report/report.h"

#include <QGuiApplication>
#include <QTextStream>
#include <cstdio>

namespace {

const char *const names[] = {"Иванов Иван Иванович",
                             "Петров Пётр",
                             "Сидорова Анна Сергеевна",
                             "Константинопольский Вольдемар Аполл", // 35, as the table cuts it
                             "Ли",
                             "Кузнецов Дмитрий",
                             "Смирнова Екатерина Александровна",
                             ""};
// The teams of the same places: none, short, and as long as the table holds (30).
const char *const teams[] = {"Динамо",
                             "",
                             "Спартак Москва",
                             "Константинопольский спортклуб ",
                             "ЦСКА",
                             "",
                             "Локомотив, Нижний Новгород",
                             ""};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: render_report <template.frf> <output base> [places [dpi...]]\n");
        return 2;
    }
    const QString base = QString::fromLocal8Bit(argv[2]);
    const int places = argc > 3 ? std::atoi(argv[3]) : 32;
    QuietReportUi ui;
    // The names the program writes, so that the files look as the program's do.
    lotdraw::report::Report report({.name = QStringLiteral("frReport1"),
                                    .rtfAuthor = QStringLiteral("Жеребьевка"),
                                    .pdfCreator = QStringLiteral("lotdraw")});
    report.setUi(&ui);
    try {
        if (!report.loadFromFile(QString::fromLocal8Bit(argv[1]))) {
            std::fprintf(stderr, "not loaded\n");
            return 1;
        }
        report.setValueHandler([&](const QString &name, QVariant &value) {
            if (name == QLatin1String("DRAW"))
                value = QStringLiteral("Жеребьевка №12 от 01.01.2027 10:15");
            else if (name == QLatin1String("N1"))
                value = QStringLiteral(
                    "Открытое первенство города по шахматам среди юношей и девушек\r\n"
                    "Жеребьёвка, группа А\r\n");
            else if (name.startsWith(QLatin1Char('F'))) {
                const int k = name.mid(1, 2).toInt();
                value = k <= places ? name.mid(1, 2) + QStringLiteral(": ") +
                                          QString::fromUtf8(names[(k - 1) % 8])
                                    : QStringLiteral(" ");
            } else if (name.startsWith(QLatin1Char('T')) && name.mid(1, 2).toInt() > 0) {
                const int k = name.mid(1, 2).toInt();
                const QString team =
                    k <= places ? QString::fromUtf8(teams[(k - 1) % 8]).trimmed() : QString();
                value = team.isEmpty() ? QStringLiteral(" ") : team;
            }
        });
        if (!report.prepareReport())
            return 1;
        report.exportPdf(base + QStringLiteral(".pdf"));
        report.exportRtf(base + QStringLiteral(".rtf"));
        report.savePreparedReport(base + QStringLiteral(".frp"));
        QList<int> dpis;
        for (int a = 4; a < argc; ++a)
            dpis.append(std::atoi(argv[a]));
        for (int i = 0; i < report.pageCount(); ++i) {
            const auto &page = report.preparedPages()[std::size_t(i)];
            if (dpis.isEmpty())
                lotdraw::report::renderPage(page, 110).save(base +
                                                            QStringLiteral("-%1.png").arg(i + 1));
            for (int dpi : dpis)
                lotdraw::report::renderPage(page, dpi).save(
                    base + QStringLiteral("-%1-%2.png").arg(dpi).arg(i + 1));
        }
    } catch (const lotdraw::Error &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
