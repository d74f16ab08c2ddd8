// The four draw sheets that ship: brackets a secretary can write on by hand and a referee signs.
#include "report/page_geometry.h"
#include "report/report.h"
#include "report/report_file.h"
#include "rtf/rtf.h"
#include "scripted_report_ui.h"
#include "test_support.h"

#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace lotdraw::report;

namespace {

// The longest name the list holds (35 characters, as the table cuts it).
const QString longestName = QStringLiteral("Константинопольский Вольдемар Аполл");
// 35 capitals: the name, and one of the widest letters there are.
const QString capitalName = QStringLiteral("КОНСТАНТИНОПОЛЬСКИЙ-ЗАДУНАЙСКИЙ АЛ.");
const QString wideCapitals = QStringLiteral("ШЕРШНЁВ-ЖУРАВЛЁВ-ЩУКИН МИХАИЛ ЮРЬЕВ");
// The longest team (30 characters), in capitals.
const QString longestTeam = QStringLiteral("КОНСТАНТИНОПОЛЬСКИЙ СПОРТКЛУБ");
const QString judge = QStringLiteral("Главный судья ____________ / ____________ /");
const QString secretary = QStringLiteral("Главный секретарь ____________ / ____________ /");
const QString ellipsis(QChar(0x2026));

struct Sheet {
    int places;
    int pages;
    double smallest; // the smallest size of the names
    // The titles of each page's columns, from the places on.
    std::vector<QStringList> rounds;
};

void PrintTo(const Sheet &sheet, std::ostream *os)
{
    *os << sheet.places << " places";
}

struct Box {
    int column; // 0: the places, then one a round
    QRectF rect;
    double line; // the width of its frame
};

// What one page of a sheet holds, by the objects' names.
struct SheetPage {
    Page page;
    std::vector<Box> boxes;
    std::vector<TextObject> titles;
    std::vector<TextObject> places;
    std::vector<TextObject> teams;
    std::vector<LineObject> lines;
    std::map<QString, TextObject> texts; // every text by its name
};

SheetPage sortOut(const Page &page)
{
    SheetPage p;
    p.page = page;
    for (const ReportObject &object : page.objects) {
        const QString name = objectName(object);
        if (const auto *t = std::get_if<TextObject>(&object)) {
            p.texts[name] = *t;
            if (name.startsWith(QLatin1String("Place"))) {
                p.boxes.push_back({0, t->rect, t->frame.width});
                p.places.push_back(*t);
            } else if (name.startsWith(QLatin1String("Team"))) {
                p.teams.push_back(*t);
            } else if (name.startsWith(QLatin1String("Round"))) {
                p.titles.push_back(*t);
            }
        } else if (const auto *s = std::get_if<ShapeObject>(&object)) {
            // Winner<round>_<n>
            p.boxes.push_back(
                {name.mid(6).section(QLatin1Char('_'), 0, 0).toInt(), s->rect, s->frameWidth});
        } else if (const auto *l = std::get_if<LineObject>(&object)) {
            p.lines.push_back(*l);
        }
    }
    return p;
}

class ShippedSheet : public ::testing::TestWithParam<Sheet> {
protected:
    void SetUp() override
    {
        file = QStringLiteral("rep%1.frf").arg(GetParam().places);
        ReadResult result = readTemplate(testsupport::readAll(testsupport::shippedPath(file)));
        ASSERT_TRUE(result.ok) << file.toStdString();
        ASSERT_EQ(int(result.pages.size()), GetParam().pages);
        for (const Page &page : result.pages)
            pages.push_back(sortOut(page));
    }

    // The inside of the margins, from its corner.
    QRectF area(const SheetPage &p) const
    {
        return QRectF(QPointF(0, 0), p.page.size.shrunkBy(p.page.margins));
    }

    // The sheet prepared with these names and teams in every place.
    std::vector<SheetPage> prepared(const std::function<QString(int)> &name, const QString &team)
    {
        Report report;
        report.setUi(&ui);
        EXPECT_TRUE(report.loadFromFile(testsupport::shippedPath(file)));
        report.setValueHandler([&](const QString &key, QVariant &value) {
            const int place = key.mid(1).toInt();
            if (key.startsWith(QLatin1Char('F')))
                value = key.mid(1) + QStringLiteral(": ") + name(place);
            else if (key.startsWith(QLatin1Char('T')) && place > 0)
                value = team;
            else if (key == QLatin1String("N1"))
                value = QStringLiteral("Первенство города\r\n");
            else if (key == QLatin1String("DRAW"))
                value = QStringLiteral("Жеребьевка №12 от 01.01.2027 10:15");
        });
        EXPECT_TRUE(report.prepareReport());
        EXPECT_TRUE(ui.boxes.empty());
        std::vector<SheetPage> out;
        for (const Page &page : report.preparedPages())
            out.push_back(sortOut(page));
        return out;
    }

