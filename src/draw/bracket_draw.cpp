#include "draw/bracket_draw.h"

#include "draw/random.h"
#include "draw/team_solver.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>

namespace lotdraw::draw {

namespace {

int topLevel(qint64 places)
{
    int top = 0;
    while ((qint64(1) << top) < places)
        ++top;
    return top;
}

// A seed that counts: where it stands (an occupant) or who it is (a participant to place).
struct Seed {
    int rank = 0;
    int place = -1;   // 0-based; -1 until a participant's is drawn
    int entrant = -1; // -1 for an occupant
};

std::vector<Seed> rankedSeeds(const std::vector<SheetPlace> &places,
                              const std::vector<Entrant> &entrants)
{
    const qint64 freePlaces =
        std::count_if(places.begin(), places.end(), [](const SheetPlace &p) { return p.free; });
    const size_t placed = size_t(std::min<qint64>(qint64(entrants.size()), freePlaces));
    std::vector<std::tuple<int, int, Seed>> all; // seed, order, who
    for (size_t p = 0; p < places.size(); ++p) {
        if (!places[p].free && places[p].seed > 0)
            all.push_back({places[p].seed, int(p), Seed{0, int(p), -1}});
    }
    for (size_t i = 0; i < placed; ++i) {
        if (entrants[i].seed > 0)
            all.push_back({entrants[i].seed, int(places.size() + i), Seed{0, -1, int(i)}});
    }
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    // Beyond one seed a pair there is no section left to keep them apart in.
    const size_t counted = std::min(all.size(), (places.size() + 1) / 2);
    std::vector<Seed> seeds;
    for (size_t r = 0; r < counted; ++r) {
        Seed seed = std::get<2>(all[r]);
        seed.rank = int(r) + 1;
        seeds.push_back(seed);
    }
    return seeds;
}

// The level of the sections a seed of this rank is kept apart in: the whole sheet for seed 1,
// the halves for seed 2, the quarters for 3 and 4, the eighths for 5 to 8...
int seedLevel(int rank, int top)
{
    int level = top;
    for (int reach = 1; reach < rank; reach *= 2)
        --level;
    return std::max(level, 0);
}

// Draws the places of the seeds to place, best first; `open` loses each place taken.
void placeSeeds(std::vector<Seed> &seeds, std::vector<bool> &open)
{
    const qint64 n = qint64(open.size());
    const int top = topLevel(n);
    for (size_t s = 0; s < seeds.size(); ++s) {
        if (seeds[s].entrant < 0)
            continue; // an occupant stands where it stands
        const int level = seedLevel(seeds[s].rank, top);
        const size_t sections = size_t(((n - 1) >> level) + 1);
        std::vector<int> better(sections, 0);
        std::vector<int> room(sections, 0);
        for (size_t b = 0; b < s; ++b)
            ++better[size_t(seeds[b].place >> level)];
        for (qint64 p = 0; p < n; ++p)
            room[size_t(p >> level)] += open[size_t(p)] ? 1 : 0;
        int fewest = std::numeric_limits<int>::max();
        for (size_t k = 0; k < sections; ++k) {
            if (room[k] > 0)
                fewest = std::min(fewest, better[k]);
        }
        std::vector<int> allowed;
        for (qint64 p = 0; p < n; ++p) {
            if (open[size_t(p)] && better[size_t(p >> level)] == fewest)
                allowed.push_back(int(p));
        }
        seeds[s].place = allowed[size_t(uniformBelow(quint64(allowed.size())))];
        open[size_t(seeds[s].place)] = false;
    }
}

// What empty places already chosen cost among themselves, as the search counts a team's
// members: the pairs of them in each section of each round.
solver::Cost fixedCost(const std::vector<int> &fixed, int top)
{
    solver::Cost cost{};
    for (int level = 1; level <= top; ++level) {
        std::vector<int> sorted;
        for (int p : fixed)
            sorted.push_back(p >> level);
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < sorted.size();) {
            size_t j = i;
            while (j < sorted.size() && sorted[j] == sorted[i])
                ++j;
            cost.pairs[level] += solver::sectionCost(int(j - i));
            i = j;
        }
    }
    return cost;
}

// The best spread of `byes` empty places over the open places with `fixed` of them chosen: what
// they all cost together. Nothing when finding it takes too long.
std::optional<solver::Cost> spreadCost(const std::vector<bool> &open, const std::vector<int> &fixed,
                                       int byes)
{
    std::vector<bool> rest = open;
    for (int p : fixed)
        rest[size_t(p)] = false;
    const int top = topLevel(qint64(open.size()));
    const int toPlace = byes - int(fixed.size());
    std::optional<solver::Cost> added = solver::Cost{};
    if (toPlace > 0)
        added =
            solver::leastAddedCost(rest, {solver::makeTeam(qint64(open.size()), fixed, toPlace)});
    if (!added)
        return std::nullopt;
    return *added + fixedCost(fixed, top);
}

// The places left empty: `byes` of the open places, spread as evenly as they can be, the seeds'
// partners first.
std::vector<int> chooseByes(const std::vector<bool> &open, const std::vector<Seed> &seeds, int byes)
{
    const std::optional<solver::Cost> best = spreadCost(open, {}, byes);
    std::vector<int> fixed;
    for (const Seed &seed : seeds) {
        if (int(fixed.size()) == byes)
            break;
        const int partner = seed.place ^ 1;
        if (size_t(partner) >= open.size() || !open[size_t(partner)])
            continue;
        fixed.push_back(partner);
        const std::optional<solver::Cost> with = spreadCost(open, fixed, byes);
        // Too much work to tell: the seed keeps its bye, and the rest spread as they can.
        if (best && with && !(*with == *best))
            fixed.pop_back();
    }
    std::vector<int> chosen = fixed;
    const int toPlace = byes - int(fixed.size());
    if (toPlace > 0) {
        std::vector<bool> rest = open;
        for (int p : fixed)
            rest[size_t(p)] = false;
        const std::vector<int> labels = solver::labelTeams(
            rest, {solver::makeTeam(qint64(open.size()), fixed, toPlace)}, false);
        for (size_t p = 0; p < labels.size(); ++p) {
            if (labels[p] == 0)
                chosen.push_back(int(p));
        }
    }
    return chosen;
}

} // namespace

