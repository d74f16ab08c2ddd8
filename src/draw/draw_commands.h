#pragma once

#include "store/store.h"
#include "store/ui.h"

namespace lotdraw::draw {

// ---- the sheet ----------------------------------------------------------------------------

// Empties the sheet AT1 without asking and fills it with `places` free places numbered 1 to
// `places` (at least one), with no name and no team, then runs the store cycle. A place still being
// edited is dropped first. SheetBuilding is set for the build; an error stops it, clears the flag,
// counts the places as they stand into PlaceCount, and is thrown. The size buttons build 4, 8, 16
// and 32 places.
void buildSheet(store::Store &store, store::Ui &ui, int places);

// Installs the sheet's guards on the store's AT1, as the window has them: refuseNewPlace on a new
// record (the window's AT1NewRecord) and refusePlaceDeletion before a deletion
// (AT1BeforeDelete). The window, the tests and the benchmarks all guard the sheet through this one
// function.
void installSheetGuards(store::Store &store);

// The sheet's guards: throw lotdraw::Abort unless a build is running, so that no place is added or
// removed by any other road.
void refuseNewPlace(const store::Store &store);
void refusePlaceDeletion(const store::Store &store);

// ---- the draw -----------------------------------------------------------------------------

// A place is free when its name, stripped of characters 0 to 32 at both ends, is empty.
bool isFreePlace(const QString &fio);

// The place a drawn value (0 to 32767) starts the search at: value * placeCount / 32768 + 1,
// which gives every place of the sheet the same share of the values. 0 when there are no places.
int startPlace(int value, int placeCount);

// The draw. Writes the list's row being edited if the operator changed it (an untouched new row
// is dropped), then gives every listed participant, in list order, one generator value and puts
// the name into the first free place at or after its start place, wrapping from the last place to
// the first. The list keeps everyone. When a participant finds no free place,
// "Участников больше чем свободных мест!" is shown once and the draw stops there; what was placed
// stays. Ends with the store cycle. A sheet without places ends it silently through the sheet's
// guard (lotdraw::Abort, no cycle); a failing table operation throws lotdraw::Error, no cycle.
//
// When two listed participants share a team (teamsInPlay), the places are drawn by
// drawWithTeams instead, the sheet's occupants counting for their teams where the sheet holds
// them; those who find no free place are told of as above, once, after the others are placed.
// Either way a place takes the participant's team with the name where both tables hold teams.
void drawLots(store::Store &store, store::Ui &ui);

// The random test command: draws one value and shows the start place it gives (1 to PlaceCount),
// or 0 on a sheet without places. Touches no table.
void showStartPlace(store::Store &store, store::Ui &ui);

// ---- the move -----------------------------------------------------------------------------

// Moves the selected participant (the list's current row) into the selected place (the sheet's
// current record), replacing whatever stood or was being typed there, and takes the participant
// out of the list, which its after-delete event packs and renumbers. The list row is settled
// first: a changed row is written and the name moved is the one written (with its team, where the
// sheet holds teams); an untouched new row is dropped and nothing is moved. Nothing happens on an
// empty list or sheet. The participant leaves the list only once the place holds that very name;
// errors are thrown (lotdraw::Error).
void moveParticipant(store::Store &store);

} // namespace lotdraw::draw
