// The draw with teams: how teams are compared, when they are in play, how late club-mates meet,
// and how often each of the best placements comes up over many draws.
//
// Cases are written compactly. A sheet is one character per place: '.' free, '#' taken by a
// hand-typed name without team, a letter taken by a member of that team. Participants are one
// character each: '.' without team, a letter for its team. A lower-case letter is the same team
// typed differently (" x " for "X"), which the draw must take for the same club.
//
// What is best is judged by a model of the bracket kept here, apart from the draw: two places
// meet in the first round whose blocks of 2^round places hold both, and a placement is better
// than another when it has fewer meetings of club-mates in round 1, or as many and fewer in
// round 2, and so on. The least is found by trying every placement where there are few enough,
// and otherwise by what each team could reach with the sheet to itself, which a placement that
// reaches it cannot better.
#include "draw/team_draw.h"
#include "random_feed.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <tuple>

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

// ---- the model of the bracket ---------------------------------------------------------------

// The round in which places a and b (from 0) would meet.
int meetingRound(int a, int b)
{
    int round = 1;
    while ((a >> round) != (b >> round))
        ++round;
    return round;
}

// For each round 1 to the final: how many pairs of club-mates would meet in it.
std::vector<int> meetingsByRound(const QString &teamAt)
{
    const int places = int(teamAt.size());
    std::vector<int> meetings(size_t(topLevel(places)), 0);
    for (int a = 0; a < places; ++a) {
        for (int b = a + 1; b < places; ++b) {
            if (teamAt[a] != ' ' && teamAt[a] == teamAt[b])
                ++meetings[size_t(meetingRound(a, b) - 1)];
        }
    }
    return meetings;
}

// The members each team puts into the free places: those of the first F participants.
std::map<QChar, int> teamsToPlace(const QString &sheet, const QString &participants)
{
    std::map<QChar, int> members;
    const qsizetype placed = std::min(participants.size(), sheet.count('.'));
    for (qsizetype i = 0; i < placed; ++i) {
        if (participants[i].isLetter())
            ++members[participants[i].toUpper()];
    }
    return members;
}

// Every way to put `classes` (a count for each, ' ' for the free places left over) into the free
// places of the sheet: `visit` gets the sheet with each free place holding its class.
void forEachLabelling(const QString &sheet, std::map<QChar, int> classes,
                      const std::function<void(const QString &)> &visit)
{
    QString at = sheet;
    std::function<void(qsizetype)> fill = [&](qsizetype p) {
        while (p < at.size() && sheet[p] != '.')
            ++p;
        if (p == at.size()) {
            visit(at);
            return;
        }
        for (auto &[c, left] : classes) {
            if (left == 0)
                continue;
            --left;
            at[p] = c;
            fill(p + 1);
            ++left;
        }
    };
    fill(0);
}

// The free places with the team members and blanks, for forEachLabelling.
std::map<QChar, int> teamClasses(const QString &sheet, const QString &participants)
{
    std::map<QChar, int> classes = teamsToPlace(sheet, participants);
    int members = 0;
    for (const auto &[team, n] : classes)
        members += n;
    classes[' '] = int(sheet.count('.')) - members;
    return classes;
}

double labellings(const QString &sheet, const std::map<QChar, int> &classes)
{
    double ways = std::tgamma(double(sheet.count('.')) + 1);
    for (const auto &[c, n] : classes)
        ways /= std::tgamma(n + 1.0);
    return ways;
}

// The fewest pairs of one team that can share the sections of a round, the team alone on the
// sheet: the members spread over the sections as the free places there allow.
int fewestPairsAlone(const QString &sheet, QChar team, int members, int round)
{
    const int width = 1 << round;
    const int places = int(sheet.size());
    // fewest[m]: the least pairs with m members put into the sections so far.
    const int none = 1 << 30;
    std::vector<int> fewest(size_t(members) + 1, none);
    fewest[0] = 0;
    for (int first = 0; first < places; first += width) {
        int fixed = 0;
        int free = 0;
        for (int p = first; p < std::min(places, first + width); ++p) {
            fixed += sheet[p].toUpper() == team ? 1 : 0;
            free += sheet[p] == '.' ? 1 : 0;
        }
        std::vector<int> next(fewest.size(), none);
        for (int had = 0; had <= members; ++had) {
            if (fewest[size_t(had)] == none)
                continue;
            for (int put = 0; put <= free && had + put <= members; ++put) {
                const int m = fixed + put;
                next[size_t(had + put)] =
                    std::min(next[size_t(had + put)], fewest[size_t(had)] + m * (m - 1) / 2);
            }
        }
        fewest = next;
    }
    return fewest[size_t(members)];
}

