#include "draw/draw_commands.h"

#include "common/error.h"
#include "draw/random.h"

#include <algorithm>

namespace lotdraw::draw {

using dbf::TableState;
using dbf::participant::kFio;
using dbf::participant::kPlace;

// ---- the sheet ----------------------------------------------------------------------------

void buildSheet(store::Store &store, store::Ui &ui, int places)
{
    dbf::DbfTable &sheet = store.AT1;
    store.SheetBuilding = true;
    try {
        // A name being typed into a place belongs to the old sheet: it is dropped, not written
        // into the new one.
        if (sheet.active())
            sheet.cancel();
        sheet.zap();
        sheet.edit(); // the table being empty, this begins the first place
        sheet.post();
        while (sheet.recordCount() < places) {
            sheet.appendBlank();
            sheet.post();
        }
        sheet.goTop();
        for (int k = 1; !sheet.eof(); ++k) {
            sheet.edit();
            sheet.setFieldInt(kPlace, k);
            sheet.post();
            sheet.skip(1);
        }
        sheet.goTop();
    } catch (...) {
        // A build that stopped leaves the sheet guarded again and counted as it stands.
        if (sheet.active() && sheet.state() == TableState::Insert)
            sheet.cancel();
        store.SheetBuilding = false;
        store.PlaceCount = sheet.recordCount();
        throw;
    }
    store::CycleStore(store, ui);
}

void installSheetGuards(store::Store &store)
{
    store.AT1.onNewRecord = [&store](dbf::DbfTable &) { refuseNewPlace(store); };
    store.AT1.beforeDelete = [&store](dbf::DbfTable &) { refusePlaceDeletion(store); };
}

void refuseNewPlace(const store::Store &store)
{
    if (!store.SheetBuilding)
        abortSilently();
}

void refusePlaceDeletion(const store::Store &store)
{
    if (!store.SheetBuilding)
        abortSilently();
}

// ---- the draw -----------------------------------------------------------------------------

bool isFreePlace(const QString &fio)
{
    return std::all_of(fio.begin(), fio.end(), [](QChar c) { return c.unicode() <= 32; });
}

int startPlace(int value, int placeCount)
{
    if (placeCount <= 0)
        return 0;
    return int(qint64(value) * placeCount / 32768) + 1;
}

void drawLots(store::Store &store, store::Ui &ui)
{
    dbf::DbfTable &list = store.AT2;
    dbf::DbfTable &sheet = store.AT1;
    const int count = store.PlaceCount;

    // What the operator typed into the list takes part; a row started and left untouched does
    // not, and an empty list places nobody.
    list.checkBrowseMode();
    list.goTop();
    while (!list.eof()) {
        const QString name = list.fieldText(kFio);
        const int start = std::max(startPlace(NextRandom(), count), 1);
        int i = start;
        for (;;) {
            if (sheet.isEmpty()) {
                // A sheet without places: writing there begins an insertion, which the sheet's
                // guard refuses silently. Should a stale build flag let it through, the new row
                // is dropped again: a draw never adds a place.
                sheet.edit();
                sheet.cancel();
                return;
            }
            sheet.go(i);
            if (isFreePlace(sheet.fieldText(kFio))) {
                sheet.edit();
                sheet.setFieldText(kFio, name);
                sheet.post();
                break;
            }
            bool lookedEverywhere = false;
            if (i == count) {
                i = 1;
                lookedEverywhere = start == 1;
            } else {
                ++i;
                lookedEverywhere = i == start;
            }
            if (lookedEverywhere) {
                ui.showMessage(QStringLiteral("Участников больше чем свободных мест!"));
                store::CycleStore(store, ui);
                return;
            }
        }
        list.skip(1);
    }
    store::CycleStore(store, ui);
}

void showStartPlace(store::Store &store, store::Ui &ui)
{
    ui.showMessage(QString::number(startPlace(NextRandom(), store.PlaceCount)));
}

// ---- the move -----------------------------------------------------------------------------

void moveParticipant(store::Store &store)
{
    dbf::DbfTable &list = store.AT2;
    dbf::DbfTable &sheet = store.AT1;
    if (sheet.eof() || list.eof()) // closed, empty or past the end (a row being begun is a row)
        return;

    // The row the operator sees is the one moved: a changed row is written first, so that the
    // name placed and the participant removed are the same. A row started and left untouched
    // holds nobody: it is dropped and nothing moves.
    const bool untouchedNewRow = list.state() == TableState::Insert && !list.modified();
    list.checkBrowseMode();
    if (untouchedNewRow || list.eof())
        return;

    const QString name = list.fieldText(kFio);
    sheet.edit(); // a name being typed into the place stays in the buffer and is replaced
    sheet.setFieldText(kFio, name);
    sheet.post(); // throws if the place cannot be written: the participant then stays listed

    list.deleteRecord(); // its after-delete event packs the list and renumbers it
    list.pack();
}

} // namespace lotdraw::draw