    QString file;
    std::vector<SheetPage> pages;
    ScriptedReportUi ui;
};

// The width of a line of a text object's text in mm, measured apart from the layout that fits it.
double widthMm(const TextObject &t, const QString &text, double size)
{
    QFont font(t.fontFamily);
    font.setPointSizeF(size);
    font.setBold(t.bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return QFontMetricsF(font, layoutDevice()).horizontalAdvance(text) / unitsPerMm;
}

double room(const TextObject &t)
{
    return t.rect.width() - 2 * t.padding;
}

// Every box: inside the page, apart from every other, with 6 mm inside its lines; the places wide
// enough for the longest name at the sheet's smallest size, the rounds' boxes for one written by
// hand.
TEST_P(ShippedSheet, EveryBoxHasRoomForANameInsideItsLines)
{
    int boxes = 0;
    for (const SheetPage &p : pages) {
        boxes += int(p.boxes.size());
        for (const Box &box : p.boxes) {
            SCOPED_TRACE(box.column);
            EXPECT_GE(box.rect.height() - box.line, 6.0);
            EXPECT_GE(box.rect.width(), 35.0);
            EXPECT_TRUE(area(p).contains(box.rect));
        }
        // Behind the sheet's widest label.
        const QString label = QString::number(GetParam().places) + QStringLiteral(": ");
        for (const TextObject &place : p.places) {
            EXPECT_LE(widthMm(place, label + longestName, GetParam().smallest), room(place));
            EXPECT_LE(widthMm(place, label + wideCapitals, GetParam().smallest), room(place));
        }
        for (std::size_t i = 0; i < p.boxes.size(); ++i)
            for (std::size_t j = i + 1; j < p.boxes.size(); ++j)
                EXPECT_FALSE(p.boxes[i].rect.intersects(p.boxes[j].rect)) << i << " and " << j;
    }
    EXPECT_EQ(boxes, 2 * GetParam().places - 1);
}

// Each place shows its team under the name, inside the box.
TEST_P(ShippedSheet, EveryPlaceShowsItsTeamUnderTheName)
{
    int places = 0;
    for (const SheetPage &p : pages) {
        ASSERT_EQ(p.teams.size(), p.places.size());
        for (std::size_t i = 0; i < p.places.size(); ++i) {
            ++places;
            EXPECT_EQ(p.places[i].text, QStringLiteral("[F%1]").arg(places));
            EXPECT_EQ(p.teams[i].text, QStringLiteral("[T%1]").arg(places));
            EXPECT_TRUE(p.places[i].rect.contains(p.teams[i].rect));
            EXPECT_EQ(p.places[i].vAlign, VAlign::Top);
            EXPECT_EQ(p.teams[i].vAlign, VAlign::Bottom);
        }
    }
    EXPECT_EQ(places, GetParam().places);
}

// The names that fill the sheet in a case, by place.
struct Names {
    const char *name;
    std::function<QString(int)> of;
    bool mayBeCut;
};

// With a 35-letter capital name and a 30-letter team in every place (or the longest name in one
// and short ones elsewhere), every name prints in one size: the largest at which the longest
// fits, never below the sheet's smallest; every team in one size below it.
TEST_P(ShippedSheet, EveryNameOnASheetHasOneSizeWithinTheLimits)
{
    const Names cases[] = {
        {"capitals", [](int) { return capitalName; }, false},
        {"widest capitals", [](int) { return wideCapitals; }, false},
        {"one long among short ones",
         [](int place) { return place == 3 ? longestName : QStringLiteral("Ли"); }, false},
        {"short", [](int) { return QStringLiteral("Ли Вэй"); }, false},
        {"longer than any name", [](int) { return QString(35, QChar(0x416)); }, true}, // Ж
    };
    for (const Names &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SheetPage> sheet = prepared(c.of, longestTeam);
        ASSERT_EQ(sheet.size(), pages.size());
        const TextObject &templatePlace = pages[0].places[0];
        const double size = sheet[0].places[0].fontSize;
        const double teamSize = sheet[0].teams[0].fontSize;
        EXPECT_GE(size, GetParam().smallest);
        EXPECT_LE(size, templatePlace.fontSize);
        EXPECT_LT(teamSize, size) << "the team in a smaller type";
        bool anyCut = false;
        bool oneWouldNotFit = false;
        for (const SheetPage &p : sheet) {
            for (std::size_t i = 0; i < p.places.size(); ++i) {
                const TextObject &place = p.places[i];
                const TextObject &team = p.teams[i];
                EXPECT_DOUBLE_EQ(place.fontSize, size) << place.name.toStdString();
                EXPECT_DOUBLE_EQ(team.fontSize, teamSize) << team.name.toStdString();
                const bool cut = place.text.endsWith(ellipsis);
                anyCut = anyCut || cut;
                EXPECT_TRUE(!cut || c.mayBeCut) << place.text.toStdString();
                EXPECT_LE(widthMm(place, place.text, size), room(place) + 0.05);
                EXPECT_LE(widthMm(team, team.text, teamSize), room(team) + 0.05);
                const TextPlacement name = placeText(place);
                const TextPlacement under = placeText(team);
                EXPECT_EQ(name.lines.size(), 1);
                EXPECT_EQ(under.lines.size(), 1);
                EXPECT_LE(name.textBounds.bottom(), under.textBounds.top());
                // Half a point more, and the whole name of some place would not fit.
                const QString label = place.name.mid(5); // Place<n>
                const QString whole = label + QStringLiteral(": ") + c.of(label.toInt());
                if (widthMm(place, whole, size + 0.5) > room(place) - 0.05)
                    oneWouldNotFit = true;
            }
        }
        EXPECT_TRUE(oneWouldNotFit || size == templatePlace.fontSize) << size;
        EXPECT_TRUE(!anyCut || size == GetParam().smallest);
    }
}

// The columns of the bracket: every round's boxes in a column that no other box reaches into,
// its title above it and over no other column.
TEST_P(ShippedSheet, EveryRoundHasAColumnOfItsOwnTitledAboveIt)
{
    for (std::size_t n = 0; n < pages.size(); ++n) {
        SCOPED_TRACE(n + 1);
        const SheetPage &p = pages[n];
        std::map<int, std::pair<double, double>> columns; // left and right of its boxes
        double firstTop = 1e9;
        for (const Box &box : p.boxes) {
            auto it = columns.emplace(box.column, std::make_pair(box.rect.left(), box.rect.right()))
                          .first;
            it->second.first = std::min(it->second.first, box.rect.left());
            it->second.second = std::max(it->second.second, box.rect.right());
            firstTop = std::min(firstTop, box.rect.top());
        }
        for (const Box &box : p.boxes)
            for (const auto &[column, span] : columns)
                if (column != box.column) {
                    EXPECT_TRUE(box.rect.right() < span.first || box.rect.left() > span.second)
                        << "a box of column " << box.column << " reaches into column " << column;
                }
        QStringList seen;
        for (const TextObject &title : p.titles)
            seen << title.text;
        ASSERT_EQ(seen, GetParam().rounds[n]);
        ASSERT_EQ(columns.size(), p.titles.size());
        for (std::size_t k = 0; k < p.titles.size(); ++k) {
            const TextObject &title = p.titles[k];
            SCOPED_TRACE(title.text.toStdString());
            EXPECT_EQ(placeText(title).lines.size(), 1);
            EXPECT_FALSE(placeText(title).pointSize < title.fontSize) << "not shrunk";
            const auto span = columns.at(int(k));
            EXPECT_GE(title.rect.left(), span.first - 0.01);
            EXPECT_LE(title.rect.right(), span.second + 0.01);
            EXPECT_LE(title.rect.bottom(), firstTop);
        }
    }
}

// A join enters a box from its side, never through its top or bottom edge; every box is joined
// to the next round, every round's box to the one before.
TEST_P(ShippedSheet, JoinsEnterTheBoxesFromTheSide)
{
    for (std::size_t n = 0; n < pages.size(); ++n) {
        SCOPED_TRACE(n + 1);
        const SheetPage &p = pages[n];
        std::vector<int> sides(p.boxes.size(), 0);
        for (const LineObject &l : p.lines) {
            for (const QPointF end : {l.from, l.to}) {
                for (std::size_t b = 0; b < p.boxes.size(); ++b) {
                    const QRectF r = p.boxes[b].rect;
                    if (!r.adjusted(-0.01, -0.01, 0.01, 0.01).contains(end))
                        continue;
                    const bool onSide =
                        std::abs(end.x() - r.left()) < 0.01 || std::abs(end.x() - r.right()) < 0.01;
                    EXPECT_TRUE(onSide) << l.name.toStdString() << " ends inside a box";
                    EXPECT_GT(end.y(), r.top() + 1) << l.name.toStdString();
                    EXPECT_LT(end.y(), r.bottom() - 1) << l.name.toStdString();
                    ++sides[b];
                }
            }
        }
        for (std::size_t b = 0; b < p.boxes.size(); ++b)
            EXPECT_GE(sides[b], 1)
                << "box " << b << " of column " << p.boxes[b].column << " is joined to nothing";
    }
}

// Both signature lines stand on every page above the footer, which keeps the date and time of
// printing and the page number; the RTF export keeps them.
TEST_P(ShippedSheet, SignatureLinesAboveTheFooter)
{
    for (const SheetPage &p : pages) {
        ASSERT_TRUE(p.texts.count("Judge") && p.texts.count("Secretary"));
        ASSERT_TRUE(p.texts.count("Printed") && p.texts.count("PageNumber"));
        EXPECT_EQ(p.texts.at("Printed").text, QStringLiteral("Напечатано: [DATE] [TIME]"));
        EXPECT_EQ(p.texts.at("PageNumber").text, QStringLiteral("Страница [PAGE] из [PAGES]"));
        double lowest = 0;
        for (const Box &box : p.boxes)
            lowest = std::max(lowest, box.rect.bottom());
        const double footer =
            std::min(p.texts.at("Printed").rect.top(), p.texts.at("PageNumber").rect.top());
        for (const char *name : {"Judge", "Secretary"}) {
            const TextObject &t = p.texts.at(name);
            EXPECT_EQ(t.text, QLatin1String(name) == QLatin1String("Judge") ? judge : secretary);
            EXPECT_GE(t.rect.top(), lowest);
            EXPECT_LE(t.rect.bottom(), footer);
            EXPECT_TRUE(area(p).contains(t.rect));
            EXPECT_EQ(placeText(t).lines, QStringList({t.text})) << "whole, on one line";
        }
    }
    Report report;
    report.setUi(&ui);
    ASSERT_TRUE(report.loadFromFile(testsupport::shippedPath(file)));
    report.setValueHandler([](const QString &, QVariant &value) { value = QStringLiteral(" "); });
    ASSERT_TRUE(report.prepareReport());
    QTemporaryDir dir;
    ASSERT_TRUE(report.exportRtf(dir.filePath("sheet.rtf")));
    QTextDocument document;
    lotdraw::rtf::readRtf(testsupport::readAll(dir.filePath("sheet.rtf")), document);
    const QString text = document.toPlainText();
    EXPECT_EQ(text.count(judge), GetParam().pages);
    EXPECT_EQ(text.count(secretary), GetParam().pages);
}

TEST_P(ShippedSheet, UsesTheWidthOfThePage)
{
    for (const SheetPage &p : pages) {
        double left = 1e9, right = 0;
        for (const Box &box : p.boxes) {
            left = std::min(left, box.rect.left());
            right = std::max(right, box.rect.right());
        }
        EXPECT_GT(right, area(p).width() - 1);
        EXPECT_LT(left, area(p).width() / 2);
    }
}

const QStringList eight = {"1/4 финала", "Полуфинал", "Финал", "Победитель"};
const QStringList sixteen = {"1/8 финала", "1/4 финала", "Полуфинал", "Финал", "Победитель"};
const QStringList all = {"1/16 финала", "1/8 финала", "1/4 финала",
                         "Полуфинал",   "Финал",      "Победитель"};

INSTANTIATE_TEST_SUITE_P(Sheets, ShippedSheet,
                         ::testing::Values(Sheet{4, 1, 7, {{"Полуфинал", "Финал", "Победитель"}}},
                                           Sheet{8, 1, 7, {eight}}, Sheet{16, 1, 7, {sixteen}},
                                           Sheet{32, 2, 6.5, {all, all.mid(0, 5)}}),
                         [](const ::testing::TestParamInfo<Sheet> &sheet) {
                             return "Places" + std::to_string(sheet.param.places);
                         });

} // namespace
