// The draw with teams: how teams are compared, when they are in play, how evenly a team is spread
// over the bracket, and how often each of the best placements comes up over many seeded draws.
//
// Cases are written compactly. A sheet is one character per place: '.' free, '#' taken by a
// hand-typed name without team, a letter taken by a member of that team. Participants are one
// character each: '.' without team, a letter for its team. A lower-case letter is the same team
// typed differently (" x " for "X"), which the draw must take for the same club.
#include "draw/random.h"
#include "draw/team_draw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace lotdraw::draw;

namespace {

QString typedTeam(QChar c)
{
    if (c.isUpper())
        return QString(c);
    if (c.isLower())
        return QStringLiteral(" %1 ").arg(c);
    return QString();
}

std::vector<SheetPlace> sheetOf(const QString &sheet)
{
    std::vector<SheetPlace> places;
    for (QChar c : sheet)
        places.push_back({c == '.', typedTeam(c)});
    return places;
}

QStringList teamsOf(const QString &participants)
{
    QStringList teams;
    for (QChar c : participants)
        teams << typedTeam(c);
    return teams;
}

int topLevel(int places)
{
    int top = 0;
    while ((1 << top) < places)
        ++top;
    return top;
}

// The team standing in each place once the draw has placed everyone: its letter, or a blank.
QString teamsOnSheet(const QString &sheet, const QString &participants,
                     const std::vector<int> &placesGot)
{
    QString at(sheet.size(), ' ');
    for (qsizetype p = 0; p < sheet.size(); ++p) {
        if (sheet[p].isLetter())
            at[p] = sheet[p].toUpper();
    }
    for (size_t i = 0; i < placesGot.size(); ++i) {
        if (placesGot[i] > 0 && participants[qsizetype(i)].isLetter())
            at[placesGot[i] - 1] = participants[qsizetype(i)].toUpper();
    }
    return at;
}

// For each level 1 to the whole sheet: the members above their team's fair share, ceil(k / S)
// with k members and S sections at the level, summed over sections and teams.
std::vector<int> excessByLevel(const QString &teamAt)
{
    const int places = int(teamAt.size());
    std::array<int, 128> members{};
    for (QChar team : teamAt)
        members[team.unicode() & 127] += team == ' ' ? 0 : 1;
    std::vector<int> excess;
    for (int level = 1; level <= topLevel(places); ++level) {
        const int width = 1 << level;
        const int sections = (places + width - 1) / width;
        int sum = 0;
        for (int s = 0; s < sections; ++s) {
            std::array<int, 128> inSection{};
            for (int p = s * width; p < std::min(places, (s + 1) * width); ++p)
                inSection[teamAt[p].unicode() & 127] += teamAt[p] == ' ' ? 0 : 1;
            for (size_t team = 'A'; team <= 'Z'; ++team) {
                const int share = (members[team] + sections - 1) / sections;
                sum += std::max(0, inSection[team] - share);
            }
        }
        excess.push_back(sum);
    }
    return excess;
}

// Checks what any draw must give: the first F participants (F free places) in distinct free
// places, the others nowhere.
void expectPlacedIntoFreePlaces(const QString &sheet, const QString &participants,
                                const std::vector<int> &got)
{
    ASSERT_EQ(got.size(), size_t(participants.size()));
    const qsizetype freeCount = sheet.count('.');
    std::set<int> taken;
    for (size_t i = 0; i < got.size(); ++i) {
        if (qsizetype(i) >= freeCount) {
            EXPECT_EQ(got[i], 0) << "participant " << i + 1 << " beyond the free places";
            continue;
        }
        ASSERT_GE(got[i], 1) << "participant " << i + 1;
        ASSERT_LE(got[i], sheet.size());
        EXPECT_EQ(sheet[got[i] - 1], '.') << "place " << got[i] << " was taken";
        EXPECT_TRUE(taken.insert(got[i]).second) << "place " << got[i] << " given twice";
    }
}

// Holds the draw's work limit for a scope.
struct WorkLimit {
    explicit WorkLimit(qint64 limit) { setTeamDrawWorkLimitForTesting(limit); }
    ~WorkLimit() { setTeamDrawWorkLimitForTesting(-1); }
};

} // namespace

TEST(TeamDrawTest, TeamsAreTheSameClubWhateverTheBlanksAndLetterCase)
{
    EXPECT_EQ(teamKey(QStringLiteral(" Динамо\t")), teamKey(QStringLiteral("динамо")));
    EXPECT_EQ(teamKey(QStringLiteral("ДИНАМО")), teamKey(QStringLiteral("Динамо")));
    EXPECT_NE(teamKey(QStringLiteral("Динамо")), teamKey(QStringLiteral("Динамо-2")));
    EXPECT_TRUE(teamKey(QStringLiteral("   ")).isEmpty());
}

