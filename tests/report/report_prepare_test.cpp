/*
 * Checks how Report turns template pages into prepared pages by replacing the bracketed names in
 * their texts. For each name the value handler is asked first; if it leaves the value invalid, the
 * report's own variables such as PAGE and DATE answer, and a name nobody knows is an error. An
 * error shows one box, while a cancel or an Abort shows none, but each of them leaves no prepared
 * pages, not even those of an earlier run. The template is kept apart from the result, so
 * preparing can be repeated.
 */
#include "report/report.h"
#include "report/report_file.h"
#include "scripted_report_ui.h"
#include "test_support.h"

#include <QDate>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace lotdraw::report;

namespace {

// The rectangle is the same for each object, since these tests look only at names and texts, never
// at the layout.
TextObject text(const QString &name, const QString &content)
{
    TextObject t;
    t.name = name;
    t.rect = QRectF(0, 0, 100, 20);
    t.text = content;
    return t;
}

// Each inner list is one page, and an empty list makes a page without objects that still counts.
// For example, {{a, b}, {}} gives two pages.
std::vector<Page> pagesOf(std::initializer_list<std::vector<ReportObject>> contents)
{
    std::vector<Page> pages;
    for (const auto &objects : contents) {
        Page page;
        page.objects = objects;
        pages.push_back(page);
    }
    return pages;
}

// at() and std::get throw on a wrong index or kind, so a badly shaped result fails the test
// instead of reading stray memory.
QString preparedText(const Report &report, std::size_t page, std::size_t object)
{
    return std::get<TextObject>(report.preparedPages().at(page).objects.at(object)).text;
}

// Members are destroyed in reverse order, so ui, declared first, outlives the report that was
// given its address.
struct Fixture : ::testing::Test {
    ScriptedReportUi ui;
    Report report{{.name = QStringLiteral("frReport1")}};
    // Names in the order in which a test's handler was asked for them.
    QStringList asked;
    Fixture() { report.setUi(&ui); }
};

using Resolution = Fixture;

TEST_F(Resolution, HandlerIsAskedFirstForEveryOccurrence)
{
    report.setTemplatePages(
        pagesOf({{text("Memo1", "[F1]|[F1]|[PAGE]|[N1]|[PAGES]")}, {text("Memo2", "[PAGE]")}}));
    report.setValueHandler([&](const QString &name, QVariant &value) {
        // The value arrives invalid, and staying invalid is how a handler says it does not know
        // the name.
        EXPECT_FALSE(value.isValid());
        asked.append(name);
        if (name == "F1")
            value = QStringLiteral("1: Участник");
        else if (name == "PAGES")
            value = QStringLiteral("many"); // the handler wins over the report's own variable
        else if (name == "N1")
            value = QString(); // an empty text is an answer too
    });
    ASSERT_TRUE(report.prepareReport());
    // Six calls for six names: page by page, object by object and left to right. F1 is asked
    // twice, so an answer is not remembered from one occurrence to the next.
    EXPECT_EQ(asked, QStringList({"F1", "F1", "PAGE", "N1", "PAGES", "PAGE"}));
    ASSERT_EQ(report.pageCount(), 2);
    // PAGE was left unanswered and becomes 1. N1 leaves nothing between its bars, because a
    // QVariant holding a null QString is still valid and so counts as an answer.
    EXPECT_EQ(preparedText(report, 0, 0), QStringLiteral("1: Участник|1: Участник|1||many"));
    EXPECT_EQ(preparedText(report, 1, 0), "2");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(Resolution, OwnVariables)
{
    report.setTemplatePages(
        pagesOf({{text("Memo1", "[PAGE]/[PAGES] [DATE]")}, {}, {text("M", "[PAGE]")}}));
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    ASSERT_TRUE(report.prepareReport());
    // PAGES is 3 because the empty middle page counts; for the same reason the last page is number
    // 3.
    EXPECT_EQ(preparedText(report, 0, 0), "1/3 " + today);
    EXPECT_EQ(preparedText(report, 2, 0), "3");
    report.setTemplatePages(pagesOf({{text("Memo1", "[TIME]")}}));
    ASSERT_TRUE(report.prepareReport());
    // Only the form of the time is checked, as the minute may change between preparing and
    // comparing.
    EXPECT_TRUE(QTime::fromString(preparedText(report, 0, 0), "hh:mm").isValid());
}

TEST_F(Resolution, ValuesAreNotScannedAgain)
{
    report.setTemplatePages(pagesOf({{text("Memo1", "[F1]")}}));
    report.setValueHandler(
        [](const QString &, QVariant &value) { value = QStringLiteral("[PAGE] [x"); });
    ASSERT_TRUE(report.prepareReport());
    // An inserted value is final: "[PAGE]" stays as it is and the unclosed bracket does no harm,
    // so names typed with brackets print as typed.
    EXPECT_EQ(preparedText(report, 0, 0), "[PAGE] [x");
}

TEST_F(Resolution, RichTextNamesAreResolved)
{
    ASSERT_TRUE(report.loadFromFile(testsupport::dataPath("report/all_kinds.frf")));
    // The other F names and N1 get a star so that no name in the file ends as an unknown variable;
    // PAGE is left to the report.
    report.setValueHandler([&](const QString &name, QVariant &value) {
        asked.append(name);
        if (name == "F2")
            value = QStringLiteral("2: Петров");
        else if (name.startsWith('F') || name == "N1")
            value = QStringLiteral("*");
    });
    ASSERT_TRUE(report.prepareReport());
    const auto &rich = std::get<RichTextObject>(report.preparedPages()[0].objects[12]);
    // The values follow the order of the names F2, N1 and PAGE, and are kept beside the document
    // in which they have already been put in place.
    EXPECT_EQ(rich.values, QStringList({QStringLiteral("2: Петров"), "*", "1"}));
    EXPECT_EQ(rich.document->toPlainText(),
              QStringLiteral("Rich bold text: 2: Петров and *\nSecond paragraph 1"));
}

struct FailureCase {
    const char *label;
    std::function<void(const QString &, QVariant &)> handler;
    QString objectText; // the template text of the failing object
    QString message;
};

// Fixture already derives from Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base. The parameter is an index into failureCases().
class CalculationError : public Fixture, public ::testing::WithParamInterface<int> {};

const std::vector<FailureCase> &failureCases()
{
    static const std::vector<FailureCase> cases = {
        {"unknown name", [](const QString &, QVariant &) {}, "Place [f1]", "Unknown variable 'f1'"},
        {"handler error",
         [](const QString &name, QVariant &) {
             // For the name "f1", mid(1, 2) starts after the letter and yields "1", which gives
             // the message expected below.
             throw lotdraw::Error(
                 QStringLiteral("'%1' is not a valid floating point value").arg(name.mid(1, 2)));
         },
         "Place [f1]", "'1' is not a valid floating point value"},
        {"other exception", [](const QString &, QVariant &) { throw std::runtime_error("bad"); },
         "Place [f1]", "bad"},
    };
    return cases;
}

TEST_P(CalculationError, ShowsTheBoxAndKeepsNoPages)
{
    const FailureCase &c = failureCases()[std::size_t(GetParam())];
    // One good run comes first, so that the failing run has a page to throw away.
    report.setTemplatePages(pagesOf({{text("Memo1", "[PAGE]")}}));
    ASSERT_TRUE(report.prepareReport());
    ASSERT_EQ(report.pageCount(), 1);

    // The failing object comes last, after a page and an object that succeed, so the box must name
    // the object being worked on and not the first one.
    report.setTemplatePages(
        pagesOf({{text("Memo1", "[PAGE]")},
                 {text("Title", "Line one\r\nline two"), text("Memo7", c.objectText)}}));
    // Only names with a small f reach the failing handler. Without this test, a handler that
    // always throws would already stop at [PAGE] in Memo1.
    report.setValueHandler([&](const QString &name, QVariant &value) {
        if (name.startsWith('f'))
            c.handler(name, value);
    });
    EXPECT_FALSE(report.prepareReport()) << c.label;
    EXPECT_EQ(report.pageCount(), 0);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes[0].error);
    EXPECT_EQ(ui.boxes[0].caption, "Error");
    EXPECT_EQ(ui.boxes[0].text, "An error occured during calculating\n" + c.objectText +
                                    "\nReport: frReport1\nObject: Memo7\n" + c.message);
    // The progress display has to be closed on failure too; the tests for Abort and cancel check
    // the same.
    EXPECT_EQ(ui.progressOpen, 0);
}

// The range is half open and gives the indexes 0, 1 and 2. A case added to failureCases() runs
// only once the upper end is raised too.
INSTANTIATE_TEST_SUITE_P(Cases, CalculationError, ::testing::Range(0, 3));

TEST_F(Resolution, ErrorBoxGivesEveryLineOfTheObjectAndTheReportsOwnName)
{
    Report named({.name = QStringLiteral("drawReport")});
    named.setUi(&ui);
    named.setTemplatePages(pagesOf({{text("Header", "Title\r\n[Fx]\r\nend")}}));
    named.setValueHandler([](const QString &, QVariant &) {
        throw lotdraw::Error("'x' is not a valid floating point value");
    });
    EXPECT_FALSE(named.prepareReport());
    ASSERT_EQ(ui.boxes.size(), 1u);
    // The CR LF breaks of the object text appear as plain LF in the box, and the whole text is
    // shown, not just the line with the failing name.
    EXPECT_EQ(ui.boxes[0].text,
              "An error occured during calculating\nTitle\n[Fx]\nend\nReport: drawReport\n"
              "Object: Header\n'x' is not a valid floating point value");
}

TEST_F(Resolution, AbortPassesThroughWithNoPages)
{
    report.setTemplatePages(pagesOf({{text("Memo1", "[PAGE]")}}));
    ASSERT_TRUE(report.prepareReport());
    report.setValueHandler([](const QString &, QVariant &) { lotdraw::abortSilently(); });
    // Abort is not turned into a box or a false result as other exceptions are; callers of
    // prepareReport must let it pass or catch it.
    EXPECT_THROW(report.prepareReport(), lotdraw::Abort);
    EXPECT_EQ(report.pageCount(), 0);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.progressOpen, 0);
}

