#pragma once

// The store and the report as the window holds them, for the print tests: a program folder with
// both tables, a current directory of its own for the header text and the templates, the report's
// values installed as the window installs them, and scripted windows for the store and for the
// report.

#include "dbf/table_snapshot.h"
#include "dbf_builder.h"
#include "print/print_commands.h"
#include "report/report.h"
#include "rtf/rtf.h"
#include "scripted_preview_ui.h"
#include "store/store.h"
#include "store_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace printtest {

// "Место 1" .. "Место n": a sheet whose every place says which it is.
inline QStringList namedPlaces(int n)
{
    QStringList names;
    for (int k = 1; k <= n; ++k)
        names << QStringLiteral("Место %1").arg(k);
    return names;
}

// A template of one page holding one text object with this text.
inline QByteArray templateFile(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<lotdraw-template version=\"1\">\n"
                          "  <page>\n"
                          "    <text name=\"Memo1\" x=\"0\" y=\"0\" width=\"190\" height=\"100\">"
                          "%1</text>\n"
                          "  </page>\n"
                          "</lotdraw-template>\n")
        .arg(escaped)
        .toUtf8();
}

// The plain text of every object of every prepared page, joined by "|".
inline QString preparedText(const lotdraw::report::Report &report)
{
    QStringList parts;
    for (const auto &page : report.preparedPages())
        for (const auto &object : page.objects) {
            const QString text = lotdraw::report::objectText(object);
            if (!text.isEmpty())
                parts << text;
        }
    return parts.join(QLatin1Char('|'));
}

// What the preview showed, and the state of the store while it was open.
struct Shown {
    QString text;
    int placeCount = -1;
    int sheetRecord = -1;
    bool headerFileExisted = false;
};

class PrintTest : public StoreFixture {
public:
    ScriptedPreviewUi reportUi;
    lotdraw::report::Report report{{.name = QStringLiteral("frReport1")}};
    std::vector<Shown> shown; // one per preview

    void SetUp() override
    {
        StoreFixture::SetUp();
        writeSheet(namedPlaces(8));
        testsupport::writeAll(listPath(), dbftest::listFile({}));
        report.setUi(&reportUi);
        lotdraw::print::installReportValues(store, report);
        reportUi.onPreview = [this](lotdraw::preview::ReportPreview &) {
            shown.push_back({preparedText(report), store.PlaceCount, store.AT1.recNo(),
                             QFileInfo::exists(headerPath())});
        };
    }

    // Only while the store is closed: the sheet file is held exclusively while it is open.
    void writeSheet(const QStringList &names)
    {
        testsupport::writeAll(sheetPath(), dbftest::listFile(names));
    }
    void writeTemplate(const QString &name, const QString &text)
    {
        testsupport::writeAll(currentDir.filePath(name), templateFile(text));
    }

    // What the window does when it first takes the focus.
    void open()
    {
        lotdraw::store::OpenStore(store, ui);
        ASSERT_TRUE(store.AT1.active() && store.AT2.active())
            << ui.messages.join('\n').toStdString();
    }

    // Rebuilds the sheet from outside, between commands.
    void replaceSheet(const QStringList &names)
    {
        lotdraw::store::CloseStore(store, ui);
        writeSheet(names);
        open();
    }

    void print() { lotdraw::print::printSheet(store, ui, report); }

    // The header text as the file "Header.rtf" holds it.
    QString savedHeader() const
    {
        QTextDocument saved;
        lotdraw::rtf::loadFile(headerPath(), saved);
        return saved.toPlainText();
    }

    // The names that the sheet's file on the disk holds, in record order.
    QStringList sheetFileNames() const
    {
        const auto snapshot = lotdraw::dbf::TableSnapshot::read(sheetPath());
        QStringList names;
        for (int r = 0; r < snapshot.rowCount(); ++r)
            names << snapshot.text(r, snapshot.fieldIndex(lotdraw::dbf::participant::kFio));
        return names;
    }
};

} // namespace printtest
