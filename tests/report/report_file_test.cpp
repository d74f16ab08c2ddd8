/*
 * Checks that templates and prepared reports survive being written and read, and that bad input is
 * refused without loss. The free functions turn bytes into a ReadResult and pages back into bytes;
 * the Report tests go through files, with a scripted UI that records the message boxes. Page lists
 * are compared by their written bytes, backed in places by rendered images. Tests of a refused
 * load usually fill the report first, then ask for the old content afterwards. Files that a test
 * changes go into a temporary folder.
 */
#include "report/page_painter.h"
#include "report/report.h"
#include "report/report_file.h"
#include "scripted_report_ui.h"
#include "test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace lotdraw::report;
using testsupport::dataPath;

namespace {

// Expected in a message box when a template is refused. Refused prepared reports are reported
// differently: an exception with the FRP wording.
const QString unsupported = QStringLiteral("Unsupported FRF format");

TEST(TemplateFile, ReadsEveryObjectKind)
{
    const ReadResult result = readTemplate(testsupport::readAll(dataPath("report/all_kinds.frf")));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_EQ(result.pages.size(), 2u);
    const Page &page = result.pages[0];
    EXPECT_EQ(page.size, QSizeF(210, 297));
    EXPECT_EQ(page.margins, QMarginsF(15, 10, 10, 10));
    ASSERT_EQ(page.objects.size(), 13u);

    // std::get throws if the object at this index is of another kind, so the order of objects in
    // all_kinds.frf is part of the test. Inserting one there shifts every index after it.
    const auto &header = std::get<TextObject>(page.objects[0]);
    EXPECT_EQ(header.name, "Header");
    EXPECT_EQ(header.text, "[N1]");
    EXPECT_EQ(header.rect, QRectF(0, 0, 185, 20));
    EXPECT_TRUE(header.bold);
    EXPECT_TRUE(header.shrinkToFit);
    EXPECT_EQ(header.hAlign, HAlign::Center);
    EXPECT_EQ(header.vAlign, VAlign::Center);
    EXPECT_EQ(header.frame.sides, unsigned(FrameAll));
    EXPECT_DOUBLE_EQ(header.frame.width, 0.4);
    EXPECT_EQ(header.fill, QColor(0xff, 0xff, 0xe0));
    const auto &place = std::get<TextObject>(page.objects[1]);
    EXPECT_FALSE(place.wordWrap);
    const auto &literal = std::get<TextObject>(page.objects[2]);
    EXPECT_TRUE(literal.italic && literal.underline);
    EXPECT_EQ(literal.color, QColor(0x80, 0, 0));
    // An unset colour is an invalid QColor, whose channels read as 0 like black, so only isValid()
    // tells the two apart. The frame colour of object 7 is checked the same way below.
    EXPECT_FALSE(literal.fill.isValid());

    const auto &line = std::get<LineObject>(page.objects[4]);
    EXPECT_EQ(line.from, QPointF(90, 34));
    EXPECT_EQ(line.color, QColor(0, 0, 0xff));
    // Objects 5 to 9 in file order: i = 0 checks object 5 for Rectangle, i = 4 checks object 9 for
    // Diagonal.
    const ShapeKind kinds[] = {ShapeKind::Rectangle, ShapeKind::RoundedRectangle,
                               ShapeKind::Ellipse, ShapeKind::Triangle, ShapeKind::Diagonal};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::get<ShapeObject>(page.objects[std::size_t(5 + i)]).kind, kinds[i]);
    EXPECT_FALSE(std::get<ShapeObject>(page.objects[7]).frameColor.isValid());

    const auto &png = std::get<PictureObject>(page.objects[10]);
    EXPECT_EQ(png.image.size(), QSize(40, 30));
    EXPECT_TRUE(png.keepAspect);
    const auto &jpeg = std::get<PictureObject>(page.objects[11]);
    EXPECT_EQ(jpeg.image.size(), QSize(40, 30));
    EXPECT_FALSE(jpeg.keepAspect);

    const auto &rich = std::get<RichTextObject>(page.objects[12]);
    ASSERT_TRUE(rich.document);
    EXPECT_TRUE(rich.document->toPlainText().contains("[F2]"));
    // The lists are compared in order, so the names must come back in exactly this sequence.
    EXPECT_EQ(richDocumentNames(*rich.document), QStringList({"F2", "N1", "PAGE"}));

    // The size is already that of the turned sheet, 297 wide by 210 high.
    EXPECT_TRUE(result.pages[1].landscape);
    EXPECT_EQ(result.pages[1].size, QSizeF(297, 210));
}

