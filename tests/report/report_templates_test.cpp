// The four draw sheets that ship: brackets a secretary can write on by hand.
#include "report/page_geometry.h"
#include "report/report_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace lotdraw::report;

namespace {

// The longest name the list holds (35 characters, as the table cuts it) behind the widest label.
const QString longestName = QStringLiteral("32: Константинопольский Вольдемар Аполл");
// The longest team (30 characters).
const QString longestTeam = QStringLiteral("Константинопольский спортклуб ");

struct Sheet {
    int places;
    QStringList rounds; // the titles, left to right
};

void PrintTo(const Sheet &sheet, std::ostream *os)
{
    *os << sheet.places << " places";
}

struct Box {
    int column; // 0: the places, then one a round
    QRectF rect;
};

class ShippedSheet : public ::testing::TestWithParam<Sheet> {
protected:
    void SetUp() override
    {
        const QString file = QStringLiteral("rep%1.frf").arg(GetParam().places);
        ReadResult result = readTemplate(testsupport::readAll(testsupport::shippedPath(file)));
        ASSERT_TRUE(result.ok) << file.toStdString();
        ASSERT_EQ(result.pages.size(), 1u) << "one page";
        page = result.pages.front();
        for (const ReportObject &object : page.objects) {
            const QString name = objectName(object);
            if (const auto *t = std::get_if<TextObject>(&object)) {
                if (name.startsWith(QLatin1String("Place"))) {
                    boxes.push_back({0, t->rect});
                    place = *t;
                    placeTexts.push_back(*t);
                } else if (name.startsWith(QLatin1String("Team"))) {
                    teams.push_back(*t);
                } else if (name.startsWith(QLatin1String("Round"))) {
                    titles.push_back(*t);
                }
            } else if (const auto *s = std::get_if<ShapeObject>(&object)) {
                // Winner<round>_<n>
                boxes.push_back({name.mid(6).section(QLatin1Char('_'), 0, 0).toInt(), s->rect});
            }
        }
    }

    // The inside of the margins, from its corner.
    QRectF area() const { return QRectF(QPointF(0, 0), page.size.shrunkBy(page.margins)); }

    Page page;
    std::vector<Box> boxes;
    std::vector<TextObject> titles;
    TextObject place;
    std::vector<TextObject> placeTexts;
    std::vector<TextObject> teams;
};

TEST_P(ShippedSheet, EveryBoxHoldsALongNameAtAReadableSize)
{
    const int places = GetParam().places;
    ASSERT_EQ(int(boxes.size()), 2 * places - 1);
    for (const Box &box : boxes) {
        EXPECT_GE(box.rect.height(), 6.0) << "column " << box.column;
        EXPECT_TRUE(area().contains(box.rect)) << "column " << box.column;
        // The name as a place box shows it, in this box: one line of at least 6.5 points.
        TextObject probe = place;
        probe.rect = box.rect;
        probe.text = longestName;
        const TextPlacement placed = placeText(probe);
        EXPECT_GE(placed.pointSize, 6.5) << "column " << box.column;
        EXPECT_EQ(placed.lines.size(), 1) << "column " << box.column;
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            EXPECT_FALSE(boxes[i].rect.intersects(boxes[j].rect)) << i << " and " << j;
}

// Each place shows its team under the name in a smaller type, inside the box, both readable and
// apart even at their longest.
TEST_P(ShippedSheet, EveryPlaceShowsItsTeamUnderTheName)
{
    ASSERT_EQ(teams.size(), placeTexts.size());
    for (std::size_t i = 0; i < placeTexts.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(teams[i].text, QStringLiteral("[T%1]").arg(i + 1));
        EXPECT_TRUE(placeTexts[i].rect.contains(teams[i].rect));
        for (const QString &name : {longestName, QStringLiteral("1: Ли")}) {
            TextObject n = placeTexts[i];
            n.text = name;
            TextObject t = teams[i];
            t.text = longestTeam;
            const TextPlacement pn = placeText(n);
            const TextPlacement pt = placeText(t);
            EXPECT_EQ(pt.lines.size(), 1);
            EXPECT_GE(pt.pointSize, 5.5);
            EXPECT_LT(pt.pointSize, placeText(placeTexts[i]).pointSize) << "a smaller type";
            EXPECT_LE(pn.textBounds.bottom(), pt.textBounds.top()) << name.toStdString();
        }
    }
}

TEST_P(ShippedSheet, EveryRoundIsTitledAboveItsColumn)
{
    QStringList seen;
    for (const TextObject &title : titles)
        seen << title.text;
    ASSERT_EQ(seen, GetParam().rounds);
    for (int k = 0; k < int(titles.size()); ++k) {
        const TextObject &title = titles[std::size_t(k)];
        EXPECT_EQ(placeText(title).lines.size(), 1) << title.text.toStdString();
        // Straight below the title, the first box is one of its round.
        const double x = title.rect.center().x();
        const Box *first = nullptr;
        for (const Box &box : boxes)
            if (box.rect.left() <= x && x <= box.rect.right() &&
                (!first || box.rect.top() < first->rect.top()))
                first = &box;
        ASSERT_TRUE(first) << title.text.toStdString();
        EXPECT_EQ(first->column, k) << title.text.toStdString();
        EXPECT_LE(title.rect.bottom(), first->rect.top());
    }
}

TEST_P(ShippedSheet, UsesTheWidthOfThePage)
{
    double right = 0;
    for (const Box &box : boxes)
        right = std::max(right, box.rect.right());
    EXPECT_GT(right, area().width() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, ShippedSheet,
    ::testing::Values(
        Sheet{4, {"Полуфинал", "Финал", "Победитель"}},
        Sheet{8, {"1/4 финала", "Полуфинал", "Финал", "Победитель"}},
        Sheet{16, {"1/8 финала", "1/4 финала", "Полуфинал", "Финал", "Победитель"}},
        Sheet{32, {"1/16 финала", "1/8 финала", "1/4 финала", "Полуфинал", "Финал", "Победитель"}}),
    [](const ::testing::TestParamInfo<Sheet> &sheet) {
        return "Places" + std::to_string(sheet.param.places);
    });

} // namespace
