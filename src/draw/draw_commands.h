#pragma once

#include "store/store.h"
#include "store/ui.h"

namespace lotdraw::draw {

// ---- the sheet ----------------------------------------------------------------------------

// Empties the sheet AT1 without asking and fills it with `places` free places numbered 1 to
// `places` (at least one), with no name and no team, then runs the store cycle. A place still being
// edited is dropped first. SheetBuilding is set for the build; an error stops it, clears the flag,
// counts the places as they stand into PlaceCount, and is thrown. The size buttons build the sizes
// of store/sheet_sizes.h.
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

// The place the draw without teams starts a participant's search at: 1 to placeCount, each
// exactly as likely (uniformBelow). 0 when there are no places, with nothing drawn.
int randomStartPlace(int placeCount);

// What a draw did, for tests and benchmarks; the window has no use for it.
struct DrawOutcome {
    int placed = 0;         // participants written into places
    int alreadyOnSheet = 0; // listed participants left out, since they stand on the sheet
    bool noRoom = false;    // some participant found no free place
    bool withTeams = false; // the places were drawn by drawWithTeams
};

// The draw. Writes the list's row being edited if the operator changed it (an untouched new row
// is dropped), then places the listed participants, in list order, who are not on the sheet yet:
// a listed name with its team (where both tables hold teams; compared with blanks at the ends
// trimmed and letter case folded) counts as on the sheet as many times as it stands there, and
// those are left out. A participant without a name places nobody and is passed over. Each goes
// into a free place: without teams, to the first free place at or after a start place drawn
// with randomStartPlace, wrapping from the last place to the first; where teams are in play
// (teamsInPlay, over those who fit and the sheet's occupants), the places are drawn by
// drawWithTeams. The list keeps everyone. When more are to be placed than there are free places,
// the first ones fill them and "Участников больше чем свободных мест!" is shown; when some were
// left out, the same box (or one of its own) says how many. Ends with the store cycle.
//
// A draw with nobody to place says so and changes nothing (no cycle). A sheet without places
// ends it silently through the sheet's guard (lotdraw::Abort, no cycle); a failing table
// operation throws lotdraw::Error, no cycle, and what was written before stays. A place takes the
// participant's team with the name where both tables hold teams.
DrawOutcome drawLots(store::Store &store, store::Ui &ui);

// The random test command: draws q from 0 to PlaceCount - 1, each as likely, as a draw draws its
// start places, and shows it; 0 on a sheet without places. Touches no table.
void showStartPlace(store::Store &store, store::Ui &ui);

// ---- the move -----------------------------------------------------------------------------

// Moves the selected participant (the list's current row) into the selected place (the sheet's
// current record), replacing whatever stood or was being typed there, and takes the participant
// out of the list, which its after-delete event packs and renumbers. The list row is settled
// first: a changed row is written and the name moved is the one written (with its team, where the
// sheet holds teams); an untouched new row is dropped and nothing is moved. Nothing happens on an
// empty list or sheet.
//
// An occupant replaced who is not in the list (counted by name and team as the draw counts: it
// stands on the sheet more often than the list holds it) goes back to the end of the list with
// its team, numbered as a new row, and the status line says so.
//
// The move is one step: it completes, or it leaves both tables as they were. A failure throws
// lotdraw::Error with the reason and a line that says which of the two it was.
void moveParticipant(store::Store &store, store::Ui &ui);

} // namespace lotdraw::draw