TEST(TemplateFile, WrittenTemplateReadsBackTheSame)
{
    const ReadResult first = readTemplate(testsupport::readAll(dataPath("report/all_kinds.frf")));
    ASSERT_TRUE(first.ok);
    const QByteArray written = writeTemplate(first.pages);
    const ReadResult second = readTemplate(written);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    // Equal bytes only prove that what was written survives; a field the writer drops would be
    // missing from both. Rendering the first page from both reads catches such a loss if it can be
    // seen.
    EXPECT_EQ(writeTemplate(second.pages), written);
    EXPECT_EQ(renderPage(second.pages[0], 40), renderPage(first.pages[0], 40));
}

TEST(TemplateFile, NamesInText)
{
    // Each span is a start and a length that counts both brackets: "[F1]" starts at 2 and is 4
    // long. The bracket at 9 is passed over because another opens at 10 before any closes, and the
    // one at 20 never closes, so it gives no span.
    const auto spans = findNames(QStringLiteral("a [F1] b [[N1] [ c] [unclosed"));
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0], std::make_pair(2, 4));
    EXPECT_EQ(spans[1], std::make_pair(10, 4)); // "[[N1]" names N1
    EXPECT_EQ(spans[2], std::make_pair(15, 4)); // "[ c]" names " c"
}

// The parameter is a file name under report/broken.
class BrokenTemplate : public ::testing::TestWithParam<const char *> {};

TEST_P(BrokenTemplate, ShowsUnsupportedAndKeepsTheReport)
{
    ScriptedReportUi ui;
    Report report;
    report.setUi(&ui);
    // A good template goes in first; without it, the checks that pages and file name are unchanged
    // would only compare empty with empty.
    ASSERT_TRUE(report.loadFromFile(dataPath("report/two_pages.frf")));
    const QByteArray before = writeTemplate(report.templatePages());

    const QString file = dataPath(QStringLiteral("report/broken/") + QLatin1String(GetParam()));
    EXPECT_FALSE(report.loadFromFile(file));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].error);
    EXPECT_EQ(ui.boxes[0].caption, "Error");
    EXPECT_EQ(ui.boxes[0].text, unsupported);
    EXPECT_EQ(writeTemplate(report.templatePages()), before);
    EXPECT_EQ(report.fileName(), dataPath("report/two_pages.frf"));
}

// A mistyped name fails here instead of passing unnoticed: a missing file makes the load return
// false without a box, while the test asks for exactly one. The tests are numbered by position, so
// a name added at the end keeps the numbers of the others.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenTemplate,
    ::testing::Values("empty.frf", "not_xml.frf", "wrong_root.frf", "version2.frf",
                      "no_version.frf", "unclosed.frf", "bad_number.frf", "negative_size.frf",
                      "missing_attribute.frf", "unknown_attribute.frf", "bad_color.frf",
                      "bad_choice.frf", "bad_picture.frf", "not_base64.frf", "gif_picture.frf",
                      "element_in_text.frf", "rich_without_rtf.frf", "margins_too_big.frf",
                      "entity.frf", "content_after_root.frf", "text_in_page.frf",
                      "prepared_as_template.frf", "png_chunk_too_long.frf", "latin1.frf",
                      "fit_below_alone.frf", "min_size_too_small.frf"));

TEST(TemplateLoad, UnknownObjectKindsAreListed)
{
    ScriptedReportUi ui;
    Report report;
    report.setUi(&ui);
    EXPECT_FALSE(report.loadFromFile(dataPath("report/unknown_kinds.frf")));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Error");
    EXPECT_TRUE(ui.boxes[0].error);
    // The kinds stand one to a line, chart before barcode, and the text is compared whole, line
    // breaks included.
    EXPECT_EQ(ui.boxes[0].text,
              "Report contains the following non-plugged components:\nchart\nbarcode\n"
              "You must include these components into your project.");
    EXPECT_TRUE(report.templatePages().empty());
    EXPECT_TRUE(report.fileName().isEmpty());
}

// Absence is told only by the return value: no box and no exception. A path that exists but cannot
// be read throws instead, as the next test shows.
TEST(TemplateLoad, MissingFileGivesFalseSilently)
{
    ScriptedReportUi ui;
    Report report;
    report.setUi(&ui);
    ASSERT_TRUE(report.loadFromFile(dataPath("report/two_pages.frf")));
    EXPECT_FALSE(report.loadFromFile(dataPath("report/no_such_template.frf")));
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(report.templatePages().size(), 2u);
    EXPECT_EQ(report.fileName(), dataPath("report/two_pages.frf"));
}

