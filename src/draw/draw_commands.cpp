#include "draw/draw_commands.h"

#include "common/error.h"
#include "draw/random.h"
#include "draw/team_draw.h"

#include <algorithm>

namespace lotdraw::draw {

using dbf::TableState;
using dbf::participant::kFio;
using dbf::participant::kPlace;
using dbf::participant::kTeam;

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

namespace {

const QString kNoRoom = QStringLiteral("Участников больше чем свободных мест!");

// Writes a participant into a place: the name, and the team where the sheet holds one (none when
// the list has no teams).
void fillPlace(dbf::DbfTable &sheet, const QString &name, const QString &team)
{
    sheet.edit();
    sheet.setFieldText(kFio, name);
    if (sheet.fieldIndex(kTeam) >= 0)
        sheet.setFieldText(kTeam, team);
    sheet.post();
}

// The teams of the participants a draw can place, in list order: the first `places` of the list,
// since a sheet has no more free places than that. Nothing when the list holds no teams. Reading
// no further keeps a draw on a long list as quick as on a short one.
QStringList listedTeams(const dbf::DbfTable &list, int places)
{
    QStringList teams;
    const int team = list.fieldIndex(kTeam);
    if (team < 0)
        return teams;
    const int rows = std::min(list.rowCount(), places);
    for (int r = 0; r < rows; ++r)
        teams << list.rowText(r, team);
    return teams;
}

// The draw that keeps teams apart: every place read first, the placement drawn as a whole, then
// written. What does not fit is told once, after what fits is placed.
void drawKeepingTeamsApart(store::Store &store, store::Ui &ui, const QStringList &teams)
{
    dbf::DbfTable &list = store.AT2;
    dbf::DbfTable &sheet = store.AT1;
    if (sheet.isEmpty()) {
        // As in the draw without teams: the sheet's guard refuses the place a write would begin.
        sheet.edit();
        sheet.cancel();
        return;
    }
    const bool sheetTeams = sheet.fieldIndex(kTeam) >= 0;
    std::vector<SheetPlace> places;
    for (int k = 1; k <= store.PlaceCount; ++k) {
        sheet.go(k); // a name being typed into a place is written first, as the other draw does
        SheetPlace place;
        place.free = isFreePlace(sheet.fieldText(kFio));
        if (!place.free && sheetTeams)
            place.team = sheet.fieldText(kTeam);
        places.push_back(place);
    }
    const std::vector<int> where = drawWithTeams(places, teams);
    // Those after the first teams.size() never find a free place.
    bool allPlaced = list.rowCount() <= teams.size();
    for (int i = 0; i < teams.size(); ++i) {
        if (where[size_t(i)] == 0) {
            allPlaced = false;
            continue;
        }
        sheet.go(where[size_t(i)]);
        fillPlace(sheet, list.rowText(i, list.fieldIndex(kFio)), teams[i]);
    }
    if (!allPlaced)
        ui.showMessage(kNoRoom);
    store::CycleStore(store, ui);
}

} // namespace

void drawLots(store::Store &store, store::Ui &ui)
{
    dbf::DbfTable &list = store.AT2;
    dbf::DbfTable &sheet = store.AT1;
    const int count = store.PlaceCount;

    // What the operator typed into the list takes part; a row started and left untouched does
    // not, and an empty list places nobody.
    list.checkBrowseMode();
    const QStringList teams = listedTeams(list, count);
    if (teamsInPlay(teams)) {
        drawKeepingTeamsApart(store, ui, teams);
        return;
    }
    const bool listTeams = !teams.isEmpty();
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
                fillPlace(sheet, name, listTeams ? list.fieldText(kTeam) : QString());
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
                ui.showMessage(kNoRoom);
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
    const QString team = list.fieldIndex(kTeam) >= 0 ? list.fieldText(kTeam) : QString();
    // A name being typed into the place stays in the buffer and is replaced. The write throws if
    // the place cannot be written: the participant then stays listed.
    fillPlace(sheet, name, team);

    list.deleteRecord(); // its after-delete event packs the list and renumbers it
    list.pack();
}

} // namespace lotdraw::draw
