// Rich text is laid out within what its box can show, however large its fonts or long its text:
// in a template, in a prepared report and in one opened from a file.
#include "report/page_painter.h"
#include "report/report.h"
#include "report/report_file.h"
#include "scripted_report_ui.h"
#include "test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace lotdraw::report;
using testsupport::dataPath;

namespace {

QByteArray rtfOf(const QByteArray &body)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\f0\\fs24 " + body + "}";
}

QByteArray paragraphs(int count, const QByteArray &text)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += text + "\\par ";
    return out;
}

// The rich-text object of a template's first page.
RichTextObject firstRich(const std::vector<Page> &pages)
{
    for (const ReportObject &object : pages.at(0).objects)
        if (const auto *r = std::get_if<RichTextObject>(&object))
            return *r;
    ADD_FAILURE() << "no rich text";
    return {};
}

// No character above the box's height or the largest size, and no paragraph that begins below
// the box; the layout that is left ends in reach.
void expectWithinBox(const RichTextObject &r)
{
    ASSERT_TRUE(r.document);
    const double cap = std::min(r.rect.height() / 25.4 * 72, maxRichPointSize);
    const QTextDocument &document = *r.document;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            ASSERT_LE(it.fragment().charFormat().fontPointSize(), cap + 1e-9)
                << "at " << it.fragment().position();
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    const double height = r.rect.height() * unitsPerMm;
    for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next())
        ASSERT_LT(layout->blockBoundingRect(block).top(), height)
            << "block " << block.blockNumber();
    // The whole of what is left, laid out, and painted.
    EXPECT_GT(layout->documentSize().height(), 0);
}

struct BudgetCase {
    const char *name;
    QSizeF box; // mm
    QByteArray rtf;
    std::size_t atMostBlocks;
};

void PrintTo(const BudgetCase &c, std::ostream *os)
{
    *os << c.name;
}

class RichTextBudget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(RichTextBudget, LayoutStaysWithinTheBox)
{
    const BudgetCase &c = GetParam();
    RichTextObject r;
    r.name = QStringLiteral("Rich");
    r.rect = QRectF(QPointF(0, 0), c.box);
    r.rtf = c.rtf;
    r.document = buildRichDocument(r.rtf, {}, r.rect.size());
    expectWithinBox(r);
    EXPECT_LE(std::size_t(r.document->blockCount()), c.atMostBlocks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextBudget,
    ::testing::Values(
        // 400 points in a box 30 mm high: no more than the 85 points the box holds.
        BudgetCase{"FontTallerThanTheBox", {140, 30}, rtfOf("\\fs800 Big text"), 1},
        // The largest size RTF asks for, on a box as high as a page may be.
        BudgetCase{"FontBeyondAnyPage", {140, 5000}, rtfOf("\\fs1803024 Huge text"), 1},
        // 20,000 paragraphs where a dozen lines fit: those below the box are left out.
        BudgetCase{"ParagraphsBelowTheBox", {140, 30}, rtfOf(paragraphs(20000, "Line")), 12},
        // Neighbours of different large sizes become one size, and so one piece of text, as
        // they are capped.
        BudgetCase{"NeighboursCappedIntoOne",
                   {140, 10},
                   rtfOf(paragraphs(3, "{\\fs800 a}{\\fs900\\b b}{\\fs800 c}{\\fs1000 d}{\\fs24 e}"
                                       "{\\fs700 f}{\\fs600 g}")),
                   3},
        // The fixture's text, on its own, in the box of its template.
        BudgetCase{"SlowFixtureText",
                   {140, 30},
                   testsupport::readAll(dataPath("report/slow-rich-text.rtf")),
                   4}),
    [](const ::testing::TestParamInfo<BudgetCase> &c) { return std::string(c.param.name); });

// The template that froze printing: read, prepared, exported, saved, opened again and painted.
TEST(RichTextBudget, TemplateWithAHugeFontPrints)
{
    ScriptedReportUi ui;
    Report report;
    report.setUi(&ui);
    // As the program answers: every place, and the header.
    report.setValueHandler([](const QString &name, QVariant &value) {
        if (name == QLatin1String("F2"))
            value = QStringLiteral("2: Петров Пётр");
        else if (name.startsWith(QLatin1Char('F')))
            value = name.mid(1) + QStringLiteral(": ");
        else if (name == QLatin1String("N1"))
            value = QStringLiteral("Первенство города\r\n");
    });
    ASSERT_TRUE(report.loadFromFile(dataPath("report/slow-rich-text.frf")));
    expectWithinBox(firstRich(report.templatePages()));
    ASSERT_TRUE(report.prepareReport());
    ASSERT_TRUE(ui.boxes.empty());
    const RichTextObject prepared = firstRich(report.preparedPages());
    expectWithinBox(prepared);
    EXPECT_TRUE(prepared.document->toPlainText().contains(QStringLiteral("2: Петров Пётр")));

    QTemporaryDir dir;
    ASSERT_TRUE(report.exportRtf(dir.filePath("sheet.rtf")));
    ASSERT_TRUE(report.exportPdf(dir.filePath("sheet.pdf")));
    report.savePreparedReport(dir.filePath("sheet.frp"));
    Report opened;
    opened.loadPreparedReport(dir.filePath("sheet.frp"));
    expectWithinBox(firstRich(opened.preparedPages()));
    EXPECT_FALSE(renderPage(opened.preparedPages()[0], 60).isNull());
}

// A name below the box still gets its value, so that the prepared report reads back.
TEST(RichTextBudget, NamesBelowTheBoxKeepTheirValues)
{
    Page page;
    RichTextObject r;
    r.name = QStringLiteral("Rich");
    r.rect = QRectF(0, 0, 100, 10);
    r.rtf = rtfOf("[F1]\\par " + paragraphs(50, "Line") + "[F2]\\par");
    page.objects.emplace_back(r);
    Report report;
    report.setTemplatePages({page});
    report.setValueHandler(
        [](const QString &name, QVariant &value) { value = QStringLiteral("<%1>").arg(name); });
    ASSERT_TRUE(report.prepareReport());
    const RichTextObject prepared = firstRich(report.preparedPages());
    EXPECT_EQ(prepared.values, QStringList({"<F1>", "<F2>"}));
    EXPECT_FALSE(prepared.document->toPlainText().contains(QStringLiteral("<F2>")));
    const ReadResult again = readPrepared(writePrepared(report.preparedPages()));
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(firstRich(again.pages).values, prepared.values);
}

} // namespace
