#include "print/print_commands.h"

#include "common/error.h"
#include "store/draw_journal.h"
#include "store/sheet_sizes.h"

#include <QLocale>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>
#include <optional>

namespace lotdraw::print {

QString templateFor(int recordCount)
{
    const store::SheetSize *size = store::sheetSizeOf(recordCount);
    return QString::fromUtf8((size ? *size : store::sheetSizeForOtherCounts()).templateFile);
}

void printSheet(store::Store &store, store::Ui &ui, report::Report &report)
{
    store.PlaceCount = store.sheet().recordCount();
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

// "DRAW": the journal's draw that filled the sheet, read anew each time, so that it holds
// between runs and a sheet built or changed since names no draw.
QString drawText(store::Store &store)
{
    dbf::DbfTable &sheet = store.AT1;
    std::vector<QString> names;
    for (int k = 1; k <= sheet.recordCount(); ++k) {
        sheet.go(k);
        names.push_back(sheet.fieldText(dbf::participant::kFio));
    }
    std::optional<store::JournalDraw> draw;
    try {
        draw = store::drawOnSheet(store::readJournal(store::journalPath(store)), names);
    } catch (const Error &) {
        // A journal that cannot be read names no draw; the sheet still prints.
    }
    // A blank rather than nothing, which would leave the name to the report.
    return draw ? store::drawTitle(*draw) : QStringLiteral(" ");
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
        dbf::DbfTable &sheet = store.sheet();
        // Below 1 there is no such place: it prints as one past the end of the sheet does.
        if (x >= 1 && sheet.recordCount() >= x) {
            sheet.go(int(std::trunc(x)));
            value =
                label + QStringLiteral(": ") + dbf::participant::BoundRecord(sheet).current().fio;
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
            dbf::DbfTable &sheet = store.sheet();
            QString team;
            // Blank too where the sheet holds no teams.
            if (x >= 1 && sheet.recordCount() >= x) {
                sheet.go(int(std::trunc(x)));
                team = dbf::participant::BoundRecord(sheet).current().team;
            }
            // A blank rather than nothing, which would leave the name to the report.
            value = team.isEmpty() ? QStringLiteral(" ") : team;
        }
    }
    if (name == QLatin1String("N1"))
        value = headerText(store.header);
    if (name == QLatin1String("DRAW"))
        value = drawText(store);
}

} // namespace lotdraw::print
