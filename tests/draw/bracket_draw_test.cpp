// The bracket draw: seeds kept apart, empty places spread, and how often each placement the rules
// allow comes up over many draws.
//
// The rules are judged by a model of the bracket kept here, apart from the draw: the sections of
// round r are the blocks of 2^r places from place 1; seed 1 may stand anywhere, seed 2 only in
// the half without seed 1, seeds 3 and 4 in the quarters that hold no better seed, 5 to 8 in such
// eighths, and so on. The empty places (byes) are spread when no two sections of one round differ
// by more than one in the empty places they hold; the seeds, best first, take an empty partner
// whenever a spread with it and the partners taken before exists.
#include "draw/bracket_draw.h"
#include "random_feed.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace lotdraw::draw;

namespace {

int levels(int places)
{
    int top = 0;
    while ((1 << top) < places)
        ++top;
    return top;
}

// The round whose sections keep a seed of this rank apart from the better ones: the whole sheet
// for seed 1, the halves for 2, the quarters for 3 and 4...
int roundOf(int rank, int top)
{
    if (rank == 1)
        return top;
    return top - int(std::ceil(std::log2(double(rank))));
}

// Whether the seeds (0-based places, best first) stand as their rules allow on a sheet of
// `places` places.
bool seedsApart(const std::vector<int> &at, int places)
{
    const int top = levels(places);
    for (size_t s = 1; s < at.size(); ++s) {
        const int round = roundOf(int(s) + 1, top);
        for (size_t better = 0; better < s; ++better) {
            if ((at[better] >> round) == (at[s] >> round))
                return false;
        }
    }
    return true;
}

// Whether no two sections of a round differ by more than one in the empty places they hold.
bool spread(const std::set<int> &empty, int places)
{
    for (int round = 1; round < levels(places); ++round) {
        std::vector<int> held(size_t(places >> round), 0);
        for (int p : empty)
            ++held[size_t(p >> round)];
        if (*std::max_element(held.begin(), held.end()) -
                *std::min_element(held.begin(), held.end()) >
            1)
            return false;
    }
    return true;
}

// Every way to choose k of these places.
void forEachChoice(const std::vector<int> &from, int k,
                   const std::function<void(const std::set<int> &)> &visit)
{
    std::set<int> chosen;
    std::function<void(size_t)> go = [&](size_t i) {
        if (int(chosen.size()) == k) {
            visit(chosen);
            return;
        }
        if (i == from.size())
            return;
        chosen.insert(from[i]);
        go(i + 1);
        chosen.erase(from[i]);
        go(i + 1);
    };
    go(0);
}

// The empty places the rules allow once the seeds stand at `seeds` (0-based, best first) and
// `taken` places are taken by the others: every spread set of `byes` free places holding the
// partners the seeds get.
std::vector<std::set<int>> allowedByes(int places, const std::vector<int> &seeds,
                                       const std::set<int> &taken, int byes)
{
    std::vector<int> open;
    for (int p = 0; p < places; ++p) {
        if (!taken.count(p) && std::find(seeds.begin(), seeds.end(), p) == seeds.end())
            open.push_back(p);
    }
    std::vector<std::set<int>> all;
    forEachChoice(open, byes, [&](const std::set<int> &e) {
        if (spread(e, places))
            all.push_back(e);
    });
    std::set<int> partners;
    for (int s : seeds) {
        std::set<int> with = partners;
        with.insert(s ^ 1);
        const bool possible = std::any_of(all.begin(), all.end(), [&](const std::set<int> &e) {
            return std::includes(e.begin(), e.end(), with.begin(), with.end());
        });
        if (possible)
            partners = with;
    }
    std::vector<std::set<int>> kept;
    for (const std::set<int> &e : all) {
        if (std::includes(e.begin(), e.end(), partners.begin(), partners.end()))
            kept.push_back(e);
    }
    return kept;
}

std::vector<SheetPlace> freeSheet(int places)
{
    return std::vector<SheetPlace>(size_t(places));
}

// Participants from one character each: a digit 1-9 is that seed without team, a letter a member
// of that team, '.' neither.
std::vector<Entrant> entrantsOf(const std::string &who)
{
    std::vector<Entrant> out;
    for (char c : who) {
        Entrant e;
        if (c >= '1' && c <= '9')
            e.seed = c - '0';
        else if (c != '.')
            e.team = QString(QChar(c));
        out.push_back(e);
    }
    return out;
}

std::vector<int> seedPlaces(const std::vector<Entrant> &entrants, const std::vector<int> &got)
{
    std::map<int, int> bySeed;
    for (size_t i = 0; i < entrants.size(); ++i) {
        if (entrants[i].seed > 0)
            bySeed[entrants[i].seed] = got[i] - 1;
    }
    std::vector<int> at;
    for (const auto &[seed, place] : bySeed)
        at.push_back(place);
    return at;
}

std::set<int> emptyPlaces(int places, const std::vector<int> &got)
{
    std::set<int> empty;
    for (int p = 0; p < places; ++p)
        empty.insert(p);
    for (int g : got)
        empty.erase(g - 1);
    return empty;
}

} // namespace

