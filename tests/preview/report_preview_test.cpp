/*
 * Runs a ReportPreview over a Report, with a ScriptedPreviewUi answering in place of dialogs and
 * the printer. A test puts answers or callbacks into the ui, triggers a menu entry, a tool button
 * or a method, and then reads the preview, the report, the ui's records or the files written. The
 * same ui goes to the report and to the previews, so a preview that the report opens by itself can
 * be watched through onPreview. The zoom chosen last outlives its preview and applies to later
 * ones, which is why the main fixture resets it before a test starts. Files go to a temporary
 * directory owned by the one test.
 */
#include "preview/report_preview.h"
#include "report/report.h"
#include "report/report_file.h"
#include "scripted_preview_ui.h"
#include "test_support.h"

#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace lotdraw::preview;
using namespace lotdraw::report;

namespace {

// Text objects differ just in name, height on the page and content; the fixed 120 by 10 box starts
// at the left edge.
TextObject text(const QString &name, double y, const QString &content)
{
    TextObject t;
    t.name = name;
    t.rect = QRectF(0, y, 120, 10);
    t.text = content;
    return t;
}

// Three pages of names; "Иван" stands twice on page 1, once on page 3.
std::vector<Page> threePages()
{
    // The searches, the printed range and the page counts below rely on these texts and on their
    // order, so a changed name or number here changes the expected offsets there.
    std::vector<Page> pages(3);
    pages[0].objects = {text("A", 0, QStringLiteral("1: Иванов Иван")),
                        text("B", 20, QStringLiteral("2: Петров"))};
    pages[1].objects = {text("C", 0, QStringLiteral("3: Сидоров"))};
    pages[2].objects = {text("D", 0, QStringLiteral("4: Кузнецов")),
                        text("E", 30, QStringLiteral("5: иван"))};
    return pages;
}

// The report keeps a pointer to ui, so ui is declared first: members are destroyed in reverse
// order and the pointer stays valid for the report's whole life.
struct Preview : ::testing::Test {
    ScriptedPreviewUi ui;
    Report report;
    QTemporaryDir dir;
    Preview()
    {
        report.setUi(&ui);
        report.setPreparedPages(threePages());
        // The remembered zoom is not part of any one preview. Without this reset a test would
        // start at the zoom an earlier test left behind, and results would depend on the order of
        // the tests.
        ReportPreview::resetZoomMemory();
    }
};

TEST_F(Preview, ZoomMenuAndHints)
{
    ReportPreview preview(report, ui);
    EXPECT_EQ(preview.windowTitle(), "Preview");
    QStringList entries;
    for (QAction *action : preview.zoomMenu()->actions())
        entries.append(action->text());
    // Other tests pick entries by index from this order: 0 is 200%, 4 is 50%, 6 is 10% and 8 is
    // the whole page. Moving an entry means changing those indexes as well.
    EXPECT_EQ(entries, QStringList({"200%", "150%", "100%", "75%", "50%", "25%", "10%",
                                    "Page width", "Whole page", "Two pages"}));
    // Buttons without a hint are skipped. The rest are compared in the order findChildren gives
    // them, so the list also pins the order of the buttons.
    QStringList hints;
    for (QToolButton *button : preview.findChildren<QToolButton *>())
        if (!button->toolTip().isEmpty())
            hints.append(button->toolTip());
    EXPECT_EQ(hints, QStringList({"Scale", "Open report", "Save report", "Print report",
                                  "Find text", "Show help", "Close preview"}));
    EXPECT_FALSE(preview.findChild<QToolButton *>("printButton")->isEnabled()); // no printer
    ui.printer = true;
    // The printer is switched on before this second preview is built, so the button's state is
    // checked on a preview that had a printer from the start.
    ReportPreview withPrinter(report, ui);
    EXPECT_TRUE(withPrinter.findChild<QToolButton *>("printButton")->isEnabled());
}

// The tool bar's icons are made once: every preview made anew would add its own pixmaps to Qt's
// pixmap cache until it is full.
TEST_F(Preview, EveryPreviewSharesTheToolBarIcons)
{
    // Maps a button's object name to its icon's cache key. Qt gives equal keys to icons that share
    // the same data, so equal keys in two previews mean nothing was made anew.
    std::map<QString, qint64> first;
    {
        // This preview is gone before the next one is built, so the icons have to outlive the
        // window that first showed them.
        ReportPreview preview(report, ui);
        for (QToolButton *button : preview.findChildren<QToolButton *>())
            if (!button->toolTip().isEmpty())
                first[button->objectName()] = button->icon().cacheKey();
    }
    // One entry for each of the seven hints; two buttons with the same object name would fall
    // together and make the count smaller.
    ASSERT_EQ(first.size(), 7u);
    ReportPreview again(report, ui);
    for (QToolButton *button : again.findChildren<QToolButton *>())
        if (!button->toolTip().isEmpty()) {
            // Two null icons would have equal keys, so the comparison below proves sharing only
            // together with this check.
            EXPECT_FALSE(button->icon().isNull()) << button->objectName().toStdString();
            EXPECT_EQ(button->icon().cacheKey(), first[button->objectName()])
                << button->objectName().toStdString();
        }
}

TEST_F(Preview, ZoomChoicesScaleThePages)
{
    ReportPreview preview(report, ui);
    preview.resize(800, 600);
    preview.show();
    QApplication::processEvents();
    // After the fixture's reset the preview opens at 100%, so this scale is the base: 200% has to
    // give twice as much and 10% a tenth.
    const double full = preview.scale();
    preview.zoomMenu()->actions()[0]->trigger(); // 200%
    EXPECT_DOUBLE_EQ(preview.scale(), 2 * full);
    preview.zoomMenu()->actions()[6]->trigger(); // 10%
    EXPECT_DOUBLE_EQ(preview.scale(), full / 10);
    preview.setZoom(ReportPreview::WholePage);
    const double whole = preview.scale();
    // The scale is pixels per page unit, and the sheet is 210 wide and 297 high. The product is
    // therefore the sheet's height on screen, to be kept under the window's 600 pixels.
    EXPECT_LT(whole * 297, 600);
    preview.setZoom(ReportPreview::TwoPages);
    EXPECT_LT(preview.scale() * 210 * 2, 800);
    // The window is wider than it is high and the sheet is upright: roughly 800 / 210 = 3.8 by
    // width against 600 / 297 = 2.0 by height, so fitting the width gives the larger scale.
    preview.setZoom(ReportPreview::PageWidth);
    EXPECT_GT(preview.scale(), whole);
}

// Every entry of the zoom menu, on one landscape sheet and on pages of both orientations: each page
// lies on the scrolled area, every corner of it can be scrolled into sight, and what is smaller
// than the window stands in its middle.
class ZoomEntries : public Preview, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(ZoomEntries, EveryPageIsCentredAndReachable)
{
    // The number is an index into the zoom menu; the flag chooses the landscape sheet alone
    // instead of the three mixed pages.
    const auto [zoom, onePage] = GetParam();
    std::vector<Page> pages = threePages();
    pages[1].size = QSizeF(297, 210);
    pages[1].landscape = true;
    if (onePage)
        pages = {pages[1]};
    report.setPreparedPages(pages);
    ReportPreview preview(report, ui);
    preview.resize(1000, 700);
    preview.show();
    // Page positions and the viewport's size are measured below, so the window must really be on
    // screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QAction *entry = preview.zoomMenu()->actions()[zoom];
    SCOPED_TRACE(entry->text().toStdString());
    entry->trigger();
    QApplication::processEvents();