// The fewest pairs of club-mates sharing a section, round by round from the first, found by
// trying every way to share each section's members between its halves (entry r for round r).
// Sections with the same members to place are tried once.
std::vector<int> fewestPairsByHalves(const QString &sheet, const std::map<QChar, int> &teamMembers)
{
    const int rounds = topLevel(int(sheet.size()));
    std::vector<QChar> teams;
    std::vector<int> counts;
    for (const auto &[team, n] : teamMembers) {
        teams.push_back(team);
        counts.push_back(n);
    }
    using Pairs = std::vector<int>;
    std::map<std::tuple<int, int, std::vector<int>>, std::optional<Pairs>> known;
    std::function<std::optional<Pairs>(int, int, const std::vector<int> &)> fewest =
        [&](int round, int index, const std::vector<int> &members) -> std::optional<Pairs> {
        const auto key = std::make_tuple(round, index, members);
        if (const auto it = known.find(key); it != known.end())
            return it->second;
        const int first = index << round;
        const int last = std::min(int(sheet.size()), (index + 1) << round);
        int free = 0;
        for (int p = first; p < last; ++p)
            free += sheet[p] == '.' ? 1 : 0;
        const int total = std::accumulate(members.begin(), members.end(), 0);
        std::optional<Pairs> best;
        if (total > free) {
            // no room
        } else if (round == 0) {
            best = Pairs(size_t(rounds) + 1, 0);
        } else {
            // Every split of each team's members between the halves.
            std::vector<int> left(members.size(), 0);
            for (;;) {
                std::vector<int> right(members.size());
                for (size_t t = 0; t < members.size(); ++t)
                    right[t] = members[t] - left[t];
                const auto a = fewest(round - 1, 2 * index, left);
                const auto b = a ? fewest(round - 1, 2 * index + 1, right) : std::nullopt;
                if (a && b) {
                    Pairs sum(size_t(rounds) + 1);
                    for (size_t r = 0; r < sum.size(); ++r)
                        sum[r] = (*a)[r] + (*b)[r];
                    if (!best || sum < *best)
                        best = sum;
                }
                size_t t = 0;
                while (t < left.size() && left[t] == members[t])
                    left[t++] = 0;
                if (t == left.size())
                    break;
                ++left[t];
            }
            if (best) {
                for (size_t t = 0; t < members.size(); ++t) {
                    int m = members[t];
                    for (int p = first; p < last; ++p)
                        m += sheet[p].toUpper() == teams[t] ? 1 : 0;
                    (*best)[size_t(round)] += m * (m - 1) / 2;
                }
            }
        }
        known[key] = best;
        return best;
    };
    std::vector<int> pairs = *fewest(rounds, 0, counts);
    pairs.erase(pairs.begin()); // a single place has no pairs
    return pairs;
}

struct Least {
    std::vector<int> meetings; // by round
    const char *how = "";
};

