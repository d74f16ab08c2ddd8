#pragma once

#include "draw/team_draw.h"

#include <optional>
#include <vector>

// The search under the draw with teams: which free places each team gets so that club-mates meet
// as late as they can, every best way as likely as any other. Places are 0-based here.
namespace lotdraw::draw::solver {

constexpr int kMaxLevels = 32; // a sheet of up to 2^31 places

// A team the search keeps apart.
struct Team {
    std::vector<int> caps;        // fair share of a section at each level, 0 to top
    std::vector<int> fixedPlaces; // its members already on the sheet, 0-based places
    int count = 0;                // its members to place
};

// A team of `count` members to place on a sheet of `places` places, `fixedPlaces` of them there
// already: its fair shares are its members over the sections of each level, rounded up.
Team makeTeam(qint64 places, std::vector<int> fixedPlaces, int count);

// What a team's members cost in one section of a round: the pairs of them that share it, each of
// whom can meet the other in this round or an earlier one. Convex in the members, which the
// search below relies on.
inline int sectionCost(int members)
{
    return members * (members - 1) / 2;
}

// The cost of each round (entry 0, a single place, is always 0), compared from the first round
// up: a later round gives way before an earlier one.
struct Cost {
    int pairs[kMaxLevels] = {};

    friend Cost operator+(const Cost &a, const Cost &b)
    {
        Cost sum;
        for (int i = 0; i < kMaxLevels; ++i)
            sum.pairs[i] = a.pairs[i] + b.pairs[i];
        return sum;
    }
    friend Cost operator*(int times, const Cost &a)
    {
        Cost product;
        for (int i = 0; i < kMaxLevels; ++i)
            product.pairs[i] = times * a.pairs[i];
        return product;
    }
    friend bool operator<(const Cost &a, const Cost &b)
    {
        for (int i = 0; i < kMaxLevels; ++i) {
            if (a.pairs[i] != b.pairs[i])
                return a.pairs[i] < b.pairs[i];
        }
        return false;
    }
    friend bool operator==(const Cost &, const Cost &) = default;
};

// The team of each place (-1 for none), drawn among the best labellings: exactly, or, should
// counting take too long (only ever seen on sheets of hundreds of places with many large teams),
// greedily. `counted` adds the run to teamDrawCounts.
std::vector<int> labelTeams(const std::vector<bool> &freePlaces, const std::vector<Team> &teams,
                            bool counted = true);

// The least cost the teams' members to place add to what their fixed members cost; nothing when
// finding it would take more work than a draw may do.
std::optional<Cost> leastAddedCost(const std::vector<bool> &freePlaces,
                                   const std::vector<Team> &teams);

} // namespace lotdraw::draw::solver