    auto *scroll = preview.findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QWidget *view = scroll->widget();
    const QWidget *viewport = scroll->viewport();
    QRect all;
    // Pages side by side share a top and are joined into one rectangle, so a row is tested for
    // centring as a whole and not page by page.
    std::map<int, QRect> rows; // by their top
    for (int page = 0; page < int(pages.size()); ++page) {
        const QRect r = preview.pageRect(page);
        ASSERT_FALSE(r.isNull()) << page;
        EXPECT_TRUE(view->rect().contains(r)) << "page " << page << " off the scrolled area";
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
            // Scrolls just far enough to show the corner with a margin of one pixel. A corner
            // still outside the viewport afterwards lies where the scroll bars cannot reach.
            scroll->ensureVisible(corner.x(), corner.y(), 1, 1);
            EXPECT_TRUE(viewport->rect().contains(view->mapTo(viewport, corner)))
                << "page " << page << " corner " << corner.x() << "," << corner.y()
                << " out of reach";
        }
        // Starts from a null rectangle, which a union ignores, so the result encloses the pages
        // and nothing else.
        all |= r;
        rows[r.top()] |= r;
    }
    // Each row of pages in the middle of the scrolled area, and that area in the middle of the
    // window wherever it is smaller than the window.
    for (const auto &[top, row] : rows)
        EXPECT_NEAR(row.center().x(), view->rect().center().x(), 1) << "row at " << top;
    // One pixel of tolerance is for whole-number centres: a row 200 wide in an area 999 wide
    // leaves 799 pixels, which can only be split into 399 and 400.
    EXPECT_NEAR(all.center().y(), view->rect().center().y(), 1);
    const QRect placed = view->geometry();
    // An area wider than the viewport stands wherever the last ensureVisible left it, so its place
    // says nothing about centring. The height is treated alike.
    if (placed.width() <= viewport->width()) {
        EXPECT_NEAR(placed.center().x(), viewport->rect().center().x(), 1);
    }
    if (placed.height() <= viewport->height()) {
        EXPECT_NEAR(placed.center().y(), viewport->rect().center().y(), 1);
    }
}