TEST(TeamDrawTest, TeamsAreInPlayOnlyWhenTwoListedParticipantsShareOne)
{
    const struct {
        QStringList teams;
        bool inPlay;
    } cases[] = {
        {{}, false},
        {{"", "", ""}, false},
        {{"Динамо", "Спартак", "", "ЦСКА"}, false},
        {{"Динамо", "", " динамо "}, true},
        {{"  ", " "}, false},
        {{"Спартак", "ЦСКА", "Спартак"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.teams.join('|').toStdString());
        EXPECT_EQ(teamsInPlay(c.teams), c.inPlay);
    }
}

// The spread, level by level, over many seeds; each case says how many members stand above their
// fair share at each level (all zero where the teams can be kept fully apart). The greedy draw,
// which only very large sheets need, is held to the same here.
TEST(TeamDrawTest, EveryTeamIsSpreadAsEvenlyAsTheSheetAllows)
{
    const QString free32(32, '.');
    const struct {
        const char *what;
        QString sheet;
        QString participants;
        std::vector<int> excess; // levels 1 to the whole sheet
    } cases[] = {
        {"four teams of 2 in 8", "........", "AABBCCDD", {0, 0, 0}},
        {"3+3+2 in 8", "........", "ABCABCAB", {0, 0, 0}},
        {"two teams of 4 in 8", "........", "AAAABBBB", {0, 0, 0}},
        {"a team of 8 fills the sheet", "........", "AAAAAAAA", {0, 0, 0}},
        {"a team of 5 cannot be kept apart", "........", "AAA.AA..", {0, 0, 0}},
        {"one club typed two ways", "........", "AaAa..Bb", {0, 0, 0}},
        {"eight teams of 2 in 16", "................", "AABBCCDDEEFFGGHH", {0, 0, 0, 0}},
        {"four teams of 4 in 16", "................", "ABCDABCDABCDABCD", {0, 0, 0, 0}},
        {"a team of 8 and others in 16", "................", "AAAAAAAA.B.B.C.C", {0, 0, 0, 0}},
        {"teams of 3 in 16", "................", "AAABBBCCCDDD..EE", {0, 0, 0, 0}},
        {"16 teams of 2 in 32", free32, "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP", {0, 0, 0, 0, 0}},
        {"10 teams of 3 in 32", free32, "ABCDEFGHIJ..ABCDEFGHIJABCDEFGHIJ", {0, 0, 0, 0, 0}},
        {"8 teams of 4 in 32", free32, "AAAABBBBCCCCDDDDEEEEFFFFGGGGHHHH", {0, 0, 0, 0, 0}},
        {"4 teams of 8 in 32", free32, "ABCDABCDABCDABCDABCDABCDABCDABCD", {0, 0, 0, 0, 0}},
        {"a team of 20 in 32", free32, "AAAAAAAAAAAAAAAAAAAA....BB..CC..", {0, 0, 0, 0, 0}},
        {"a hand-typed member joins its team", "..A.....", "AA.BB.", {0, 0, 0}},
        {"hand-typed teammates share a pair", "AA......", "A.BB..", {1, 0, 0}},
        {"hand-typed names without team crowd one half", "##......", "AABBCC", {0, 1, 0}},
        {"no free pair left to keep a team apart", "####....", "AAAA", {2, 2, 0}},
        {"a quarter gives way, the halves do not", "A...........####", "AAA", {0, 1, 0, 0}},
        {"a partial sheet of 6", "......", "AABBCC", {0, 1, 0}},
        {"a partial sheet of 5", ".....", "AAAA.", {0, 1, 0}},
        {"more room than the first that fits, 9 places", "....#.A..", "ABBCBABA", {0, 0, 2, 0}},
        {"more room than the first that fits, 10 places", "...#D.D.B.", "DDCC.CDC", {0, 0, 2, 0}},
        {"a sheet of one place", ".", "AA", {}},
        {"more participants than free places", "#.......", "AABBCCDDEE", {0, 0, 0}},
    };
    for (const qint64 workLimit : {-1, 0}) {
        const WorkLimit limit(workLimit);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(workLimit == 0 ? "greedy" : "counted");
            const std::vector<SheetPlace> places = sheetOf(c.sheet);
            const QStringList teams = teamsOf(c.participants);
            for (quint32 seed = 1; seed <= 20; ++seed) {
                SCOPED_TRACE(seed);
                SeedRandomForTesting(seed);
                const std::vector<int> got = drawWithTeams(places, teams);
                ASSERT_NO_FATAL_FAILURE(expectPlacedIntoFreePlaces(c.sheet, c.participants, got));
                const QString onSheet = teamsOnSheet(c.sheet, c.participants, got);
                EXPECT_EQ(excessByLevel(onSheet), c.excess) << onSheet.toStdString();
                if (seed == 1) {
                    SeedRandomForTesting(seed);
                    EXPECT_EQ(drawWithTeams(places, teams), got) << "the same seed drew otherwise";
                }
            }
        }
    }
}

