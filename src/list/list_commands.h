#pragma once

#include "store/store.h"
#include "store/ui.h"

#include <QString>

namespace lotdraw::list {

// The file types both list dialogs offer; the first is selected.
inline const QString kTableFilter = QStringLiteral("*.dbf");
inline const QString kCsvFilter = QStringLiteral("CSV (*.csv)");

// The largest number the list's PLACE field holds: 9999 for the usual four digits.
int placeLimit(const dbf::DbfTable &list);

// Whether a new participant can be begun: the list is open and the next number fits its field.
bool canBeginRow(const store::Store &store);

// Installs the list's events on the store's AT2, as the window has them: numberNewRow on a new
// record (the window's AT2NewRecord) and renumberAfterDelete after a deletion (AT2AfterDelete).
// The window, the tests and the benchmarks all wire the list through this one function.
void installListEvents(store::Store &store);

// The list's new-record event: numbers the row being begun with the list's record count plus
// one. A row whose number the field cannot hold is not begun: lotdraw::Error names the limit.
void numberNewRow(store::Store &store);

// The list's after-delete event: packs the list and numbers the participants 1 to n in list
// order in one pass, the first participant current. A number that does not fit the field stops
// the numbering with lotdraw::Error; the file is never left torn.
void renumberAfterDelete(store::Store &store);

// Empties the list without asking; a row being edited goes with it. Nothing when the list is not
// open. The sheet is not touched.
void clearList(store::Store &store);

// Saves the list to a file the operator chooses: a copy of the table, or CSV when a ".csv" name
// or the CSV type is chosen. A changed row still being edited is written first, and what an
// interrupted save left beside the file is removed. The file is written beside itself and renamed
// into place; a failure (a list whose records cannot all be read among them) is shown in a
// message box naming the file and the reason, and leaves an existing file whole.
void saveList(store::Store &store, store::Ui &ui);

// Replaces the list with the participants of a file the operator chooses (a table, or CSV). The
// file is read and checked whole first and the list replaced in one step; when anything is wrong
// "Ошибка загрузки из файла..." is shown and the list stays exactly as it was.
void loadList(store::Store &store, store::Ui &ui);

} // namespace lotdraw::list
