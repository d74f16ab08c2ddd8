#pragma once

#include "draw/team_draw.h"

#include <QString>
#include <vector>

namespace lotdraw::draw {

// A participant the bracket draw places: its team (empty for none) and its seed (0 for none, 1
// the strongest).
struct Entrant {
    QString team;
    int seed = 0;
};

// The seeds that count: the sheet's occupants and the participants placed (the first as many as
// there are free places) with a seed above 0, ranked by seed, occupants before participants of
// the same seed and participants in list order; no more of them than the first round has pairs.
// True when one of those is a participant to place.
bool seedsInPlay(const std::vector<SheetPlace> &places, const std::vector<Entrant> &entrants);

// The draw of the bracket, for when teams or seeds are in play. Returns, for each entrant, the
// place it goes to (1 to n), or 0 when it is not placed: with F free places only the first F are.
//
// In turn:
// 1. Seeds, best first. Seed 1 goes anywhere; seed 2 into the half that does not hold seed 1;
//    seeds 3 and 4 into the quarters that hold neither; seeds 5 to 8 into the eighths that hold
//    no seed yet; and so on down to the first round's pairs. Each takes a free place at random
//    among those its rule allows. Should the sheet's occupants leave no such section with room,
//    the sections with the fewest better seeds take its place.
// 2. Byes: when fewer are to be placed than there are free places, the places left empty are
//    spread as evenly as their number allows, the first round first: no pair empty while
//    another is full, then the quarters, the halves. The seeds, in their order, have empty
//    partners as long as the spread allows it; among the spreads that remain, each is as likely
//    as any other.
// 3. The others, with the draw with teams (drawWithTeams), the seeds counting for their teams.
std::vector<int> drawBracket(const std::vector<SheetPlace> &places,
                             const std::vector<Entrant> &entrants);

} // namespace lotdraw::draw
