#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace lotdraw::draw {

// A place of the sheet as the draw with teams sees it.
struct SheetPlace {
    bool free = true;
    QString team; // the occupant's team when the place is taken and its team is known
    int seed = 0; // the occupant's seed when it has one
};

// A team as the draw compares it: characters 0 to 32 trimmed at both ends and letter case folded,
// so that "Динамо" and " динамо " are one club. Empty for no team.
QString teamKey(const QString &team);

// True when some team has two members or more among the participants the draw places (the first
// of `participantTeams`, as many as `places` has free places) and the sheet's occupants, at least
// one of them a participant. Only then is the draw with teams needed; otherwise the draw without
// teams runs as it always has.
bool teamsInPlay(const std::vector<SheetPlace> &places, const QStringList &participantTeams);

// The draw with teams. `places` are the sheet's places 1 to n in order; `participantTeams` the
// team of each participant to place, in list order (empty for none). Returns, for each
// participant, the place number it goes to (1 to n), or 0 when it is not placed: with F free
// places only the first F participants are placed.
//
// The places form a bracket: in round r the sections are the blocks of 2^r places from place 1
// (the last one partial on a sheet that is not a power of two); two places meet in the first
// round whose section holds both. A team's members are the participants placed here and the
// occupants of its team. A round costs the pairs of club-mates that share one of its sections
// (m(m - 1) / 2 for m members of a team in a section, summed over sections and teams), which is
// the meetings of club-mates in that round and the rounds before. The placement has the least
// cost in round 1, then, among those, in round 2, and so on: every round has the fewest meetings
// of club-mates it can have once the rounds before have theirs. Among all placements that do so
// one is drawn with the same chance for each, every choice an exactly uniform number from
// uniformBelow; participants without a team, or alone in theirs, take the free places the teams
// leave, uniformly.
//
// Counting the best placements exactly is quick on every sheet of up to 32 places; on a sheet of
// hundreds of places with many large teams it could take minutes. Past a fixed amount of work the
// draw therefore shares each section between its halves the way that is best for every team on
// its own, at random among the ways that tie: even then the spread is good, but neither the best
// possible nor exactly uniform. Counts past 128 bits (more than 32 places) are kept approximately.
std::vector<int> drawWithTeams(const std::vector<SheetPlace> &places,
                               const QStringList &participantTeams);

// What the draw with teams has done in this process: for benchmarks and tests that must know
// which way it went.
struct TeamDrawCounts {
    qint64 runs = 0;        // draws with teams
    qint64 greedy = 0;      // of them, those past the work limit
    qint64 approximate = 0; // of them, those whose counts went past 128 bits
};
TeamDrawCounts teamDrawCounts();

// Tests only: sets the amount of work after which the draw stops counting (0: at once); a
// negative value restores the program's own.
void setTeamDrawWorkLimitForTesting(qint64 limit);

} // namespace lotdraw::draw