TEST(BracketDrawTest, SeedsAreInPlayOnlyWhenOneOfThemIsToBePlacedAndCounts)
{
    const struct {
        const char *what;
        int places;
        std::vector<int> occupantSeeds; // of places 1, 2, ... taken
        std::vector<int> seeds;         // of the participants
        bool inPlay;
    } cases[] = {
        {"nobody seeded", 8, {}, {0, 0, 0}, false},
        {"one participant seeded", 8, {}, {0, 2, 0}, true},
        {"only an occupant seeded", 8, {1}, {0, 0}, false},
        // 4 pairs: seeds past the fourth count for nothing.
        {"four better seeds on the sheet", 8, {1, 2, 3, 4}, {5, 0}, false},
        {"a seed past those the free places take", 4, {}, {0, 0, 0, 0, 1}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SheetPlace> places = freeSheet(c.places);
        for (size_t i = 0; i < c.occupantSeeds.size(); ++i)
            places[i] = {false, QString(), c.occupantSeeds[i]};
        std::vector<Entrant> entrants;
        for (int s : c.seeds)
            entrants.push_back({QString(), s});
        EXPECT_EQ(seedsInPlay(places, entrants), c.inPlay);
    }
}

TEST(BracketDrawTest, SeedsStandApartInEveryDraw)
{
    const struct {
        const char *what;
        int places;
        std::string who;
    } cases[] = {
        {"seeds 1-4 among 12 in 16", 16, "1234........"},
        {"seeds 1-8 among 32 in 32, in teams", 32, "12345678AAAABBBBCCCCDDDDEEEEFFFF"},
        {"seeds 1-4 in 8, seeds given out of order", 8, "4.3.2.1."},
        {"seeds with gaps rank in order", 16, "9.7.5.3......."},
        {"a partial sheet of 12", 12, "123........."},
        // 4 pairs: seeds 5 and 6 have no section left and are placed as the others.
        {"seeds 1-6 in 8", 8, "123456.."},
    };
    const FedRandom random(Seed{24});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Entrant> entrants = entrantsOf(c.who);
        for (int d = 0; d < 300; ++d) {
            const std::vector<int> got = drawBracket(freeSheet(c.places), entrants);
            std::set<int> distinct(got.begin(), got.end());
            ASSERT_EQ(distinct.size(), got.size());
            ASSERT_TRUE(*distinct.begin() >= 1 && *distinct.rbegin() <= c.places);
            std::vector<int> seeds = seedPlaces(entrants, got);
            seeds.resize(std::min(seeds.size(), size_t(c.places + 1) / 2));
            ASSERT_TRUE(seedsApart(seeds, c.places));
        }
    }
}

TEST(BracketDrawTest, ASeedCountsForItsTeam)
{
    // Seed 1 of team A and one more A among 4 others in 8 places: they never meet in the first
    // two rounds, which only counting the seed as a member of A can ensure.
    std::vector<Entrant> entrants = entrantsOf("1A......");
    entrants[0].team = QStringLiteral("A");
    const FedRandom random(Seed{8});
    for (int d = 0; d < 300; ++d) {
        const std::vector<int> got = drawBracket(freeSheet(8), entrants);
        ASSERT_NE((got[0] - 1) >> 2, (got[1] - 1) >> 2) << got[0] << " " << got[1];
    }
}

TEST(BracketDrawTest, ASeedTypedOnTheSheetKeepsTheOthersAway)
{
    // Seed 1 typed at place 3: seed 2 goes into the other half, seeds 3 and 4 into the quarters
    // (here pairs) that hold neither.
    std::vector<SheetPlace> places = freeSheet(8);
    places[2] = {false, QString(), 1};
    const std::vector<Entrant> entrants = entrantsOf("234");
    const FedRandom random(Seed{3});
    for (int d = 0; d < 300; ++d) {
        const std::vector<int> got = drawBracket(places, entrants);
        ASSERT_TRUE(seedsApart({2, got[0] - 1, got[1] - 1, got[2] - 1}, 8));
    }
}