// GoogleTest needs a unique name of plain letters and digits for each case, so the zoom and the
// choice of pages both go into it.
std::string zoomCaseName(const ::testing::TestParamInfo<std::tuple<int, bool>> &entry)
{
    // Indexed by the menu position in the parameter, so the order has to follow the zoom menu.
    static const char *const zooms[] = {"Zoom200", "Zoom150", "Zoom100",   "Zoom75",    "Zoom50",
                                        "Zoom25",  "Zoom10",  "PageWidth", "WholePage", "TwoPages"};
    return std::string(zooms[std::get<0>(entry.param)]) +
           (std::get<1>(entry.param) ? "OnePage" : "MixedPages");
}

// Ten menu positions with both page choices give 20 cases. Range leaves out its upper end, so the
// last index is 9.
INSTANTIATE_TEST_SUITE_P(Menu, ZoomEntries,
                         ::testing::Combine(::testing::Range(0, 10), ::testing::Bool()),
                         zoomCaseName);

// The label names the first page in sight: with both pages of two in view, the first.
TEST_F(Preview, PageLabelNamesTheFirstPageInSight)
{
    std::vector<Page> two = threePages();
    two.pop_back();
    report.setPreparedPages(two);
    ReportPreview preview(report, ui);
    preview.resize(1000, 800);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    auto *label = preview.findChild<QLabel *>("pageLabel");
    ASSERT_TRUE(label);
    struct Step {
        ReportPreview::Zoom zoom;
        int page; // gone to; -1: none
        const char *label;
    };
    // The steps share one preview, so each starts from the scroll position the one before left.
    // The 25% step follows a jump to the second page and still expects "Page 1", since both pages
    // are then in sight. Pages count from 0 in goToPage and from 1 in the label.
    const Step steps[] = {
        {ReportPreview::Zoom100, -1, "Page 1 of 2"},  {ReportPreview::Zoom100, 1, "Page 2 of 2"},
        {ReportPreview::Zoom25, -1, "Page 1 of 2"},   {ReportPreview::Zoom10, -1, "Page 1 of 2"},
        {ReportPreview::TwoPages, -1, "Page 1 of 2"}, {ReportPreview::WholePage, 1, "Page 2 of 2"},
        {ReportPreview::WholePage, 0, "Page 1 of 2"}};
    for (const Step &step : steps) {
        preview.setZoom(step.zoom);
        if (step.page >= 0)
            preview.goToPage(step.page);
        // Lets pending layout and scroll events run before the label is read.
        QApplication::processEvents();
        EXPECT_EQ(label->text(), QString::fromLatin1(step.label))
            << "zoom " << int(step.zoom) << ", page " << step.page;
    }
}

TEST_F(Preview, FirstPreviewAt100AndLaterOnesAtTheLastScale)
{
    {
        ReportPreview first(report, ui);
        EXPECT_EQ(first.zoom(), ReportPreview::Zoom100);
        first.zoomMenu()->actions()[4]->trigger(); // 50%
        EXPECT_EQ(first.zoom(), ReportPreview::Zoom50);
    }
    // The first preview has been destroyed by now, so its 50% can only come from what is
    // remembered between previews.
    ReportPreview second(report, ui);
    EXPECT_EQ(second.zoom(), ReportPreview::Zoom50);
    EXPECT_TRUE(second.zoomMenu()->actions()[4]->isChecked());
    second.zoomMenu()->actions()[8]->trigger(); // Whole page
    // Through the report, as the print command opens it.
    ReportPreview::Zoom seen = ReportPreview::Zoom100;
    // The second preview still exists and was never closed, so the whole-page zoom must have been
    // remembered when it was chosen. The variable starts at another value, so a callback that
    // never runs fails the test too.
    ui.onPreview = [&](ReportPreview &p) { seen = p.zoom(); };
    report.showPreparedReport();
    EXPECT_EQ(seen, ReportPreview::WholePage);
}