using Progress = Fixture;

TEST_F(Progress, ShowsEachPageAndCancelKeepsNoPages)
{
    report.setTemplatePages(
        pagesOf({{text("A", "[PAGE]")}, {text("B", "[PAGE]")}, {text("C", "[PAGE]")}}));
    ASSERT_TRUE(report.prepareReport());
    EXPECT_EQ(ui.progressCaption, "Preparing report");
    EXPECT_EQ(ui.progressTexts,
              QStringList({"Processing page: 1", "Processing page: 2", "Processing page: 3"}));
    ASSERT_EQ(report.pageCount(), 3);

    // The texts pile up from run to run, so the first run's are removed before the second is
    // compared.
    ui.progressTexts.clear();
    ui.cancelAtStep = 2;
    EXPECT_FALSE(report.prepareReport());
    EXPECT_EQ(report.pageCount(), 0);
    // The second page is announced before the cancel takes effect, and the third is never begun.
    EXPECT_EQ(ui.progressTexts, QStringList({"Processing page: 1", "Processing page: 2"}));
    EXPECT_EQ(ui.progressOpen, 0);
    EXPECT_TRUE(ui.boxes.empty());
}

using Show = Fixture;

TEST_F(Show, PreparingAgainUsesTheTemplateStillHeld)
{
    ASSERT_TRUE(report.loadFromFile(testsupport::dataPath("report/two_pages.frf")));
    int calls = 0;
    report.setValueHandler(
        [&](const QString &, QVariant &value) { value = QString::number(++calls); });
    ASSERT_TRUE(report.prepareReport());
    EXPECT_FALSE(report.loadFromFile(testsupport::dataPath("report/missing.frf")));
    ASSERT_TRUE(report.prepareReport());
    // Each page asks for one name: the first run used up 1 and 2, so the second gives 3 and 4. The
    // failed load in between left the template usable.
    EXPECT_EQ(preparedText(report, 0, 0), "A 3");
    EXPECT_EQ(preparedText(report, 1, 0), "B 4");
}

} // namespace