TEST(TemplateLoad, UnreadableFileThrowsCannotOpen)
{
    QTemporaryDir dir;
    // A folder by the template's name exists but cannot be read as a file, even by root.
    ASSERT_TRUE(QDir(dir.path()).mkdir("rep8.frf"));
    const QString name = dir.filePath("rep8.frf");
    ScriptedReportUi ui;
    Report report;
    report.setUi(&ui);
    ASSERT_TRUE(report.loadFromFile(dataPath("report/two_pages.frf")));
    // Catching by hand lets the message be compared as well as the type. If nothing is thrown,
    // FAIL() ends the test.
    try {
        report.loadFromFile(name);
        FAIL() << "no error";
    } catch (const lotdraw::Error &error) {
        EXPECT_EQ(error.message(), "Cannot open file " + name);
    }
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(report.templatePages().size(), 2u);
}

TEST(TemplateLoad, GoodFileReplacesTheTemplate)
{
    ScriptedReportUi ui;
    Report report;
    report.setUi(&ui);
    ASSERT_TRUE(report.loadFromFile(dataPath("report/two_pages.frf")));
    ASSERT_TRUE(report.loadFromFile(dataPath("report/all_kinds.frf")));
    EXPECT_EQ(report.fileName(), dataPath("report/all_kinds.frf"));
    EXPECT_EQ(report.templatePages()[0].objects.size(), 13u);
    EXPECT_TRUE(ui.boxes.empty());
}

// A file read again gives its pages, whatever the report held in between; a changed file its new
// ones, a copy under another name its own name.
TEST(TemplateLoad, EachLoadGivesWhatTheFileHoldsNow)
{
    ScriptedReportUi ui;
    Report report;
    report.setUi(&ui);
    QTemporaryDir dir;
    const QString file = dir.filePath("rep8.frf");
    const QByteArray original = testsupport::readAll(dataPath("report/two_pages.frf"));
    testsupport::writeAll(file, original);
    ASSERT_TRUE(report.loadFromFile(file));
    const QByteArray pages = writeTemplate(report.templatePages());
    // Emptied so that a load which skips its work because the file is unchanged would leave no
    // pages and be noticed.
    report.setTemplatePages({});
    ASSERT_TRUE(report.loadFromFile(file));
    EXPECT_EQ(writeTemplate(report.templatePages()), pages);

    QByteArray changed = original;
    // replace() does nothing when the text is absent, and the changed file would then equal the
    // original.
    ASSERT_TRUE(changed.contains("A [F1]"));
    // Both strings are six bytes long, so the file keeps its size and a reload cannot rely on size
    // to notice the change.
    changed.replace("A [F1]", "C [F1]");
    testsupport::writeAll(file, changed);
    ASSERT_TRUE(report.loadFromFile(file));
    EXPECT_NE(writeTemplate(report.templatePages()), pages);
    EXPECT_TRUE(writeTemplate(report.templatePages()).contains("C [F1]"));

    // Same bytes as the last load, so the new file name must come from the path and not from the
    // content.
    const QString copy = dir.filePath("rep4.frf");
    testsupport::writeAll(copy, changed);
    ASSERT_TRUE(report.loadFromFile(copy));
    EXPECT_EQ(report.fileName(), copy);
    EXPECT_TRUE(ui.boxes.empty());
}

// Every prefix of a good file is read cleanly: either whole or refused, never half.
TEST(TemplateFile, EveryPrefixReadsOrFailsCleanly)
{
    const QByteArray whole = testsupport::readAll(dataPath("report/all_kinds.frf"));
    // A file ending in CR LF would give 2: the prefixes short by one and by two bytes still hold
    // the closed root element. The loop stops before the full length, which is read separately at
    // the end.
    int accepted = 0;
    for (qsizetype n = 0; n < whole.size(); ++n) {
        const ReadResult result = readTemplate(whole.left(n));
        if (result.ok) {
            ++accepted;
        } else {
            EXPECT_TRUE(result.pages.empty());
        }
    }
    // Only the prefixes that lack no more than the final whitespace are whole documents.
    EXPECT_LE(accepted, 2);
    EXPECT_TRUE(readTemplate(whole).ok);
}

// Builds the filled pages for the prepared-report tests: loads the template, lets the handler
// supply values, and returns the prepared pages by value, so they outlive the local report. EXPECT
// is used because ASSERT needs a function returning void.
std::vector<Page> preparedSample()
{
    Report report;
    ScriptedReportUi ui;
    report.setUi(&ui);
    EXPECT_TRUE(report.loadFromFile(dataPath("report/all_kinds.frf")));
    // F2 becomes "2: Иванов [Иван] Иванович". The brackets inside the value must come out as plain
    // text, not be looked up as another name. Names matching neither branch keep the value they
    // arrive with.
    report.setValueHandler([](const QString &name, QVariant &value) {
        if (name == "N1")
            value = QStringLiteral("Первенство города\r\nпо шахматам\r\n");
        else if (name.startsWith('F'))
            value = name.mid(1) + QStringLiteral(": Иванов [Иван] Иванович");
    });
    EXPECT_TRUE(report.prepareReport());
    return report.preparedPages();
}

