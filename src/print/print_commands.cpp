#include "print/print_commands.h"

#include "common/error.h"
#include "store/sheet_sizes.h"

#include <QLocale>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>

namespace lotdraw::print {

QString templateFor(int recordCount)
{
    const store::SheetSize *size = store::sheetSizeOf(recordCount);
    return QString::fromUtf8((size ? *size : store::sheetSizeForOtherCounts()).templateFile);
}

void printSheet(store::Store &store, store::Ui &ui, report::Report &report)
{
    store.PlaceCount = store.AT1.recordCount();
    // A template that is missing, or that the engine refuses after its box, leaves the report
    // with what it held; both are meant to go on to the preview.
    report.loadFromFile(templateFor(store.PlaceCount));
    // A calculation error or "Cancel" leaves no pages, so the preview stays shut.
    report.prepareReport();
    report.showPreparedReport();
    store::CycleStore(store, ui);
}

namespace {

// The header text as "N1" gives it.
QString headerText(const QTextDocument &header)
{
    QString text;
    for (QTextBlock block = header.begin(); block.isValid(); block = block.next()) {
        const bool last = !block.next().isValid();
        QString line = block.text();
        if (last && line.isEmpty())
            break;
        // Shift+Enter ends a line inside the paragraph.
        line.replace(QChar::LineSeparator, QLatin1String("\r\n"));
        text += line;
        text += QLatin1String("\r\n");
    }
    return text;
}

} // namespace

void installReportValues(store::Store &store, report::Report &report)
{
    report.setValueHandler(
        [&store](const QString &name, QVariant &value) { reportValue(store, name, value); });
}

void reportValue(store::Store &store, const QString &name, QVariant &value)
{
    if (name.startsWith(QLatin1Char('F'))) {
        const QString label = name.mid(1, 2);
        bool ok = false;
        const double x = QLocale().toDouble(label, &ok);
        if (!ok)
            throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(label));
        dbf::DbfTable &sheet = store.AT1;
        // Below 1 there is no such place: it prints as one past the end of the sheet does.
        if (x >= 1 && sheet.recordCount() >= x) {
            sheet.go(int(std::trunc(x)));
            value = label + QStringLiteral(": ") + sheet.fieldText(dbf::participant::kFio);
        } else {
            value = QStringLiteral(" ");
        }
    }
    if (name.startsWith(QLatin1Char('T'))) {
        const QString label = name.mid(1, 2);
        bool ok = false;
        const double x = QLocale().toDouble(label, &ok);
        // Only a place number is ours: the report's own names (TIME) begin with T too.
        if (ok) {
            dbf::DbfTable &sheet = store.AT1;
            QString team;
            if (x >= 1 && sheet.recordCount() >= x &&
                sheet.fieldIndex(dbf::participant::kTeam) >= 0) {
                sheet.go(int(std::trunc(x)));
                team = sheet.fieldText(dbf::participant::kTeam);
            }
            // A blank rather than nothing, which would leave the name to the report.
            value = team.isEmpty() ? QStringLiteral(" ") : team;
        }
    }
    if (name == QLatin1String("N1"))
        value = headerText(store.header);
}

} // namespace lotdraw::print
