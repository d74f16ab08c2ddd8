#include "draw/team_solver.h"

#include "draw/sampling.h"

#include <algorithm>
#include <array>
#include <limits>
#include <queue>
#include <tuple>
#include <unordered_map>

// How the draw with teams works. Only teams with two or more members are constrained; everyone
// else is placed last, uniformly into what the teams leave free. The teams' part is a labelling:
// which free places each team gets. Every labelling stands for the same number of placements of
// the individual participants, so a uniform labelling followed by uniform shuffles within each team
// is a uniform placement.
//
// Labellings are counted exactly by recursion over the bracket. A section's state is how many
// members each team still puts into it; teams that look alike inside the section (the same fair
// shares, the same hand-typed places there, the same count) are interchangeable, so the state
// keeps only how many teams of each kind there are, and the same state in sections laid out alike
// is counted once. Sampling then walks down from the whole sheet and shares each section's members
// between its halves with probability proportional to the number of best labellings that follow.
//
// Two things keep the count small. No section may get more than a team's fair share plus a slack
// (hand-typed members above it stay, but the slack is all the company they get); the slack starts
// at 0 and grows only while a wider one could matter. And each way to share a section is first
// judged by what every team could reach on its own there, which is never better than what the
// teams reach together: a way that cannot match the best found so far is not followed.
//
// A section costs, in its round, the pairs of club-mates it holds; rounds are compared from the
// first. Finding the best placement is then a min-cost flow with convex costs (each team its own
// copy of the bracket, the places shared), each member a unit of flow; so two best placements are
// joined by best placements each moving one member. When no best placement within the slack
// reaches its limit where the section has room for more, none can lie beyond it. Another section
// size or cost per round (seeds kept apart, byes) fits the same scheme as long as each round's
// cost stays convex in the members of a section.
namespace lotdraw::draw::solver {

using sampling::Count;
using sampling::pickWeighted;
using sampling::shuffle;

namespace {

// What a team looks like inside one section: the level, its fair shares up to there and its
// hand-typed members there. Teams that look alike are interchangeable in that section.
struct Profile {
    int level = 0;
    int cap = 0;   // fair share at this level
    int fixed = 0; // hand-typed members in the section
    int left = -1; // the same team in each half
    int right = -1;
};

// Some interchangeable teams, each putting `count` members into a section.
struct Group {
    int profile = 0;
    int count = 0;
    int teams = 0;
    auto operator<=>(const Group &) const = default;
};
using State = std::vector<Group>; // sorted, one group per profile and count

// Sorts a state and merges its groups of the same profile and count.
void normalise(State &state)
{
    std::sort(state.begin(), state.end());
    size_t kept = 0;
    for (size_t i = 0; i < state.size(); ++i) {
        if (kept > 0 && state[kept - 1].profile == state[i].profile &&
            state[kept - 1].count == state[i].count)
            state[kept - 1].teams += state[i].teams;
        else
            state[kept++] = state[i];
    }
    state.resize(kept);
}

// The part of a section's cost that the draw adds to `fixed` hand-typed members there: the rest
// is the same for every placement.
int addedCost(int fixed, int added)
{
    return sectionCost(fixed + added) - sectionCost(fixed);
}

// Above every real cost, whose entry 0 is always 0.
constexpr Cost kUnbounded{{1}};

struct Outcome {
    bool feasible = false;
    bool touches = false; // some best labelling has a count at the slack's limit
    Cost cost{};          // the least cost in the section and below
    Cost below{};         // the part of it in the halves
    Count ways;           // labellings with that cost
};

// The least cost one team could have in a section if the others took no room there.
struct Bound {
    bool feasible = false;
    Cost cost{};
};

struct BoundKey {
    int shape;
    int profile;
    int count;
    bool operator==(const BoundKey &) const = default;
};

struct BoundKeyHash {
    size_t operator()(const BoundKey &key) const
    {
        return size_t((quint64(quint32(key.shape)) * 1000003u + quint32(key.profile)) * 1000003u +
                      quint32(key.count));
    }
};

struct KeyHash {
    size_t operator()(const std::vector<int> &key) const
    {
        quint64 h = 14695981039346656037ull;
        for (int v : key) {
            h ^= quint64(quint32(v));
            h *= 1099511628211ull;
        }
        return size_t(h);
    }
};

// A count a group's teams may put into the left half, and the least cost a team could have in
// the two halves that way.
struct Box {
    int toLeft = 0;
    Cost bound{};
};

// Working space for one level of the recursion, kept to spare allocations.
struct Scratch {
    std::vector<size_t> firstBox; // each group's boxes begin here; one more at the end
    std::vector<Box> boxes;       // best bound first within a group
    std::vector<int> fill;        // teams in each box
    std::vector<Cost> rest;       // the least bound of the groups from each one on
    State left;
    State right;
    Count ways; // the choices of teams that give the split
    Cost bound; // what the teams could reach in the halves each on its own
    // Sampling: the state, its teams group by group, and the splits it may take.
    State state;
    std::vector<int> teams;
    std::vector<int> candidateFills;
    std::vector<Count> candidateWeights;
};

// Thrown when the exact draw of all teams together has done more work than a draw should.
struct TooMuchWork {};

class TeamDraw {
public:
    // `workLimit` counts the ways of sharing a section that the draw may look at.
    TeamDraw(const std::vector<bool> &freePlaces, std::vector<Team> teams, qint64 workLimit);