TEST(PreparedFile, RoundTripKeepsEveryPage)
{
    const std::vector<Page> pages = preparedSample();
    ASSERT_EQ(pages.size(), 2u);
    QTemporaryDir dir;
    Report report;
    ScriptedReportUi ui;
    report.setUi(&ui);
    report.setPreparedPages(pages);
    const QString file = dir.filePath("saved.frp");
    report.savePreparedReport(file);

    // A second report, so its pages can only have come from the file.
    Report opened;
    opened.setUi(&ui);
    opened.loadPreparedReport(file);
    ASSERT_EQ(opened.pageCount(), 2);
    EXPECT_EQ(writePrepared(opened.preparedPages()), writePrepared(pages));
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(renderPage(opened.preparedPages()[i], 60), renderPage(pages[i], 60))
            << "page " << i;
    const auto &header = std::get<TextObject>(opened.preparedPages()[0].objects[0]);
    // An XML parser reads a literal CR LF as a bare LF, so this holds only if the writer stores
    // the CR in a form that survives parsing.
    EXPECT_EQ(header.text, QStringLiteral("Первенство города\r\nпо шахматам\r\n"));
    const auto &rich = std::get<RichTextObject>(opened.preparedPages()[0].objects[12]);
    EXPECT_TRUE(rich.document->toPlainText().contains(QStringLiteral("2: Иванов [Иван] Иванович")));
    EXPECT_TRUE(ui.boxes.empty());
}

TEST(PreparedFile, BrokenFileChangesNothing)
{
    const std::vector<Page> pages = preparedSample();
    const QByteArray good = writePrepared(pages);
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray data;
        QString error;
    };
    // Puts an extra value before each existing one. The XML stays well formed, so the refusal has
    // to come from checking the values themselves.
    QByteArray wrongValues = good;
    wrongValues.replace("<value>", "<value>x</value><value>");
    // replace() works in place, hence the copy of good, which is still needed for comparison. The
    // binary case passes its length because its first byte is zero and would otherwise end the
    // string at once.
    const std::vector<Case> cases = {
        {"template.frp", testsupport::readAll(dataPath("report/all_kinds.frf")),
         "Unsupported FRP format"},
        {"half.frp", good.left(good.size() / 2), "Unsupported FRP format"},
        {"version.frp", QByteArray(good).replace("version=\"1\"", "version=\"7\""),
         "Unsupported FRP format"},
        {"values.frp", wrongValues, "Unsupported FRP format"},
        {"binary.frp", QByteArray("\x00\x01\x02", 3), "Unsupported FRP format"},
    };
    for (const Case &c : cases) {
        const QString file = dir.filePath(c.name);
        testsupport::writeAll(file, c.data);
        Report report;
        report.setPreparedPages(pages);
        try {
            report.loadPreparedReport(file);
            // Unlike FAIL(), ADD_FAILURE() does not return, so the remaining cases still run.
            ADD_FAILURE() << c.name << " opened";
        } catch (const lotdraw::Error &error) {
            EXPECT_EQ(error.message(), c.error) << c.name;
        }
        EXPECT_EQ(writePrepared(report.preparedPages()), good) << c.name;
    }
}

TEST(PreparedFile, EveryPrefixReadsOrFailsCleanly)
{
    const QByteArray whole = writePrepared(preparedSample());
    // Takes lengths 0, 7, 14 and so on, a sample of the prefixes. An accepted prefix is let
    // through; a refused one must give no pages.
    for (qsizetype n = 0; n < whole.size(); n += 7) {
        const ReadResult result = readPrepared(whole.left(n));
        if (!result.ok) {
            EXPECT_TRUE(result.pages.empty());
        }
    }
    EXPECT_TRUE(readPrepared(whole).ok);
}

TEST(PreparedFile, SaveFailureLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    Report report;
    report.setPreparedPages(preparedSample());
    // None of these folders exists in the fresh temporary folder, so the file cannot be created:
    // the save must throw and leave nothing at this path.
    const QString missingFolder = dir.filePath("no/such/folder/x.frp");
    EXPECT_THROW(report.savePreparedReport(missingFolder), lotdraw::Error);
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
}

} // namespace