TEST_F(Preview, EscapeAndCloseButtonClose)
{
    ReportPreview preview(report, ui);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    QTest::keyClick(&preview, Qt::Key_Escape);
    EXPECT_FALSE(preview.isVisible());
    EXPECT_EQ(preview.result(), QDialog::Rejected);

    // The first preview is already closed, so the button is tried on a new one.
    ReportPreview again(report, ui);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    QTest::mouseClick(again.findChild<QToolButton *>("closeButton"), Qt::LeftButton);
    EXPECT_FALSE(again.isVisible());
}

struct SaveCase {
    const char *typed;
    int filter; // index in the save dialog's types
    // Name expected on disk after the type's extension has been applied.
    const char *written;
    const char *begins;
};

class SaveTypes : public Preview, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTypes, TypedExtensionIsReplacedByTheTypesOwn)
{
    const SaveCase c = GetParam();
    ReportPreview preview(report, ui);
    // The dialog's answer is a typed path and a chosen type, given separately; the test is about
    // which of the two decides the extension.
    ui.saveAnswer = dir.filePath(c.typed);
    ui.saveFilterAnswer = ReportPreview::saveFilters()[c.filter];
    QTest::mouseClick(preview.findChild<QToolButton *>("saveButton"), Qt::LeftButton);
    EXPECT_EQ(ui.saveFilters,
              QStringList({"Report file (*.frp)", "RTF Document (*.rtf)", "PDF Document (*.pdf)"}));
    EXPECT_EQ(ui.savePreselected, "Report file (*.frp)");
    EXPECT_TRUE(ui.boxes.empty());
    const QString written = dir.filePath(c.written);
    ASSERT_TRUE(QFileInfo::exists(written)) << c.written;
    EXPECT_TRUE(testsupport::readAll(written).startsWith(c.begins));
    // A single file shows that nothing was also left under the name as typed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// The type wins over the typed extension, and a name without one gets it added. Only the last
// suffix is replaced: "sheet.v2.txt" saved as a report file becomes "sheet.v2.frp" and keeps its
// ".v2".
INSTANTIATE_TEST_SUITE_P(Cases, SaveTypes,
                         ::testing::Values(SaveCase{"sheet.frp", 1, "sheet.rtf", "{\\rtf1"},
                                           SaveCase{"sheet.rtf", 0, "sheet.frp", "<?xml"},
                                           SaveCase{"sheet", 2, "sheet.pdf", "%PDF"},
                                           SaveCase{"sheet.v2.txt", 0, "sheet.v2.frp", "<?xml"}));

// "rep.rtf" is there before each save: the question is about the name that would be written, after
// the type's extension has replaced the typed one; "No" goes back to the dialog.
struct OverwriteCase {
    const char *name;
    const char *typed;
    int filter;
    bool yes;
    const char *asked;  // the file asked about; null: no question
    const char *second; // what the dialog gives after "No"; null: cancelled
    // The file that holds the new report at the end; null when nothing is saved.
    const char *written;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const OverwriteCase &c, std::ostream *os)
{
    *os << c.name;
}

class Overwrite : public Preview, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(Overwrite, AsksAboutTheFileThatWouldBeReplaced)
{
    const OverwriteCase c = GetParam();
    const QString existing = dir.filePath("rep.rtf");
    testsupport::writeAll(existing, "old");
    ReportPreview preview(report, ui);
    // Answers are used in order, one for each time the dialog opens. Without a second one, going
    // back to the dialog ends in a cancel.
    ui.saveAnswers.push_back(dir.filePath(c.typed));
    if (c.second)
        ui.saveAnswers.push_back(dir.filePath(c.second));
    ui.saveFilterAnswer = ReportPreview::saveFilters()[c.filter];
    ui.questionAnswers.push_back(c.yes);
    preview.saveReport();

