// The window's report: it opens its windows over the window and speaks for the program, which
// the engine itself knows nothing of.
#include "app/main_form.h"
#include "app/window_ui.h"
#include "dbf_builder.h"
#include "program_folders.h"
#include "rtf/rtf.h"
#include "scripted_preview_ui.h"
#include "test_support.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace lotdraw;

namespace {

struct QuietWindowUi : app::WindowUi {
    QStringList shown;
    void showMessage(const QString &text) override { shown << text; }
    // The comma records the text first and then yields false, the answer No.
    bool askQuestion(const QString &text) override { return shown << text, false; }
    std::optional<FileAnswer> askFile(const FileRequest &) override { return std::nullopt; }
    void showError(const QString &message) override { shown << message; }
    bool confirm(const QString &) override { return false; }
};

// Builds a prepared page by hand, so that an export can be tested without a template or tables.
std::vector<report::Page> onePage(const QString &text)
{
    report::TextObject object;
    object.name = QStringLiteral("Memo1");
    object.rect = QRectF(0, 0, 100, 20);
    object.text = text;
    std::vector<report::Page> pages(1);
    pages[0].objects = {object};
    return pages;
}

TEST(MainFormReport, TheRealWindowsOpenOverTheWindowUnlessATestGivesItsOwn)
{
    QuietWindowUi ui;
    app::TMainForm form(ui);
    // The cast gives null for a UI of another type, so the next assertion checks the type as well.
    auto *windows = dynamic_cast<preview::WidgetReportUi *>(&form.frReport1.ui());
    ASSERT_TRUE(windows);
    EXPECT_EQ(windows->parentWidget(), &form);

    ScriptedPreviewUi scripted;
    app::TMainForm tested(ui, &scripted);
    EXPECT_EQ(&tested.frReport1.ui(), &scripted);
    // A UI handed in is also given the form as its parent window.
    EXPECT_EQ(scripted.parentWidget(), &tested);
}

TEST(MainFormReport, TheCalculationErrorNamesFrReport1)
{
    ProgramFolders folders;
    // Four empty names make four records, hence the PlaceCount of 4 expected below.
    testsupport::writeAll(folders.sheetPath(), dbftest::listFile({"", "", "", ""}));
    testsupport::writeAll(folders.listPath(), dbftest::listFile({}));
    testsupport::writeAll(folders.currentDir.filePath("rep4.frf"),
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<lotdraw-template version=\"1\"><page>"
                          "<text name=\"Memo1\" x=\"0\" y=\"0\" width=\"100\" height=\"20\">"
                          "[Fx]</text></page></lotdraw-template>\n");
    {
        QuietWindowUi ui;
        // Declared before the form, which keeps pointing to it, so it is destroyed after the form.
        ScriptedPreviewUi reportUi;
        app::TMainForm form(ui, &reportUi);
        // Must come before the window is shown and activated: OpenTable takes the folder at the
        // moment it opens a table.
        form.store().setExecutableDirForTesting(folders.programDir.path());
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QApplication::processEvents();
        ASSERT_EQ(form.store().PlaceCount, 4);
        form.ToolButton10Click();
        ASSERT_EQ(reportUi.boxes.size(), 1u);
        EXPECT_EQ(reportUi.boxes[0].text,
                  "An error occured during calculating\n[Fx]\nReport: frReport1\nObject: Memo1\n"
                  "'x' is not a valid floating point value");
        // The failed calculation ends the print before any preview.
        EXPECT_EQ(reportUi.previews, 0);
    }
}

TEST(MainFormReport, ExportedDocumentsCarryTheProgramsNames)
{
    QuietWindowUi ui;
    ScriptedPreviewUi reportUi;
    app::TMainForm form(ui, &reportUi);
    form.frReport1.setPreparedPages(onePage(QStringLiteral("1: Участник")));
    QTemporaryDir dir;
    ASSERT_TRUE(form.frReport1.exportRtf(dir.filePath("sheet.rtf")));
    // The name is Cyrillic, so the expected text goes through the writer's own escaping.
    EXPECT_TRUE(testsupport::readAll(dir.filePath("sheet.rtf"))
                    .contains("{\\info{\\author " +
                              rtf::RtfDocumentWriter::escape(QStringLiteral("Жеребьевка")) + "}}"));
    // By now the RTF checks have run; only the PDF part is skipped.
    if (!testsupport::haveProgram("pdfinfo"))
        GTEST_SKIP() << "poppler-utils missing";
    ASSERT_TRUE(form.frReport1.exportPdf(dir.filePath("sheet.pdf")));
    QProcess pdfinfo;
    pdfinfo.start("pdfinfo", {dir.filePath("sheet.pdf")});
    ASSERT_TRUE(pdfinfo.waitForFinished(30000));
    // The pattern allows any padding after the label, while the line end rejects a longer name.
    EXPECT_TRUE(QString::fromUtf8(pdfinfo.readAllStandardOutput())
                    .contains(QRegularExpression("Creator: +lotdraw\n")));
}

} // namespace