    // The team of each place (-1 for none). Throws TooMuchWork past the work limit.
    std::vector<int> labelPlaces();
    // The least cost of the teams together, leaving the counts for labelPlaces.
    Cost leastCost();
    // Whether labelPlaces counted the best placements exactly, so that each had the same chance.
    bool countedExactly() const { return m_exactCount; }
    // The same without counting: each section shared between its halves the way that would be
    // best if every team had them to itself, at random among the ways that tie.
    std::vector<int> labelGreedily();

private:
    struct Member {
        int team;
        int profile;
        int count;
    };

    qint64 first(int level, qint64 index) const { return index << level; }
    qint64 size(int level, qint64 index) const
    {
        return std::clamp<qint64>(m_places - first(level, index), 0, qint64(1) << level);
    }
    qint64 freeIn(int level, qint64 index) const
    {
        const qint64 begin = std::min(first(level, index), m_places);
        return m_freeBefore[size_t(begin + size(level, index))] - m_freeBefore[size_t(begin)];
    }
    int profile(int level, const std::vector<int> &caps, const std::vector<int> &fixed);
    Cost independentBound() const;
    const Count &binomial(int n, int k);
    // The most members a team may put into a section: its fair share plus the slack, and no more
    // than the section's free places.
    qint64 limit(int profileId) const;
    qint64 room(int profileId, qint64 freePlaces) const;
    Cost nodeCost(int level, const State &state) const;
    bool atLimit(int level, qint64 index, const State &state) const;

    const Bound &bound(int level, qint64 index, int profileId, int count);
    const Outcome &solve(int level, qint64 index, const State &state);
    // Calls visit(scratch) for every way to share the state between the halves within the
    // limits, with the split in scratch.left, scratch.right, scratch.ways and scratch.fill,
    // leaving out those whose cost in the halves is sure to be above `worst`, which the
    // visitor may lower as it goes.
    template <class Visit>
    void forEachSplit(int level, qint64 index, const State &state, Cost &worst, Visit visit);
    void place(int level, qint64 index, std::vector<Member> members);