// Every placement of each small case is enumerated; the best ones (least excess, compared from
// the first round up) must all come up equally often and nothing else may come up. Two counts:
// which place holds which team (and which participant without one), and for each team the order
// in which its members take the places their team got.
TEST(TeamDrawTest, TheBestPlacementsComeUpEquallyOften)
{
    const struct {
        const char *what;
        QString sheet;
        QString participants;
    } cases[] = {
        {"four teams of 2 in 8", "........", "AABBCCDD"},
        {"3+3+2 in 8", "........", "AAABBBCC"},
        {"two teams of 4 in 8", "........", "AAAABBBB"},
        {"a hand-typed member, a participant without team", "..A.....", "AAB.B"},
        {"hand-typed names without team", "##......", "AABBCC"},
        {"a partial sheet of 6", "......", "AABBC."},
    };
    using Order = std::pair<QChar, std::vector<int>>; // a team, and its members' ranks by place
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<SheetPlace> places = sheetOf(c.sheet);
        const QStringList teams = teamsOf(c.participants);
        const int n = int(c.participants.size());
        auto picture = [&](const std::vector<int> &got) {
            QString sheet = c.sheet;
            for (int i = 0; i < n; ++i)
                sheet[got[i] - 1] =
                    c.participants[i] == '.' ? QChar(ushort('0' + i)) : c.participants[i];
            return sheet;
        };
        auto orders = [&](const std::vector<int> &got) {
            std::map<QChar, std::vector<int>> ranks;
            for (int i = 0; i < n; ++i) {
                if (c.participants[i] == '.')
                    continue;
                int rank = 0;
                for (int j = 0; j < n; ++j)
                    rank += c.participants[j] == c.participants[i] && got[j] < got[i] ? 1 : 0;
                ranks[c.participants[i]].push_back(rank);
            }
            return std::vector<Order>(ranks.begin(), ranks.end());
        };

        // Every placement: the participants into distinct free places, in every order.
        std::vector<int> freePlaces;
        for (int p = 0; p < c.sheet.size(); ++p) {
            if (c.sheet[p] == '.')
                freePlaces.push_back(p + 1);
        }
        ASSERT_LE(n, int(freePlaces.size()));
        std::map<std::vector<int>, std::set<std::vector<int>>> byExcess;
        do {
            const std::vector<int> got(freePlaces.begin(), freePlaces.begin() + n);
            byExcess[excessByLevel(teamsOnSheet(c.sheet, c.participants, got))].insert(got);
        } while (std::next_permutation(freePlaces.begin(), freePlaces.end()));
        const std::set<std::vector<int>> &best = byExcess.begin()->second;
        std::map<QString, double> pictures;
        std::map<Order, double> teamOrders;
        size_t orderCells = 0;
        for (const std::vector<int> &got : best) {
            pictures[picture(got)] += 1.0 / double(best.size());
            for (const Order &order : orders(got))
                teamOrders[order] += 1.0 / double(best.size());
        }
        for (const Order &order : orders(*best.begin())) {
            size_t cells = 0;
            for (const auto &[o, share] : teamOrders)
                cells += o.first == order.first ? 1 : 0;
            orderCells = std::max(orderCells, cells);
        }

        const int draws = 20 * int(std::max(pictures.size(), orderCells));
        std::map<QString, int> pictureCounts;
        std::map<Order, int> orderCounts;
        SeedRandomForTesting(12345);
        for (int d = 0; d < draws; ++d) {
            const std::vector<int> got = drawWithTeams(places, teams);
            ++pictureCounts[picture(got)];
            for (const Order &order : orders(got))
                ++orderCounts[order];
        }

        // Chi-square over the cells, with one degree of freedom fewer per distribution counted.
        auto judge = [&](const char *count, const auto &expected, const auto &observed,
                         int distributions) {
            double chiSquare = 0;
            double variation = 0;
            double deviation = 0;
            for (const auto &[cell, share] : expected) {
                const auto it = observed.find(cell);
                const double seen = it == observed.end() ? 0.0 : double(it->second);
                const double wanted = share * draws;
                chiSquare += (seen - wanted) * (seen - wanted) / wanted;
                variation += std::abs(seen - wanted) / draws / 2 / distributions;
                deviation = std::max(deviation, std::abs(seen - wanted) / wanted);
            }
            for (const auto &[cell, seen] : observed)
                EXPECT_TRUE(expected.count(cell)) << count << ": a placement not among the best";
            const double freedom = std::max(1.0, double(expected.size()) - distributions);
            std::printf("%-48s %-7s %4zu cells %6d draws  TV %.4f  max dev %.3f  chi2/df %.3f\n",
                        c.what, count, expected.size(), draws, variation, deviation,
                        chiSquare / freedom);
            // Over five standard deviations above what chance gives; a draw that favours some
            // placements goes far beyond.
            EXPECT_LT(chiSquare, freedom + 5 * std::sqrt(2 * freedom) + 10) << count;
        };
        judge("places", pictures, pictureCounts, 1);
        judge("orders", teamOrders, orderCounts, int(orders(*best.begin()).size()));
    }
}
