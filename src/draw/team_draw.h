#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace lotdraw::draw {

// A place of the sheet as the draw with teams sees it.
struct SheetPlace {
    bool free = true;
    QString team; // the occupant's team when the place is taken and its team is known
};

// A team as the draw compares it: characters 0 to 32 trimmed at both ends and letter case folded,
// so that "Динамо" and " динамо " are one club. Empty for no team.
QString teamKey(const QString &team);

// True when two of the listed participants share a non-empty team. Only then is the draw with
// teams needed; otherwise the draw without teams runs as it always has.
bool teamsInPlay(const QStringList &participantTeams);

// The draw with teams. `places` are the sheet's places 1 to n in order; `participantTeams` the
// team of each listed participant in list order (empty for none). Returns, for each participant,
// the place number it goes to (1 to n), or 0 when it is not placed: with F free places only the
// first F participants are placed.
//
// The places form a bracket: at level r the sections are the blocks of 2^r places from place 1
// (the last one partial on a sheet that is not a power of two). A team's members are the
// participants placed here and the occupants of its team; with k members and S sections at a
// level, the team's fair share of a section there is ceil(k / S). The placement minimises, level
// by level from the first round up, the members above their fair share summed over sections and
// teams: a later round gives way before an earlier one. Among the placements doing so it picks
// one at random, each with the same chance, drawing only from NextRandom; participants without
// a team, or alone in theirs, take uniformly the free places the teams leave.
//
// Counting the best placements exactly is quick on every sheet of up to 32 places; on a sheet of
// hundreds of places with many large teams it could take minutes. Past a fixed amount of work the
// draw therefore shares each section between its halves the way that is best for every team on
// its own, at random among the ways that tie: even then the spread is good, but neither the best
// possible nor exactly uniform.
std::vector<int> drawWithTeams(const std::vector<SheetPlace> &places,
                               const QStringList &participantTeams);

// Tests only: sets the amount of work after which the draw stops counting (0: at once); a
// negative value restores the program's own.
void setTeamDrawWorkLimitForTesting(qint64 limit);

} // namespace lotdraw::draw
