#include "draw/draw_commands.h"

#include "common/error.h"
#include "draw/bracket_draw.h"
#include "draw/random.h"
#include "draw/team_draw.h"
#include "store/draw_journal.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <limits>

namespace lotdraw::draw {

using dbf::ParticipantRow;
using dbf::TableState;
using dbf::participant::BoundRecord;
using dbf::participant::kPlace;
using dbf::participant::kTeam;

// ---- the sheet ----------------------------------------------------------------------------

void buildSheet(store::Store &store, store::Ui &ui, int places)
{
    dbf::DbfTable &sheet = store.sheet();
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
    store.sheet().onNewRecord = [&store](dbf::DbfTable &) { refuseNewPlace(store); };
    store.sheet().beforeDelete = [&store](dbf::DbfTable &) { refusePlaceDeletion(store); };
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

int randomStartPlace(int placeCount)
{
    if (placeCount <= 0)
        return 0;
    return int(uniformBelow(quint64(placeCount))) + 1;
}

namespace {

const QString kNoRoom = QStringLiteral("Участников больше чем свободных мест!");

// Writes a participant into a place: whatever goes with the name that the sheet holds (a field
// the list does without is written blank). A write that fails leaves the place as the file holds
// it, not half edited.
void fillPlace(dbf::DbfTable &sheet, const BoundRecord &record, const ParticipantRow &who)
{
    sheet.edit();
    try {
        record.write(sheet, who);
        sheet.post();
    } catch (...) {
        sheet.cancel();
        throw;
    }
}

// Whether both tables hold teams: only then does a participant's team tell namesakes apart.
bool bothHoldTeams(const store::Store &store)
{
    return BoundRecord(store.sheet()).holds(kTeam) && BoundRecord(store.list()).holds(kTeam);
}

// Who a participant is, as the draw and the move compare the list with the sheet: the name and,
// where both tables hold teams, the team, each trimmed and case-folded as teams are.
QString personKey(const ParticipantRow &who, bool withTeam)
{
    return teamKey(who.fio) + QChar(0) + (withTeam ? teamKey(who.team) : QString());
}

// The sheet as a draw finds it: its places, and how often each person stands there.
struct SheetView {
    std::vector<SheetPlace> places;
    int freePlaces = 0;
    QHash<QString, int> standing;
};

SheetView readSheet(store::Store &store)
{
    dbf::DbfTable &sheet = store.sheet();
    const BoundRecord record(sheet);
    const bool withTeam = bothHoldTeams(store);
    SheetView view;
    for (int k = 1; k <= store.PlaceCount; ++k) {
        sheet.go(k); // a name being typed into a place is written first
        SheetPlace place;
        const ParticipantRow occupant = record.current();
        place.free = isFreePlace(occupant.fio);
        if (!place.free) {
            place.team = occupant.team;
            place.seed = occupant.seed.value_or(0);
            ++view.standing[personKey(occupant, withTeam)];
        } else {
            ++view.freePlaces;
        }
        view.places.push_back(place);
    }
    return view;
}

// Whom a draw places: the list's rows in order, passing over those without a name and those who
// stand on the sheet, until the free places are taken.
struct DrawPlan {
    std::vector<ParticipantRow> placed;
    QStringList teams; // of each one placed, empty without a team
    int alreadyOnSheet = 0;
    bool noRoom = false; // someone after them found no free place
};

DrawPlan planDraw(store::Store &store, SheetView &view)
{
    const dbf::DbfTable &list = store.list();
    const BoundRecord record(list);
    const bool withTeam = bothHoldTeams(store);
    DrawPlan plan;
    // Read no further than the free places need, so that a long list draws as quickly as a
    // short one.
    for (int r = 0; r < list.rowCount(); ++r) {
        ParticipantRow who = record.read(r);
        if (isFreePlace(who.fio))
            continue;
        const auto on = view.standing.find(personKey(who, withTeam));
        if (on != view.standing.end() && *on > 0) {
            --*on;
            ++plan.alreadyOnSheet;
            continue;
        }
        if (int(plan.placed.size()) == view.freePlaces) {
            plan.noRoom = true;
            break;
        }
        plan.teams << who.team;
        plan.placed.push_back(std::move(who));
    }
    return plan;
}

// The places of the draw without teams: for each participant in turn a start place, then the
// first free place at or after it, wrapping from the last place to the first.
std::vector<int> probePlaces(const std::vector<SheetPlace> &places, size_t participants)
{
    const int count = int(places.size());
    std::vector<bool> free;
    for (const SheetPlace &p : places)
        free.push_back(p.free);
    std::vector<int> where;
    for (size_t i = 0; i < participants; ++i) {
        int place = randomStartPlace(count);
        while (!free[size_t(place - 1)])
            place = place == count ? 1 : place + 1;
        free[size_t(place - 1)] = false;
        where.push_back(place);
    }
    return where;
}

// "N участник(а, ов) ..." in the form the number asks for.
QString leftOutText(int n)
{
    const int last = n % 10;
    const int lastTwo = n % 100;
    if (last == 1 && lastTwo != 11)
        return QStringLiteral("%1 участник уже стоит в сетке и не размещен повторно.").arg(n);
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        return QStringLiteral("%1 участника уже стоят в сетке и не размещены повторно.").arg(n);
    return QStringLiteral("%1 участников уже стоят в сетке и не размещены повторно.").arg(n);
}

} // namespace

DrawOutcome drawLots(store::Store &store, store::Ui &ui)
{
    dbf::DbfTable &list = store.list();
    dbf::DbfTable &sheet = store.sheet();

    // What the operator typed into the list takes part; a row started and left untouched does
    // not.
    list.checkBrowseMode();
    DrawOutcome outcome;
    if (sheet.isEmpty()) {
        // A sheet without places: writing there begins an insertion, which the sheet's guard
        // refuses silently. Should a stale build flag let it through, the new row is dropped
        // again: a draw never adds a place.
        sheet.edit();
        sheet.cancel();
        return outcome;
    }
    SheetView view = readSheet(store);
    const DrawPlan plan = planDraw(store, view);
    outcome.alreadyOnSheet = plan.alreadyOnSheet;
    outcome.noRoom = plan.noRoom;
    if (plan.placed.empty() && !plan.noRoom) {
        ui.showMessage(plan.alreadyOnSheet > 0
                           ? QStringLiteral("Размещать некого: все участники списка уже стоят в "
                                            "сетке.")
                           : QStringLiteral("Размещать некого: в списке нет участников."));
        return outcome;
    }

    std::vector<Entrant> entrants;
    for (size_t i = 0; i < plan.placed.size(); ++i)
        entrants.push_back({plan.teams[qsizetype(i)], plan.placed[i].seed.value_or(0)});
    outcome.withTeams = teamsInPlay(view.places, plan.teams);
    outcome.withSeeds = seedsInPlay(view.places, entrants);
    const std::vector<int> where = outcome.withTeams || outcome.withSeeds
                                       ? drawBracket(view.places, entrants)
                                       : probePlaces(view.places, plan.placed.size());

    // On record before it is on the sheet: a draw the journal cannot take is not made.
    std::vector<store::DrawnPlace> drawn;
    for (size_t i = 0; i < plan.placed.size(); ++i)
        drawn.push_back(
            {where[i], plan.placed[i].fio, plan.placed[i].team, plan.placed[i].seed.value_or(0)});
    outcome.drawNumber = store::appendDraw(store::journalPath(store), QDateTime::currentDateTime(),
                                           int(view.places.size()), drawn);

    const BoundRecord sheetRecord(sheet);
    for (size_t i = 0; i < plan.placed.size(); ++i) {
        sheet.go(where[i]);
        fillPlace(sheet, sheetRecord, plan.placed[i]);
        ++outcome.placed;
    }
    QStringList told;
    if (plan.noRoom)
        told << kNoRoom;
    if (plan.alreadyOnSheet > 0)
        told << leftOutText(plan.alreadyOnSheet);
    if (!told.isEmpty())
        ui.showMessage(told.join(QLatin1Char('\n')));
    store::CycleStore(store, ui);
    return outcome;
}

void showStartPlace(store::Store &store, store::Ui &ui)
{
    const int places = store.PlaceCount;
    ui.showMessage(QString::number(places > 0 ? uniformBelow(quint64(places)) : 0));
}

// ---- the move -----------------------------------------------------------------------------

namespace {

// True when the person stands on the sheet more often than the list holds them: one of those on
// the sheet has no row left in the list.
bool standsOnlyOnSheet(store::Store &store, const QString &key)
{
    const bool withTeam = bothHoldTeams(store);
    auto count = [&](const dbf::DbfTable &table, int enough) {
        const BoundRecord record(table);
        int n = 0;
        for (int r = 0; r < table.rowCount() && n < enough; ++r) {
            if (personKey(record.read(r), withTeam) == key)
                ++n;
        }
        return n;
    };
    const int onSheet = count(store.sheet(), std::numeric_limits<int>::max());
    return count(store.list(), onSheet) < onSheet;
}

const QString kNotMoved =
    QStringLiteral("Участник не перемещен: место и список остались как были.");

// The error of a step that failed, with what became of the move.
[[noreturn]] void failMove(const Error &error, const QString &outcome)
{
    throw Error(error.message() + QLatin1Char('\n') + outcome);
}

} // namespace

void moveParticipant(store::Store &store, store::Ui &ui)
{
    dbf::DbfTable &list = store.list();
    dbf::DbfTable &sheet = store.sheet();
    if (sheet.eof() || list.eof()) // closed, empty or past the end (a row being begun is a row)
        return;

    ParticipantRow mover;
    int participant = 0;
    int place = 0;
    ParticipantRow occupant;
    bool putBack = false;
    try {
        // The row the operator sees is the one moved: a changed row is written first, so that
        // the name placed and the participant removed are the same. A row started and left
        // untouched holds nobody: it is dropped and nothing moves.
        const bool untouchedNewRow = list.state() == TableState::Insert && !list.modified();
        list.checkBrowseMode();
        if (untouchedNewRow || list.eof())
            return;
        mover = BoundRecord(list).current();
        participant = list.recNo();
        place = sheet.recNo();
        // A name being typed into the place is replaced: the occupant is the one the file
        // holds.
        sheet.cancel();
        occupant = BoundRecord(sheet).current();
        putBack = !isFreePlace(occupant.fio) &&
                  standsOnlyOnSheet(store, personKey(occupant, bothHoldTeams(store)));
    } catch (const Error &e) {
        failMove(e, kNotMoved);
    }

    // The place first: the table puts it back itself when the write fails.
    try {
        fillPlace(sheet, BoundRecord(sheet), mover);
    } catch (const Error &e) {
        failMove(e, kNotMoved);
    }
    // Then the list, each step taken back should a later one fail.
    auto takeBack = [&](const Error &e, bool appended) {
        const bool listBack = !appended || list.undoLastWrite();
        sheet.go(place);
        const bool placeBack = sheet.undoLastWrite();
        if (listBack && placeBack)
            failMove(e, kNotMoved);
        failMove(e, QStringLiteral("Перемещение прервано и не отменено полностью: проверьте место "
                                   "%1 и список.")
                        .arg(place));
    };
    int backAt = 0;
    if (putBack) {
        try {
            list.append(); // numbered as a new row by the list's own event
            BoundRecord(list).write(list, occupant);
            list.post();
            backAt = list.recNo();
            list.go(participant);
        } catch (const Error &e) {
            if (list.state() != TableState::Browse)
                list.cancel();
            takeBack(e, list.recordCount() == backAt && backAt > 0);
        }
    }
    const int before = list.recordCount();
    try {
        list.deleteRecord(); // its after-delete event packs the list and renumbers it
        list.pack();
    } catch (const Error &e) {
        // A deletion that went through has moved the participant, whatever came after it.
        if (list.recordCount() == before)
            takeBack(e, putBack);
        throw Error(e.message() + QLatin1Char('\n') +
                    QStringLiteral("Участник перемещен в место %1.").arg(place));
    }
    if (putBack) {
        const QString who =
            occupant.team.trimmed().isEmpty()
                ? occupant.fio.trimmed()
                : QStringLiteral("%1 (%2)").arg(occupant.fio.trimmed(), occupant.team.trimmed());
        ui.showStatus(QStringLiteral("%1 возвращен в список под номером %2.")
                          .arg(who)
                          .arg(list.recordCount()));
    }
}

} // namespace lotdraw::draw
