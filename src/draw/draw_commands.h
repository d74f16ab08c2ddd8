#pragma once

#include "store/store.h"
#include "store/ui.h"

namespace lotdraw::draw {

// ---- the sheet ----------------------------------------------------------------------------

// Empties the sheet AT1 without asking and fills it with n free places numbered 1 to n (at least
// one), then runs the store cycle. A place still being edited is dropped first. SheetBuilding is
// set for the build; an error stops it, clears the flag, counts the places as they stand into
// PlaceCount, and is thrown.
void BuildSheet(store::Store &store, store::Ui &ui, int n);

// The size commands: 4, 8, 16 and 32 places.
void ToolButton13Click(store::Store &store, store::Ui &ui);
void ToolButton12Click(store::Store &store, store::Ui &ui);
void ToolButton6Click(store::Store &store, store::Ui &ui);
void ToolButton7Click(store::Store &store, store::Ui &ui);

// The sheet's guards, for AT1.onNewRecord and AT1.beforeDelete: throw lotdraw::Abort unless a
// build is running, so that no place is added or removed by any other road.
void AT1NewRecord(store::Store &store);
void AT1BeforeDelete(store::Store &store);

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
void ToolButton4Click(store::Store &store, store::Ui &ui);

// The random test command: draws one value and shows the start place it gives (1 to PlaceCount),
// or 0 on a sheet without places. Touches no table.
void ToolButton5Click(store::Store &store, store::Ui &ui);

// ---- the move -----------------------------------------------------------------------------

// Moves the selected participant (the list's current row) into the selected place (the sheet's
// current record), replacing whatever stood or was being typed there, and takes the participant
// out of the list, which its after-delete event packs and renumbers. The list row is settled
// first: a changed row is written and the name moved is the one written; an untouched new row is
// dropped and nothing is moved. Nothing happens on an empty list or sheet. The participant leaves
// the list only once the place holds that very name; errors are thrown (lotdraw::Error).
void SpeedButton1Click(store::Store &store);

} // namespace lotdraw::draw