// The fewest meetings of club-mates, round by round from the first, that a placement can have:
// every placement tried where there are few, every split of the sections where the teams are
// few, and otherwise what each team could reach with the sheet to itself (a placement that does
// as well cannot be bettered; where the teams cannot all do so, the check fails and says so).
Least leastMeetings(const QString &sheet, const QString &participants)
{
    const std::map<QChar, int> classes = teamClasses(sheet, participants);
    const std::map<QChar, int> teams = teamsToPlace(sheet, participants);
    const int rounds = topLevel(int(sheet.size()));
    Least least;
    auto meetingsOf = [&](const std::vector<int> &pairs) {
        std::vector<int> meetings;
        for (int round = 0; round < rounds; ++round)
            meetings.push_back(pairs[size_t(round)] - (round > 0 ? pairs[size_t(round) - 1] : 0));
        return meetings;
    };
    double splits = 1;
    for (const auto &[team, n] : teams)
        splits *= n + 1;
    if (labellings(sheet, classes) <= 300000) {
        least.how = "every placement tried";
        forEachLabelling(sheet, classes, [&](const QString &at) {
            QString teamAt = at;
            for (QChar &c : teamAt)
                c = c.isLetter() ? c.toUpper() : QChar(' ');
            const std::vector<int> m = meetingsByRound(teamAt);
            if (least.meetings.empty() || m < least.meetings)
                least.meetings = m;
        });
        if (least.meetings.empty()) // a sheet of one place has no rounds
            least.meetings = meetingsByRound(QString(sheet.size(), ' '));
    } else if (splits <= 2000) {
        least.how = "every split of the sections tried";
        least.meetings = meetingsOf(fewestPairsByHalves(sheet, teams));
    } else {
        // Pairs sharing a round's sections are the meetings of that round and those before.
        least.how = "each team alone";
        std::vector<int> pairs(size_t(rounds), 0);
        for (const auto &[team, members] : teams) {
            for (int round = 1; round <= rounds; ++round)
                pairs[size_t(round) - 1] += fewestPairsAlone(sheet, team, members, round);
        }
        least.meetings = meetingsOf(pairs);
    }
    return least;
}

// ---- checks ---------------------------------------------------------------------------------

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

// The meetings of the placement the draw gives, by the model.
std::vector<int> drawnMeetings(const QString &sheet, const QString &participants)
{
    const std::vector<int> got = drawWithTeams(sheetOf(sheet), teamsOf(participants));
    [&] { expectPlacedIntoFreePlaces(sheet, participants, got); }();
    return meetingsByRound(teamsOnSheet(sheet, participants, got));
}

std::string text(const std::vector<int> &v)
{
    std::string out;
    for (int x : v)
        out += std::to_string(x) + ' ';
    return out;
}

} // namespace

TEST(TeamDrawTest, TeamsAreTheSameClubWhateverTheBlanksAndLetterCase)
{
    EXPECT_EQ(teamKey(QStringLiteral(" Динамо\t")), teamKey(QStringLiteral("динамо")));
    EXPECT_EQ(teamKey(QStringLiteral("ДИНАМО")), teamKey(QStringLiteral("Динамо")));
    EXPECT_NE(teamKey(QStringLiteral("Динамо")), teamKey(QStringLiteral("Динамо-2")));
    EXPECT_TRUE(teamKey(QStringLiteral("   ")).isEmpty());
}