    if (c.asked) {
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_EQ(ui.questions[0].caption, "Save report");
        EXPECT_EQ(ui.questions[0].text,
                  QString::fromLatin1(c.asked) + " already exists.\nDo you want to replace it?");
    } else {
        EXPECT_TRUE(ui.questions.empty());
    }
    EXPECT_TRUE(ui.boxes.empty());
    // After "No" the dialog comes back with the name typed in it.
    QStringList opened{QString()};
    // The dialog first opens with no name. After a refusal it gets the path as typed, "rep", and
    // not the "rep.rtf" the question named.
    if (c.asked && !c.yes)
        opened << dir.filePath(c.typed);
    EXPECT_EQ(ui.saveOpenedWith, opened);
    // The old file stays in the directory in every case, replaced or not; a second name joins it
    // only when the save went elsewhere.
    QStringList expected{"rep.rtf"};
    if (c.written && QString::fromLatin1(c.written) != "rep.rtf")
        expected << c.written;
    // The directory is listed by name, while "other.rtf" was appended after "rep.rtf", so the
    // expected list needs sorting too.
    expected.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
    const bool replaced = c.written && QString::fromLatin1(c.written) == "rep.rtf";
    // The marker text has to survive unless this very file was written, so a refused or redirected
    // save must not touch it.
    EXPECT_EQ(testsupport::readAll(existing) == "old", !replaced);
    if (c.written) {
        EXPECT_NE(testsupport::readAll(dir.filePath(c.written)), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Overwrite,
                         ::testing::Values(OverwriteCase{"TypedWithoutExtensionNo", "rep", 1, false,
                                                         "rep.rtf", nullptr, nullptr},
                                           OverwriteCase{"TypedOtherExtensionYes", "rep.frp", 1,
                                                         true, "rep.rtf", nullptr, "rep.rtf"},
                                           OverwriteCase{"NoGoesBackToTheDialog", "rep", 1, false,
                                                         "rep.rtf", "other", "other.rtf"},
                                           OverwriteCase{"TypedNameIsNotTheOneWritten", "rep.rtf",
                                                         0, false, nullptr, nullptr, "rep.frp"}),
                         [](const ::testing::TestParamInfo<OverwriteCase> &entry) {
                             // Becomes part of the test's name, so the names in the cases must be
                             // unique and made of letters and digits.
                             return std::string(entry.param.name);
                         });

TEST_F(Preview, OpenReportReplacesThePagesOrSaysWhyNot)
{
    Report other;
    std::vector<Page> one(1);
    one[0].objects = {text("Z", 0, QStringLiteral("Другой отчёт"))};
    other.setPreparedPages(one);
    const QString saved = dir.filePath("other.frp");
    other.savePreparedReport(saved);
    // Cut off inside the first page: the start looks like a report file, so the failure comes
    // while it is being read.
    const QString broken = dir.filePath("broken.frp");
    testsupport::writeAll(broken,
                          "<?xml version=\"1.0\"?><lotdraw-prepared-report version=\"1\"><page>");

    ReportPreview preview(report, ui);
    ui.openAnswer = broken;
    preview.openReport();
    EXPECT_EQ(ui.openFilters, QStringList({"Report file (*.frp)"}));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].caption, "Error");
    EXPECT_EQ(ui.boxes[0].text, "Unsupported FRP format");
    // A failed open leaves the pages already there untouched; they are replaced only once a file
    // has been read.
    EXPECT_EQ(report.pageCount(), 3);