    qint64 m_places = 0;
    int m_top = 0; // the level of the whole sheet
    qint64 m_slack = 0;
    qint64 m_work = 0;
    qint64 m_workLimit = 0;
    bool m_greedy = false;
    bool m_exactCount = true;
    std::vector<qint64> m_freeBefore;
    std::vector<Team> m_teams;
    std::vector<int> m_rootProfiles;
    std::vector<Profile> m_profiles;
    std::unordered_map<std::vector<int>, int, KeyHash> m_profileIds;
    std::vector<std::vector<int>> m_shapes; // by level and index: sections laid out alike share one
    std::vector<std::vector<Count>> m_pascal;
    std::vector<Scratch> m_scratch;
    std::vector<int> m_key;
    std::unordered_map<std::vector<int>, Outcome, KeyHash> m_memo;
    std::unordered_map<BoundKey, Bound, BoundKeyHash> m_bounds;
    std::vector<int> m_labels;
};

TeamDraw::TeamDraw(const std::vector<bool> &freePlaces, std::vector<Team> teams, qint64 workLimit)
    : m_places(qint64(freePlaces.size())), m_workLimit(workLimit), m_teams(std::move(teams))
{
    while ((qint64(1) << m_top) < m_places)
        ++m_top;
    m_freeBefore.assign(freePlaces.size() + 1, 0);
    for (size_t p = 0; p < freePlaces.size(); ++p)
        m_freeBefore[p + 1] = m_freeBefore[p] + (freePlaces[p] ? 1 : 0);

    // A section's layout is its size and which places are free, told apart bottom-up. Each level
    // keeps one section past the sheet's end: the empty half of the last partial section.
    std::vector<std::array<qint64, 4>> layouts; // few: a linear search finds them
    m_shapes.resize(size_t(m_top + 1));
    for (int level = 0; level <= m_top; ++level) {
        const qint64 sections = ((m_places - 1) >> level) + 1;
        for (qint64 j = 0; j <= sections; ++j) {
            std::array<qint64, 4> layout{level, size(level, j), -1, -1};
            if (level == 0)
                layout[2] = freeIn(0, j);
            else if (j < sections)
                layout = {level, size(level, j), m_shapes[size_t(level - 1)][size_t(2 * j)],
                          m_shapes[size_t(level - 1)][size_t(2 * j + 1)]};
            const auto known = std::find(layouts.begin(), layouts.end(), layout);
            m_shapes[size_t(level)].push_back(int(known - layouts.begin()));
            if (known == layouts.end())
                layouts.push_back(layout);
        }
    }
    m_scratch.resize(size_t(m_top + 1));
    for (const Team &team : m_teams)
        m_rootProfiles.push_back(profile(m_top, team.caps, team.fixedPlaces));
}

int TeamDraw::profile(int level, const std::vector<int> &caps, const std::vector<int> &fixed)
{
    std::vector<int> key{level};
    key.insert(key.end(), caps.begin() + 1, caps.begin() + level + 1);
    key.push_back(-1);
    key.insert(key.end(), fixed.begin(), fixed.end());
    const auto known = m_profileIds.find(key);
    if (known != m_profileIds.end())
        return known->second;
    Profile made;
    made.level = level;
    made.cap = caps[size_t(level)];
    made.fixed = int(fixed.size());
    if (level > 0) {
        const int half = 1 << (level - 1);
        std::vector<int> left;
        std::vector<int> right;
        for (int p : fixed) {
            if (p < half)
                left.push_back(p);
            else
                right.push_back(p - half);
        }
        made.left = profile(level - 1, caps, left);
        made.right = profile(level - 1, caps, right);
    }
    const int id = int(m_profiles.size());
    m_profiles.push_back(made);
    m_profileIds.emplace(std::move(key), id);
    return id;
}

const Count &TeamDraw::binomial(int n, int k)
{
    while (int(m_pascal.size()) <= n) {
        const size_t row = m_pascal.size();
        std::vector<Count> next(row + 1, Count(1));
        for (size_t i = 1; i < row; ++i)
            next[i] = m_pascal[row - 1][i - 1] + m_pascal[row - 1][i];
        m_pascal.push_back(std::move(next));
    }
    return m_pascal[size_t(n)][size_t(k)];
}

// The least cost of the teams if each had the sheet to itself, with no section too small for it:
// at each round its members go, one after another, to the section that holds fewest of them.
// The teams together never do better; where they do as well, every best placement keeps within
// the fair shares (a section that gets a member holds at most one more than the fullest
// section's least, and so no more than ceil(k / S)), so no slack can add a best placement.
Cost TeamDraw::independentBound() const
{
    Cost bound{};
    for (const Team &team : m_teams) {
        for (int level = 1; level <= m_top; ++level) {
            const qint64 sections = ((m_places - 1) >> level) + 1;
            std::vector<int> held(size_t(sections), 0);
            for (int p : team.fixedPlaces)
                ++held[size_t(p >> level)];
            std::priority_queue<int, std::vector<int>, std::greater<>> fewest(held.begin(),
                                                                              held.end());
            for (int n = 0; n < team.count; ++n) {
                const int m = fewest.top();
                fewest.pop();
                bound.pairs[level] += m; // the pairs the new member makes
                fewest.push(m + 1);
            }
        }
    }
    return bound;
}

qint64 TeamDraw::limit(int profileId) const
{
    const Profile &p = m_profiles[size_t(profileId)];
    return std::max(p.cap, p.fixed) - p.fixed + m_slack;
}

qint64 TeamDraw::room(int profileId, qint64 freePlaces) const
{
    if (m_profiles[size_t(profileId)].level == 0)
        return freePlaces;
    return std::min(freePlaces, limit(profileId));
}

Cost TeamDraw::nodeCost(int level, const State &state) const
{
    Cost cost{};
    for (const Group &g : state) {
        const Profile &p = m_profiles[size_t(g.profile)];
        cost.pairs[level] += g.teams * addedCost(p.fixed, g.count);
    }
    return cost;
}

bool TeamDraw::atLimit(int level, qint64 index, const State &state) const
{
    if (level == 0 || level == m_top)
        return false; // bounded by free places only, or not at all
    return std::any_of(state.begin(), state.end(), [&](const Group &g) {
        return g.count == limit(g.profile) && limit(g.profile) < freeIn(level, index);
    });
}

const Bound &TeamDraw::bound(int level, qint64 index, int profileId, int count)
{
    const BoundKey key{m_shapes[size_t(level)][size_t(index)], profileId, count};
    const auto known = m_bounds.find(key);
    if (known != m_bounds.end())
        return known->second;
    Bound result;
    if (count == 0 || level == 0) {
        result.feasible = count <= freeIn(level, index);
    } else {
        const Profile &p = m_profiles[size_t(profileId)];
        const qint64 freeLeft = freeIn(level - 1, 2 * index);
        const qint64 freeRight = freeIn(level - 1, 2 * index + 1);
        const int low = int(std::max<qint64>(0, count - room(p.right, freeRight)));
        const int high = int(std::min<qint64>(count, room(p.left, freeLeft)));
        for (int toLeft = low; toLeft <= high; ++toLeft) {
            const Bound &left = bound(level - 1, 2 * index, p.left, toLeft);
            const Bound &right = bound(level - 1, 2 * index + 1, p.right, count - toLeft);
            if (!left.feasible || !right.feasible)
                continue;
            const Cost cost = left.cost + right.cost;
            if (!result.feasible || cost < result.cost)
                result.cost = cost;
            result.feasible = true;
        }
        result.cost.pairs[level] += addedCost(p.fixed, count);
    }
    return m_bounds.emplace(key, result).first->second;
}

template <class Visit>
void TeamDraw::forEachSplit(int level, qint64 index, const State &state, Cost &worst, Visit visit)
{
    Scratch &s = m_scratch[size_t(level)];
    const qint64 freeLeft = freeIn(level - 1, 2 * index);
    const qint64 freeRight = freeIn(level - 1, 2 * index + 1);

    // The counts each group's teams may put into the left half, best bound first.
    s.firstBox.clear();
    s.boxes.clear();
    for (const Group &g : state) {
        const Profile &p = m_profiles[size_t(g.profile)];
        const size_t begin = s.boxes.size();
        s.firstBox.push_back(begin);
        const int low = int(std::max<qint64>(0, g.count - room(p.right, freeRight)));
        const int high = int(std::min<qint64>(g.count, room(p.left, freeLeft)));
        for (int toLeft = low; toLeft <= high; ++toLeft) {
            const Bound &left = bound(level - 1, 2 * index, p.left, toLeft);
            const Bound &right = bound(level - 1, 2 * index + 1, p.right, g.count - toLeft);
            if (left.feasible && right.feasible)
                s.boxes.push_back({toLeft, left.cost + right.cost});
        }
        if (s.boxes.size() == begin)
            return;
        std::stable_sort(s.boxes.begin() + qsizetype(begin), s.boxes.end(),
                         [](const Box &a, const Box &b) { return a.bound < b.bound; });
    }
    s.firstBox.push_back(s.boxes.size());
    s.rest.assign(state.size() + 1, Cost{});
    for (size_t g = state.size(); g-- > 0;)
        s.rest[g] = s.rest[g + 1] + state[g].teams * s.boxes[s.firstBox[g]].bound;
    s.fill.assign(s.boxes.size(), 0);

    auto offer = [&](const Count &ways, const Cost &bound) {
        s.left.clear();
        s.right.clear();
        for (size_t g = 0; g < state.size(); ++g) {
            const Profile &p = m_profiles[size_t(state[g].profile)];
            for (size_t box = s.firstBox[g]; box < s.firstBox[g + 1]; ++box) {
                const int teams = s.fill[box];
                const int toLeft = s.boxes[box].toLeft;
                if (teams > 0 && toLeft > 0)
                    s.left.push_back({p.left, toLeft, teams});
                if (teams > 0 && state[g].count > toLeft)
                    s.right.push_back({p.right, state[g].count - toLeft, teams});
            }
        }
        normalise(s.left);
        normalise(s.right);
        s.ways = ways;
        s.bound = bound;
        visit(s);
    };
    // Where no team could do better than no cost, there is nothing to cut off.
    const bool judged = std::any_of(s.boxes.begin(), s.boxes.end(),
                                    [](const Box &box) { return !(box.bound == Cost{}); });
    // Teams into boxes, group by group and box by box, as many into the better boxes as fit.
    auto fill = [&](auto &&self, size_t g, size_t box, int teams, qint64 left, qint64 right,
                    const Cost &sofar, const Count &ways) -> void {
        const bool last = box + 1 == s.firstBox[g + 1];
        for (int n = teams; n >= (last ? teams : 0); --n) {
            if (++m_work > m_workLimit)
                throw TooMuchWork();
            const int others = teams - n;
            Cost atLeast = sofar;
            if (judged) {
                atLeast = sofar + n * s.boxes[box].bound;
                // Teams not put here go into boxes no better than the next: fewer here, no better.
                const Cost floor = atLeast + s.rest[g + 1] +
                                   (others > 0 ? others * s.boxes[box + 1].bound : Cost{});
                if (worst < floor)
                    break;
            }
            const qint64 toLeft = left + qint64(n) * s.boxes[box].toLeft;
            const qint64 toRight = right + qint64(n) * (state[g].count - s.boxes[box].toLeft);
            if (toLeft > freeLeft || toRight > freeRight)
                continue;
            s.fill[box] = n;
            const Count chosen = ways * binomial(teams, n);
            if (others > 0)
                self(self, g, box + 1, others, toLeft, toRight, atLeast, chosen);
            else if (g + 1 < state.size())
                self(self, g + 1, s.firstBox[g + 1], state[g + 1].teams, toLeft, toRight, atLeast,
                     chosen);
            else
                offer(chosen, atLeast);
        }
        s.fill[box] = 0;
    };
    fill(fill, 0, 0, state.front().teams, 0, 0, Cost{}, Count(1));
}

const Outcome &TeamDraw::solve(int level, qint64 index, const State &state)
{
    static const Outcome nobody{true, false, {}, {}, Count(1)};
    if (state.empty())
        return nobody;
    m_key.clear();
    m_key.push_back(m_shapes[size_t(level)][size_t(index)]);
    for (const Group &g : state) {
        m_key.push_back(g.profile);
        m_key.push_back(g.count);
        m_key.push_back(g.teams);
    }
    const auto known = m_memo.find(m_key);
    if (known != m_memo.end())
        return known->second;

    std::vector<int> key = m_key;
    Outcome outcome;
    if (level == 0) {
        qint64 members = 0;
        for (const Group &g : state)
            members += qint64(g.count) * g.teams;
        outcome.feasible = members <= freeIn(0, index);
        outcome.ways = Count(1);
    } else {
        Cost worst = kUnbounded;
        forEachSplit(level, index, state, worst, [&](const Scratch &split) {
            const Outcome &left = solve(level - 1, 2 * index, split.left);
            if (!left.feasible)
                return;
            const Outcome &right = solve(level - 1, 2 * index + 1, split.right);
            if (!right.feasible)
                return;
            const Cost below = left.cost + right.cost;
            const Count ways = split.ways * left.ways * right.ways;
            const bool touches = left.touches || right.touches;
            if (!outcome.feasible || below < outcome.below) {
                outcome.feasible = true;
                outcome.below = below;
                outcome.ways = ways;
                outcome.touches = touches;
                worst = below;
            } else if (below == outcome.below) {
                outcome.ways = outcome.ways + ways;
                outcome.touches = outcome.touches || touches;
            }
        });
        if (outcome.feasible) {
            outcome.cost = outcome.below + nodeCost(level, state);
            outcome.touches = outcome.touches || atLimit(level, index, state);
        }
    }
    return m_memo.emplace(std::move(key), outcome).first->second;
}

void TeamDraw::place(int level, qint64 index, std::vector<Member> members)
{
    if (members.empty())
        return;
    if (level == 0) {
        m_labels[size_t(first(0, index))] = members.front().team;
        return;
    }
    Scratch &s = m_scratch[size_t(level)];
    std::sort(members.begin(), members.end(), [](const Member &a, const Member &b) {
        return std::tie(a.profile, a.count, a.team) < std::tie(b.profile, b.count, b.team);
    });
    s.state.clear();
    s.teams.clear();
    for (const Member &m : members) {
        if (s.state.empty() || s.state.back().profile != m.profile ||
            s.state.back().count != m.count)
            s.state.push_back({m.profile, m.count, 0});
        ++s.state.back().teams;
        s.teams.push_back(m.team);
    }

    // The splits that lead to the best placements, weighted by how many follow each.
    s.candidateFills.clear();
    s.candidateWeights.clear();
    if (m_greedy) {
        Cost best = kUnbounded;
        forEachSplit(level, index, s.state, best, [&](const Scratch &split) {
            if (split.bound < best) {
                s.candidateFills.clear();
                s.candidateWeights.clear();
                best = split.bound;
            }
            s.candidateFills.insert(s.candidateFills.end(), split.fill.begin(), split.fill.end());
            s.candidateWeights.push_back(split.ways);
        });
    } else {
        Cost best = solve(level, index, s.state).below;
        forEachSplit(level, index, s.state, best, [&](const Scratch &split) {
            const Outcome &left = solve(level - 1, 2 * index, split.left);
            const Outcome &right = solve(level - 1, 2 * index + 1, split.right);
            if (!left.feasible || !right.feasible || left.cost + right.cost != best)
                return;
            s.candidateFills.insert(s.candidateFills.end(), split.fill.begin(), split.fill.end());
            s.candidateWeights.push_back(split.ways * left.ways * right.ways);
        });
    }
    const size_t chosen = pickWeighted(s.candidateWeights);
    const int *fill = s.candidateFills.data() + chosen * s.boxes.size();

    // Which teams of a group go into which box is uniform: a shuffle, then the boxes in order.
    std::vector<Member> left;
    std::vector<Member> right;
    auto team = s.teams.begin();
    for (size_t g = 0; g < s.state.size(); ++g) {
        const Group &group = s.state[g];
        const Profile &p = m_profiles[size_t(group.profile)];
        std::vector<int> teams(team, team + group.teams);
        team += group.teams;
        shuffle(teams);
        auto next = teams.begin();
        for (size_t box = s.firstBox[g]; box < s.firstBox[g + 1]; ++box) {
            const int toLeft = s.boxes[box].toLeft;
            for (int n = 0; n < fill[box]; ++n, ++next) {
                if (toLeft > 0)
                    left.push_back({*next, p.left, toLeft});
                if (group.count > toLeft)
                    right.push_back({*next, p.right, group.count - toLeft});
            }
        }
    }
    place(level - 1, 2 * index, std::move(left));
    place(level - 1, 2 * index + 1, std::move(right));
}

std::vector<int> TeamDraw::labelGreedily()
{
    m_labels.assign(size_t(m_places), -1);
    m_greedy = true;
    m_slack = m_places; // only the free places limit, so every share fits
    m_bounds.clear();
    std::vector<Member> members;
    for (size_t t = 0; t < m_teams.size(); ++t)
        members.push_back({int(t), m_rootProfiles[t], m_teams[t].count});
    place(m_top, 0, std::move(members));
    return m_labels;
}

Cost TeamDraw::leastCost()
{
    State root;
    for (size_t t = 0; t < m_teams.size(); ++t)
        root.push_back({m_rootProfiles[t], m_teams[t].count, 1});
    normalise(root);
    // The slack grows until the best placements within it are the best of all: one that does
    // as well as the teams on their own cannot be bettered and lies within every slack, and when
    // no best placement reaches the limit anywhere a section has room for more, no placement
    // beyond the limit is as good. Past the number of places nothing limits but the free
    // places, so the loop ends.
    const Cost alone = independentBound();
    for (m_slack = 0;; m_slack = m_slack == 0 ? 1 : 2 * m_slack) {
        m_memo.clear();
        m_bounds.clear();
        const Outcome &whole = solve(m_top, 0, root);
        if (whole.feasible && (whole.cost == alone || !whole.touches)) {
            m_exactCount = whole.ways.exact();
            return whole.cost;
        }
    }
}

std::vector<int> TeamDraw::labelPlaces()
{
    leastCost();
    m_labels.assign(size_t(m_places), -1);
    std::vector<Member> members;
    for (size_t t = 0; t < m_teams.size(); ++t)
        members.push_back({int(t), m_rootProfiles[t], m_teams[t].count});
    place(m_top, 0, std::move(members));
    return m_labels;
}

// Far above what any sheet of 32 places needs (a few thousand at most), and a few tens of
// milliseconds of work.
constexpr qint64 kWorkLimit = 300000;
qint64 g_workLimit = kWorkLimit;

TeamDrawCounts g_counts;

// The team of each place (-1 for none): the exact draw, or, should counting take too long (only
// ever seen on sheets of hundreds of places with many large teams), the greedy one.
std::vector<int> labelTeamsOrGreedily(const std::vector<bool> &freePlaces,
                                      const std::vector<Team> &teams, bool counted)
{
    g_counts.runs += counted ? 1 : 0;
    if (teams.empty())
        return std::vector<int>(freePlaces.size(), -1);
    try {
        TeamDraw exact(freePlaces, teams, g_workLimit);
        std::vector<int> labels = exact.labelPlaces();
        g_counts.approximate += exact.countedExactly() ? 0 : 1;
        return labels;
    } catch (const TooMuchWork &) {
        ++g_counts.greedy;
        return TeamDraw(freePlaces, teams, std::numeric_limits<qint64>::max()).labelGreedily();
    }
}

} // namespace

Team makeTeam(qint64 places, std::vector<int> fixedPlaces, int count)
{
    int top = 0;
    while ((qint64(1) << top) < places)
        ++top;
    const qint64 members = qint64(fixedPlaces.size()) + count;
    Team team;
    for (int level = 0; level <= top; ++level) {
        const qint64 sections = (places + (qint64(1) << level) - 1) >> level;
        team.caps.push_back(int((members + sections - 1) / sections));
    }
    team.fixedPlaces = std::move(fixedPlaces);
    team.count = count;
    return team;
}

std::vector<int> labelTeams(const std::vector<bool> &freePlaces, const std::vector<Team> &teams,
                            bool counted)
{
    return labelTeamsOrGreedily(freePlaces, teams, counted);
}

std::optional<Cost> leastAddedCost(const std::vector<bool> &freePlaces,
                                   const std::vector<Team> &teams)
{
    if (teams.empty())
        return Cost{};
    try {
        TeamDraw exact(freePlaces, teams, g_workLimit);
        return exact.leastCost();
    } catch (const TooMuchWork &) {
        return std::nullopt;
    }
}

} // namespace lotdraw::draw::solver

namespace lotdraw::draw {

TeamDrawCounts teamDrawCounts()
{
    return solver::g_counts;
}

void setTeamDrawWorkLimitForTesting(qint64 limit)
{
    solver::g_workLimit = limit < 0 ? solver::kWorkLimit : limit;
}

} // namespace lotdraw::draw