// Teams are in play when two members of one stand among those the draw places and the sheet's
// occupants, one of them placed now; only the first as many as there are free places are placed.
TEST(TeamDrawTest, TeamsAreInPlayWhenTwoMembersMeetAmongThosePlacedAndTheOccupants)
{
    const struct {
        const char *what;
        QString sheet;
        QString participants;
        bool inPlay;
    } cases[] = {
        {"nobody", "....", "", false},
        {"no teams", "....", "...", false},
        {"all different", "....", "ABC", false},
        {"one club typed two ways", "....", "A.a", true},
        {"two of one club", "....", "BCB", true},
        {"a hand-typed club-mate", "A...", "A..", true},
        {"a hand-typed club-mate typed otherwise", "a...", "A..", true},
        {"a hand-typed name of another club", "B...", "A..", false},
        {"hand-typed club-mates, none placed now", "AA..", "BC", false},
        {"the second member finds no free place", "##..", "A.A", false},
        {"the second member is among those placed", "#...", "A.A", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(teamsInPlay(sheetOf(c.sheet), teamsOf(c.participants)), c.inPlay);
    }
}

// Every team meets its club-mates as late as the sheet allows: the meetings in each round, from
// the first, are the fewest the model finds possible once the rounds before have theirs.
TEST(TeamDrawTest, ClubMatesMeetAsLateAsTheSheetAllows)
{
    const QString free32(32, '.');
    const QString free16(16, '.');
    const struct {
        const char *what;
        QString sheet;
        QString participants;
    } cases[] = {
        {"four teams of 2 in 8", "........", "AABBCCDD"},
        {"3+3+2 in 8", "........", "ABCABCAB"},
        {"two teams of 4 in 8", "........", "AAAABBBB"},
        {"a team of 8 fills the sheet", "........", "AAAAAAAA"},
        {"a team of 5 cannot be kept apart", "........", "AAA.AA.."},
        {"a team of 6 in 8", "........", "AAAAAA.."},
        {"one club typed two ways", "........", "AaAa..Bb"},
        {"eight teams of 2 in 16", free16, "AABBCCDDEEFFGGHH"},
        {"four teams of 4 in 16", free16, "ABCDABCDABCDABCD"},
        {"a team of 8 and others in 16", free16, "AAAAAAAA.B.B.C.C"},
        {"teams of 3 in 16", free16, "AAABBBCCCDDD..EE"},
        {"a team of 9 in 16", free16, "AAAAAAAAA......."},
        {"a team of 10 in 16", free16, "AAAAAAAAAA......"},
        {"16 teams of 2 in 32", free32, "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP"},
        {"10 teams of 3 in 32", free32, "ABCDEFGHIJ..ABCDEFGHIJABCDEFGHIJ"},
        {"8 teams of 4 in 32", free32, "AAAABBBBCCCCDDDDEEEEFFFFGGGGHHHH"},
        {"4 teams of 8 in 32", free32, "ABCDABCDABCDABCDABCDABCDABCDABCD"},
        {"four teams of 5 in 32", free32, "AAAAABBBBBCCCCCDDDDD............"},
        {"a team of 17 in 32", free32, "AAAAAAAAAAAAAAAAA..............."},
        {"a team of 20 in 32", free32, "AAAAAAAAAAAAAAAAAAAA....BB..CC.."},
        {"a hand-typed member joins its team", "..A.....", "AA.BB."},
        {"a hand-typed member beside one listed", "A.......", "A......"},
        {"hand-typed teammates share a pair", "AA......", "A.BB.."},
        {"hand-typed names without team crowd one half", "##......", "AABBCC"},
        {"no free pair left to keep a team apart", "####....", "AAAA"},
        {"a quarter gives way, the halves do not", "A...........####", "AAA"},
        {"a partial sheet of 6", "......", "AABBCC"},
        {"a partial sheet of 5", ".....", "AAAA."},
        {"more room than the first that fits, 9 places", "....#.A..", "ABBCBABA"},
        {"more room than the first that fits, 10 places", "...#D.D.B.", "DDCC.CDC"},
        {"a sheet of one place", ".", "AA"},
        {"more participants than free places", "#.......", "AABBCCDDEE"},
        {"a team of 9 into 8 free pairs, partners of 7 hand-typed members",
         "..BC..DE..FG..HI..JK..LM..NO..PQ", "AAAAAAAAABCDEFGH"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Least least = leastMeetings(c.sheet, c.participants);
        SCOPED_TRACE(least.how);
        std::printf("%-64s least meetings by round %-12s (%s)\n", c.what,
                    text(least.meetings).c_str(), least.how);
        for (quint64 seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(seed);
            const FedRandom random(Seed{seed});
            EXPECT_EQ(text(drawnMeetings(c.sheet, c.participants)), text(least.meetings));
        }
    }
}

// Sheets of 2 to 10 places made at random, with hand-typed names with and without teams: the draw
// reaches the model's least meetings on every one.
TEST(TeamDrawTest, RandomSmallSheetsReachTheLeastMeetingsOfTheModel)
{
    std::mt19937 make(2024);
    const QString sheetChars = QStringLiteral("......##ABC");
    const QString participantChars = QStringLiteral("..AABBCCDa");
    int cases = 0;
    while (cases < 300) {
        const int places = 2 + int(make() % 9);
        QString sheet;
        for (int p = 0; p < places; ++p)
            sheet += sheetChars[qsizetype(make() % sheetChars.size())];
        QString participants;
        const int count = int(make() % (places + 2));
        for (int i = 0; i < count; ++i)
            participants += participantChars[qsizetype(make() % participantChars.size())];
        if (!teamsInPlay(sheetOf(sheet), teamsOf(participants)))
            continue;
        ++cases;
        SCOPED_TRACE(QStringLiteral("sheet \"%1\", participants \"%2\"")
                         .arg(sheet, participants)
                         .toStdString());
        const Least least = leastMeetings(sheet, participants);
        for (quint64 seed = 1; seed <= 4; ++seed) {
            const FedRandom random(Seed{seed});
            ASSERT_EQ(text(drawnMeetings(sheet, participants)), text(least.meetings));
        }
    }
}

// Past its work limit the draw shares each section the way best for each team on its own: it
// places everyone into free places and keeps the simple cases apart, if not always at best.
TEST(TeamDrawTest, PastTheWorkLimitEveryoneIsStillPlacedIntoFreePlaces)
{
    const WorkLimit greedy(0);
    const struct {
        QString sheet;
        QString participants;
        bool best; // teams of one size on a free sheet: the greedy way is the best there
    } cases[] = {
        {"........", "AABBCCDD", true},    {"................", "ABCDABCDABCDABCD", true},
        {"..A.....", "AA.BB.", false},     {"##......", "AABBCC", false},
        {"...#D.D.B.", "DDCC.CDC", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sheet.toStdString() + " " + c.participants.toStdString());
        const Least least = leastMeetings(c.sheet, c.participants);
        for (quint64 seed = 1; seed <= 10; ++seed) {
            const FedRandom random(Seed{seed});
            const qint64 before = teamDrawCounts().greedy;
            const std::vector<int> meetings = drawnMeetings(c.sheet, c.participants);
            EXPECT_EQ(teamDrawCounts().greedy, before + 1);
            if (c.best) {
                EXPECT_EQ(text(meetings), text(least.meetings));
            }
        }
    }
}

// The draw counts exactly, within its work limit, on every sheet the program builds: the hardest
// mixes of the benchmark among them.
TEST(TeamDrawTest, SheetsOfUpTo32PlacesAreCountedExactly)
{
    const char *const mixes[][2] = {
        {"................................", "AAAABBBBCCCCDDDDEEEEFFFFGGGGHHHH"},
        {"................................", "ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP"},
        {"................................", "AABBBCCCCDDDDDEEEEEEFFFFFFF....."},
        {"A...B...C...D...E...F...G...H...", "ABCDEFGHABCDEFGHABCDEFGH"},
        {"################................", "AAAAAAAAABBBCCDD"},
        {"..BC..DE..FG..HI..JK..LM..NO..PQ", "AAAAAAAAABCDEFGH"},
        {"................................", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        {"................................", "AAAAAAAAAAAAAAAABBBBBBBBBBBBBBBB"},
    };
    for (const auto &mix : mixes) {
        SCOPED_TRACE(mix[1]);
        const FedRandom random(Seed{7});
        const TeamDrawCounts before = teamDrawCounts();
        drawWithTeams(sheetOf(QString::fromLatin1(mix[0])), teamsOf(QString::fromLatin1(mix[1])));
        const TeamDrawCounts after = teamDrawCounts();
        EXPECT_EQ(after.runs, before.runs + 1);
        EXPECT_EQ(after.greedy, before.greedy);
        EXPECT_EQ(after.approximate, before.approximate);
    }
}

// Every placement of each small case is enumerated by the model; the best ones must all come up
// equally often and nothing else may come up. Two counts: which place holds which team (and
// which participant without one), and for each team the order in which its members take the
// places their team got.
TEST(TeamDrawTest, TheBestPlacementsComeUpEquallyOften)
{
    const struct {
        const char *what;
        QString sheet;
        QString participants;
    } cases[] = {
        {"a team of 5 in 8", "........", "AAAAA"},
        {"a team of 3 in 16", "................", "AAA"},
        {"a team of 6 in 16", "................", "AAAAAA"},
        {"two teams of 3 in 8", "........", "AAABBB"},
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
        // What a placement looks like: the team letter in each place, and each participant
        // without a team by its number.
        auto picture = [&](const std::vector<int> &got) {
            QString sheet = c.sheet;
            for (int i = 0; i < n; ++i)
                sheet[got[i] - 1] =
                    c.participants[i] == '.' ? QChar(ushort('0' + i)) : c.participants[i].toUpper();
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

        // Every picture, by the model's meetings.
        ASSERT_LE(n, int(c.sheet.count('.')));
        std::map<QChar, int> classes = teamClasses(c.sheet, c.participants);
        for (int i = 0; i < n; ++i) {
            if (c.participants[i] == '.') {
                classes[QChar(ushort('0' + i))] = 1;
                --classes[' '];
            }
        }
        std::map<std::vector<int>, std::set<QString>> byMeetings;
        forEachLabelling(c.sheet, classes, [&](const QString &at) {
            QString teamAt = at;
            for (QChar &ch : teamAt)
                ch = ch.isLetter() ? ch.toUpper() : QChar(' ');
            QString shown = at;
            for (QChar &ch : shown)
                ch = ch == ' ' ? QChar('.') : ch;
            byMeetings[meetingsByRound(teamAt)].insert(shown);
        });
        const std::set<QString> &best = byMeetings.begin()->second;
        std::printf("%-48s best meetings by round: %s(%zu of %zu placements)\n", c.what,
                    text(byMeetings.begin()->first).c_str(), best.size(),
                    size_t(std::accumulate(
                        byMeetings.begin(), byMeetings.end(), size_t(0),
                        [](size_t sum, const auto &entry) { return sum + entry.second.size(); })));
        std::map<QString, double> pictures;
        for (const QString &p : best)
            pictures[p] = 1.0 / double(best.size());
        // Within a team any order of its members is as likely as any other.
        std::map<Order, double> teamOrders;
        std::map<QChar, int> sizes;
        for (QChar ch : c.participants) {
            if (ch != '.')
                ++sizes[ch];
        }
        size_t orderCells = 0;
        for (const auto &[team, members] : sizes) {
            std::vector<int> ranks;
            for (int r = 0; r < members; ++r)
                ranks.push_back(r);
            double count = 0;
            std::vector<std::vector<int>> all;
            do {
                all.push_back(ranks);
                ++count;
            } while (std::next_permutation(ranks.begin(), ranks.end()));
            for (const auto &r : all)
                teamOrders[{team, r}] = 1.0 / count;
            orderCells = std::max(orderCells, all.size());
        }

        const int draws = 20 * int(std::max(pictures.size(), orderCells));
        std::map<QString, int> pictureCounts;
        std::map<Order, int> orderCounts;
        const FedRandom random(Seed{12345});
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
            double deviation = 0;
            for (const auto &[cell, share] : expected) {
                const auto it = observed.find(cell);
                const double seen = it == observed.end() ? 0.0 : double(it->second);
                const double wanted = share * draws;
                chiSquare += (seen - wanted) * (seen - wanted) / wanted;
                deviation = std::max(deviation, std::abs(seen - wanted) / wanted);
            }
            for (const auto &[cell, seen] : observed)
                EXPECT_TRUE(expected.count(cell)) << count << ": a placement not among the best";
            const double freedom = std::max(1.0, double(expected.size()) - distributions);
            std::printf("%-48s %-7s %5zu cells %6d draws  max dev %.3f  chi2/df %.3f\n", c.what,
                        count, expected.size(), draws, deviation, chiSquare / freedom);
            // Over five standard deviations above what chance gives; a draw that favours some
            // placements goes far beyond.
            EXPECT_LT(chiSquare, freedom + 5 * std::sqrt(2 * freedom) + 10) << count;
        };
        judge("places", pictures, pictureCounts, 1);
        if (!sizes.empty())
            judge("orders", teamOrders, orderCounts, int(sizes.size()));
    }
}