    ui.openAnswer = saved;
    preview.openReport();
    // Still the one box from the broken file, so the successful open added none.
    EXPECT_EQ(ui.boxes.size(), 1u);
    ASSERT_EQ(report.pageCount(), 1);
    EXPECT_EQ(std::get<TextObject>(report.preparedPages()[0].objects[0]).text,
              QStringLiteral("Другой отчёт"));
}

TEST_F(Preview, FindGoesToEachOccurrenceInTurn)
{
    ReportPreview preview(report, ui);
    preview.resize(700, 500);
    preview.show();
    QApplication::processEvents();
    // The fields are the text, whether case matters, and whether to start from the first page
    // instead of the current one.
    ui.findAnswers.push_back({QStringLiteral("иван"), false, true});
    preview.findText();
    EXPECT_EQ(preview.highlightPage(), 0);
    EXPECT_EQ(preview.highlight().object, 0);
    // Offsets count characters in the object's text: in "1: Иванов Иван" the number, colon and
    // space take 0 to 2, so the first name starts at 3 and the second at 10. A match inside a
    // longer word counts.
    EXPECT_EQ(preview.highlight().start, 3); // "Иванов"
    preview.findNext();
    EXPECT_EQ(preview.highlightPage(), 0);
    EXPECT_EQ(preview.highlight().start, 10); // "Иван"
    preview.findNext();
    EXPECT_EQ(preview.highlightPage(), 2);
    EXPECT_EQ(preview.highlight().object, 1);
    EXPECT_EQ(preview.currentPage(), 2);
    EXPECT_TRUE(ui.boxes.empty());
    // With no occurrence left the search does not wrap round: it shows a plain message, not an
    // error, and removes the highlight.
    preview.findNext();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_FALSE(ui.boxes[0].error);
    EXPECT_EQ(preview.highlightPage(), -1);

    // Case sensitive finds only the capitalised ones.
    ui.findAnswers.push_back({QStringLiteral("иван"), true, true});
    // With case respected, the lower-case pattern passes over both names on the first page and
    // stops at "5: иван", index 2.
    preview.findText();
    EXPECT_EQ(preview.highlightPage(), 2);
    // From the current page: page 2 (index 1) has no "Иван", the search goes on to page 3.
    preview.goToPage(1);
    // The capitalised name stands only on the first page, before the starting point, and the last
    // page has it in lower case. The search therefore finds nothing, clears the earlier highlight
    // and adds a second box.
    ui.findAnswers.push_back({QStringLiteral("Иван"), true, false});
    preview.findText();
    EXPECT_EQ(preview.highlightPage(), -1); // nothing from page 2 on
    EXPECT_EQ(ui.boxes.size(), 2u);
    preview.goToPage(0);
    // Searching from the current page includes that page itself: the match is its second object.
    ui.findAnswers.push_back({QStringLiteral("Петров"), true, false});
    preview.findText();
    EXPECT_EQ(preview.highlightPage(), 0);
    EXPECT_EQ(preview.highlight().object, 1);
}

TEST_F(Preview, HelpShowsAText)
{
    ReportPreview preview(report, ui);
    QTest::mouseClick(preview.findChild<QToolButton *>("helpButton"), Qt::LeftButton);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_FALSE(ui.boxes[0].error);
    EXPECT_TRUE(ui.boxes[0].text.contains("Esc"));
}

// Starts without prepared pages, unlike the fixture above, so the path from template to preview
// can be tested from an empty report.
struct Show : ::testing::Test {
    ScriptedPreviewUi ui;
    Report report;
    Show() { report.setUi(&ui); }
};

TEST_F(Show, NoPagesOpensNoPreview)
{
    // Preparing without a template succeeds and gives zero pages, so a caller has to look at the
    // page count and not just at the result.
    EXPECT_TRUE(report.prepareReport()); // no template loaded
    EXPECT_EQ(report.pageCount(), 0);
    report.showPreparedReport();
    EXPECT_EQ(ui.previews, 0);
    EXPECT_TRUE(ui.progressTexts.isEmpty());

    std::vector<Page> pages(1);
    pages[0].objects = {text("A", 0, "x")};
    report.setTemplatePages(pages);
    ASSERT_TRUE(report.prepareReport());
    QString title;
    // The title is copied inside the callback because the preview belongs to the report's call and
    // may not be used after it.
    ui.onPreview = [&](ReportPreview &preview) { title = preview.windowTitle(); };
    report.showPreparedReport();
    EXPECT_EQ(ui.previews, 1);
    EXPECT_EQ(title, "Preview");
}

TEST_F(Preview, PrintsThePageRangeChosen)
{
    if (!testsupport::haveProgram("pdftotext"))
        GTEST_SKIP() << "pdftotext missing";
    // Set before the preview is built: a click on a disabled print button would do nothing.
    ui.printer = true;
    const QString out = dir.filePath("printed.pdf");
    // Stands in for the user's choices in the print dialog: output goes to a PDF file, and the
    // range 2 to 3, counted from 1, means page indexes 1 and 2.
    ui.onPrint = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
    };
    ReportPreview preview(report, ui);
    QTest::mouseClick(preview.findChild<QToolButton *>("printButton"), Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(out));
    QProcess pdftotext;
    // The dash sends the extracted text to standard output, where it can be read without another
    // file.
    pdftotext.start("pdftotext", {out, "-"});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput());
    // This name is only on the first page, so its absence shows that the page was left out.
    EXPECT_FALSE(printed.contains(QStringLiteral("Иванов")));
    EXPECT_TRUE(printed.contains(QStringLiteral("3: Сидоров")));
    EXPECT_TRUE(printed.contains(QStringLiteral("5: иван")));
    // pdftotext ends each page with a form feed, so two of them mean exactly two printed pages.
    EXPECT_EQ(printed.count('\f'), 2);
}

} // namespace
