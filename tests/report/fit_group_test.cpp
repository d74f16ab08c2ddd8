// Fit groups: the texts of a page that share a group print in one size, the largest at which all of
// them fit, within the group's limits; what does not fit at the smallest is cut with "…".
#include "report/page_geometry.h"
#include "report/report.h"
#include "report/report_file.h"
#include "scripted_report_ui.h"
#include "test_support.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace lotdraw::report;

namespace {

const QString ellipsis(QChar(0x2026));
const QString capitals = QStringLiteral("КОНСТАНТИНОПОЛЬСКИЙ-ЗАДУНАЙСКИЙ АЛ.");

struct Member {
    QString group;
    QString below; // fit-below
    QString text;
    double size = 11;
    double minSize = 7;
    double width = 70; // mm
    bool wrap = false;
    double height = 6;
};

// The width of a line of text in mm at a size, measured apart from the layout under test.
double widthMm(const TextObject &t, const QString &line, double size)
{
    QFont font(t.fontFamily);
    font.setPointSizeF(size);
    font.setHintingPreference(QFont::PreferNoHinting);
    return QFontMetricsF(font, layoutDevice()).horizontalAdvance(line) / unitsPerMm;
}

bool fitsOneLine(const TextObject &t, double size, double slack)
{
    return widthMm(t, t.text, size) <= t.rect.width() - 2 * t.padding + slack;
}

struct GroupCase {
    const char *name;
    std::vector<Member> members;
    // The size expected of each group (by name), from the rules: the largest half point from the
    // smallest size down to the largest minimum (yielding to a group above) at which all fit.
    std::map<QString, double> sizes;
    std::vector<int> cut = {}; // indices of the texts cut with "…"
};

void PrintTo(const GroupCase &c, std::ostream *os)
{
    *os << c.name;
}

class FitGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(FitGroups, OneSizeAGroupTheLargestThatFits)
{
    const GroupCase &c = GetParam();
    Page page;
    double y = 0;
    for (const Member &m : c.members) {
        TextObject t;
        t.name = QStringLiteral("T%1").arg(page.objects.size());
        t.rect = QRectF(0, y, m.width, m.height);
        t.text = m.text;
        t.fontSize = m.size;
        t.minSize = m.minSize;
        t.fitGroup = m.group;
        t.fitBelow = m.below;
        t.wordWrap = m.wrap;
        page.objects.emplace_back(t);
        y += m.height + 1;
    }
    std::vector<Page> pages{page};
    fitGroups(pages);
    page = pages.front();
    for (std::size_t i = 0; i < c.members.size(); ++i) {
        SCOPED_TRACE(i);
        const Member &m = c.members[i];
        const auto &t = std::get<TextObject>(page.objects[i]);
        EXPECT_TRUE(t.fitGroup.isEmpty() && t.fitBelow.isEmpty()) << "plain texts once fitted";
        EXPECT_FALSE(t.shrinkToFit);
        EXPECT_DOUBLE_EQ(t.fontSize, c.sizes.at(m.group));
        const bool cut = std::find(c.cut.begin(), c.cut.end(), int(i)) != c.cut.end();
        if (cut) {
            EXPECT_TRUE(t.text.endsWith(ellipsis)) << t.text.toStdString();
            EXPECT_TRUE(m.text.startsWith(t.text.chopped(1).trimmed())) << t.text.toStdString();
        } else {
            EXPECT_EQ(t.text, m.text);
        }
        // Printed as it was fitted: inside its box, on the lines it has room for.
        const TextPlacement placed = placeText(t);
        EXPECT_DOUBLE_EQ(placed.pointSize, t.fontSize);
        if (!m.wrap) {
            EXPECT_EQ(placed.lines.size(), 1);
            EXPECT_TRUE(fitsOneLine(t, t.fontSize, 0.05)) << widthMm(t, t.text, t.fontSize);
        }
    }
    // The largest: half a point more would not fit one of the group, unless the group is at its
    // largest size or a point below the group above it.
    for (const auto &[group, size] : c.sizes) {
        double ceiling = 400;
        for (const Member &m : c.members)
            if (m.group == group) {
                ceiling = std::min(ceiling, m.size);
                if (!m.below.isEmpty())
                    ceiling = std::min(ceiling, c.sizes.at(m.below) - 1);
            }
        if (size >= ceiling || group == QLatin1String("wrapped"))
            continue;
        bool oneDoesNot = false;
        for (std::size_t i = 0; i < c.members.size(); ++i) {
            TextObject t = std::get<TextObject>(page.objects[i]);
            t.text = c.members[i].text;
            if (c.members[i].group == group && !fitsOneLine(t, size + 0.5, -0.05))
                oneDoesNot = true;
        }
        EXPECT_TRUE(oneDoesNot) << group.toStdString() << " could be larger than " << size;
    }
}

const QString mixed = QStringLiteral("32: Константинопольский Вольдемар Аполл");

INSTANTIATE_TEST_SUITE_P(
    Cases, FitGroups,
    ::testing::Values(
        // The sheet's longest name sets the size of all, the short ones included.
        GroupCase{"LongestNameSetsTheSize",
                  {{"names", "", "1: Ли"}, {"names", "", mixed}, {"names", "", "3: Петров Пётр"}},
                  {{"names", 8.0}}},
        GroupCase{"ShortNamesStayAtTheLargestSize",
                  {{"names", "", "1: Ли"}, {"names", "", "2: Петров Пётр"}, {"names", "", " "}},
                  {{"names", 11.0}}},
        // Below the smallest size a name is cut, the others keep to that size.
        GroupCase{"TooLongIsCutAtTheSmallest",
                  {{"names", "", "1: Ли"}, {"names", "", "2: " + capitals + " " + capitals}},
                  {{"names", 7.0}},
                  {1}},
        GroupCase{"CapitalsAtTheSmallestFitWhole",
                  {{"names", "", "1: " + capitals, 11, 7, 66}, {"names", "", "2: Ли", 11, 7, 66}},
                  {{"names", 7.0}}},
        // The teams stay a point below the names, though their own size is larger.
        GroupCase{"TeamsBelowTheNames",
                  {{"names", "", mixed},
                   {"teams", "names", "Динамо", 9, 5},
                   {"teams", "names", "Спартак", 9, 5}},
                  {{"names", 8.0}, {"teams", 7.0}}},
        // ...also where that is below the teams' own smallest size.
        GroupCase{
            "BelowComesBeforeTheSmallestSize",
            {{"names", "", "1: " + capitals + capitals}, {"teams", "names", "Динамо", 9, 6.5}},
            {{"names", 7.0}, {"teams", 6.0}},
            {0}},
        // A group named before the one it stays below is fitted after it all the same.
        GroupCase{"OrderOnThePageDoesNotMatter",
                  {{"teams", "names", "Динамо", 9, 5}, {"names", "", mixed}},
                  {{"teams", 7.0}, {"names", 8.0}}},
        // Two groups below each other: neither bounds the other, and neither hangs.
        GroupCase{"GroupsBelowEachOther",
                  {{"a", "b", "1: Ли", 10, 4}, {"b", "a", "2: Ли", 10, 4}},
                  {{"a", 9.0}, {"b", 10.0}}},
        // A wrapped text keeps its words whole on the lines its box holds.
        GroupCase{
            "WrappedTextKeepsWordsWhole",
            {{"wrapped", "", "Первенство города по шахматам среди юношей", 14, 6, 60, true, 12}},
            {{"wrapped", 12.0}}}),
    [](const ::testing::TestParamInfo<GroupCase> &c) { return std::string(c.param.name); });

// A group holds across the pages of a report, and a prepared page has nothing left to fit.
TEST(FitGroupsInAReport, OneSizeOnEveryPageAndThePreparedFileReadsBack)
{
    std::vector<Page> pages(2);
    for (std::size_t p = 0; p < pages.size(); ++p)
        for (int k = 1; k <= 2; ++k) {
            TextObject t;
            t.name = QStringLiteral("Place%1").arg(k);
            t.rect = QRectF(0, k * 10, 70, 6);
            t.text = QStringLiteral("[F%1]").arg(int(p) * 2 + k);
            t.fontSize = 11;
            t.minSize = 7;
            t.wordWrap = false;
            t.fitGroup = QStringLiteral("names");
            pages[p].objects.emplace_back(t);
        }
    Report report;
    report.setTemplatePages(pages);
    report.setValueHandler([](const QString &name, QVariant &value) {
        value = name == QLatin1String("F2") ? mixed : QStringLiteral("Ли");
    });
    ASSERT_TRUE(report.prepareReport());
    const auto size = [&](std::size_t p, std::size_t o) {
        return std::get<TextObject>(report.preparedPages()[p].objects[o]).fontSize;
    };
    EXPECT_DOUBLE_EQ(size(0, 0), 8.0);
    EXPECT_DOUBLE_EQ(size(0, 1), 8.0);
    EXPECT_DOUBLE_EQ(size(1, 0), 8.0);
    EXPECT_DOUBLE_EQ(size(1, 1), 8.0);
    const QByteArray written = writePrepared(report.preparedPages());
    EXPECT_FALSE(written.contains("fit-group"));
    const ReadResult again = readPrepared(written);
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(writePrepared(again.pages), written);

    // The template keeps its groups when written.
    const ReadResult templ = readTemplate(writeTemplate(pages));
    ASSERT_TRUE(templ.ok) << templ.error.toStdString();
    const auto &t = std::get<TextObject>(templ.pages[0].objects[0]);
    EXPECT_EQ(t.fitGroup, "names");
    EXPECT_DOUBLE_EQ(t.minSize, 7);
}

} // namespace