bool seedsInPlay(const std::vector<SheetPlace> &places, const std::vector<Entrant> &entrants)
{
    const std::vector<Seed> seeds = rankedSeeds(places, entrants);
    return std::any_of(seeds.begin(), seeds.end(), [](const Seed &s) { return s.entrant >= 0; });
}

std::vector<int> drawBracket(const std::vector<SheetPlace> &places,
                             const std::vector<Entrant> &entrants)
{
    std::vector<int> result(entrants.size(), 0);
    std::vector<bool> open;
    for (const SheetPlace &p : places)
        open.push_back(p.free);
    const qint64 freePlaces = std::count(open.begin(), open.end(), true);
    const size_t placed = size_t(std::min<qint64>(qint64(entrants.size()), freePlaces));

    std::vector<Seed> seeds = rankedSeeds(places, entrants);
    placeSeeds(seeds, open);
    // From here on the seeds stand on the sheet with their teams, as occupants do.
    std::vector<SheetPlace> sheet = places;
    std::vector<bool> seeded(entrants.size(), false);
    for (const Seed &seed : seeds) {
        if (seed.entrant < 0)
            continue;
        result[size_t(seed.entrant)] = seed.place + 1;
        seeded[size_t(seed.entrant)] = true;
        sheet[size_t(seed.place)] = {false, entrants[size_t(seed.entrant)].team,
                                     entrants[size_t(seed.entrant)].seed};
    }
    std::vector<size_t> others;
    QStringList otherTeams;
    for (size_t i = 0; i < placed; ++i) {
        if (!seeded[i]) {
            others.push_back(i);
            otherTeams << entrants[i].team;
        }
    }

    const int byes = int(std::count(open.begin(), open.end(), true)) - int(others.size());
    if (byes > 0) {
        for (int p : chooseByes(open, seeds, byes))
            sheet[size_t(p)].free = false; // held empty: a place with nobody of any team
    }

    const std::vector<int> got = drawWithTeams(sheet, otherTeams);
    for (size_t k = 0; k < others.size(); ++k)
        result[others[k]] = got[k];
    return result;
}

} // namespace lotdraw::draw