TEST(BracketDrawTest, EmptyPlacesAreSpreadAndGoToTheSeedsFirst)
{
    const struct {
        const char *what;
        int places;
        std::string who;
    } cases[] = {
        {"seed 1 and 4 others in 8", 8, "1...."},
        {"a team of 3 and 2 others in 8", 8, "AAA.."},
        {"seeds 1-4 and 1 other in 8", 8, "1234."},
        {"two teams of 2 and seed 1 in 8", 8, "1AABB"},
        {"seeds 1-4 among 12 in 16", 16, "1234........"},
        {"9 in 16 with teams", 16, "AAAABBB.."},
        {"seeds 1-6 among 10 in 16", 16, "123456...."},
        {"3 in 8: more empty places than pairs", 8, "1AA"},
        {"12 in 16 with 4 seeds and teams", 16, "1234AAABBB.."},
    };
    const FedRandom random(Seed{77});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Entrant> entrants = entrantsOf(c.who);
        const int byes = c.places - int(entrants.size());
        for (int d = 0; d < 200; ++d) {
            const std::vector<int> got = drawBracket(freeSheet(c.places), entrants);
            const std::set<int> empty = emptyPlaces(c.places, got);
            ASSERT_EQ(int(empty.size()), byes);
            const std::vector<int> seeds = seedPlaces(entrants, got);
            const std::vector<std::set<int>> allowed = allowedByes(c.places, seeds, {}, byes);
            ASSERT_TRUE(std::find(allowed.begin(), allowed.end(), empty) != allowed.end())
                << "empty places not spread as the rules allow";
        }
    }
}

TEST(BracketDrawTest, SeedOneMeetsTheEmptyPlaceInFiveOfEight)
{
    const std::vector<Entrant> entrants = entrantsOf("1AA..");
    const FedRandom random(Seed{1});
    for (int d = 0; d < 200; ++d) {
        const std::vector<int> got = drawBracket(freeSheet(8), entrants);
        const std::set<int> empty = emptyPlaces(8, got);
        ASSERT_TRUE(empty.count((got[0] - 1) ^ 1));
        for (int pair = 0; pair < 4; ++pair)
            ASSERT_LT(int(empty.count(2 * pair) + empty.count(2 * pair + 1)), 2);
    }
}

// The seeds' places and the empty places, drawn many times, against every placement the model
// allows, each of which must come up equally often.
TEST(BracketDrawTest, SeedsAndEmptyPlacesComeUpEquallyOftenAmongThoseTheRulesAllow)
{
    const struct {
        const char *what;
        int places;
        std::string who;
    } cases[] = {
        {"seeds 1-4 in 8", 8, "1234...."},
        {"seed 1 and 4 others in 8", 8, "1...."},
        {"seeds 1, 2 and 3 others in 8", 8, "12..."},
        {"a team of 3 and 2 others in 8", 8, "AAA.."},
        {"seed 1 and 2 others in 8: more empty places than pairs", 8, "1.."},
        {"seed 1 and 13 others in 16", 16, "1............."},
        {"a team of 5 and 8 others in 16", 16, "AAAAA........"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Entrant> entrants = entrantsOf(c.who);
        const int seeds = int(std::count_if(entrants.begin(), entrants.end(),
                                            [](const Entrant &e) { return e.seed > 0; }));
        const int byes = c.places - int(entrants.size());
        // Every (seed places, empty places) the model allows, each as likely: the seeds'
        // placements, then the empty places each allows.
        std::map<std::pair<std::vector<int>, std::set<int>>, double> expected;
        std::vector<std::vector<int>> seedings;
        std::vector<int> at;
        std::function<void()> seat = [&] {
            if (int(at.size()) == seeds) {
                seedings.push_back(at);
                return;
            }
            for (int p = 0; p < c.places; ++p) {
                at.push_back(p);
                if (std::count(at.begin(), at.end(), p) == 1 && seedsApart(at, c.places))
                    seat();
                at.pop_back();
            }
        };
        seat();
        for (const std::vector<int> &s : seedings) {
            const std::vector<std::set<int>> allowed = allowedByes(c.places, s, {}, byes);
            for (const std::set<int> &e : allowed)
                expected[{s, e}] = 1.0 / double(seedings.size()) / double(allowed.size());
        }

        const int draws = 40 * int(expected.size());
        std::map<std::pair<std::vector<int>, std::set<int>>, int> seen;
        const FedRandom random(Seed{2024});
        for (int d = 0; d < draws; ++d) {
            const std::vector<int> got = drawBracket(freeSheet(c.places), entrants);
            ++seen[{seedPlaces(entrants, got), emptyPlaces(c.places, got)}];
        }
        double chiSquare = 0;
        for (const auto &[cell, share] : expected) {
            const auto it = seen.find(cell);
            const double observed = it == seen.end() ? 0.0 : double(it->second);
            const double wanted = share * draws;
            chiSquare += (observed - wanted) * (observed - wanted) / wanted;
        }
        for (const auto &[cell, count] : seen)
            EXPECT_TRUE(expected.count(cell)) << "a placement the rules do not allow";
        const double freedom = std::max(1.0, double(expected.size()) - 1);
        std::printf("%-44s %5zu cells %6d draws  chi2/df %.3f\n", c.what, expected.size(), draws,
                    chiSquare / freedom);
        // Over five standard deviations above what chance gives.
        EXPECT_LT(chiSquare, freedom + 5 * std::sqrt(2 * freedom) + 10);
    }
}
