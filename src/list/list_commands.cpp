#include "list/list_commands.h"

#include "common/error.h"
#include "common/file.h"
#include "dbf/table_snapshot.h"
#include "list/file/list_file.h"

#include <QFileInfo>
#include <algorithm>
#include <deque>

namespace lotdraw::list {

using dbf::TableState;
using dbf::participant::BoundRecord;
using dbf::participant::kFio;
using dbf::participant::kPlace;
using dbf::participant::kSeed;
using dbf::participant::kTeam;

namespace {

enum class Format { Table, Csv };

store::Ui::FileRequest listRequest(bool save)
{
    store::Ui::FileRequest request;
    request.save = save;
    request.title = save ? QStringLiteral("Выберите файл для сохранения...")
                         : QStringLiteral("Выберите файл для загрузки...");
    request.fileName = QStringLiteral("save.dbf");
    request.filters = {kTableFilter, kCsvFilter};
    request.defaultSuffix = QStringLiteral("dbf");
    return request;
}

// The name's extension decides; any other name goes by the type chosen in the dialog. The path
// itself is used as the dialog gave it: its overwrite question was about that very file.
Format formatOf(const store::Ui::FileAnswer &answer)
{
    const QString suffix = QFileInfo(answer.path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    if (suffix == QLatin1String("dbf"))
        return Format::Table;
    return answer.filter == kCsvFilter ? Format::Csv : Format::Table;
}

// The participants as the list holds them, read without moving its cursor, but for a new row
// still being begun, into a CSV file: each row's stored bytes as they stand, the record being
// edited as its fields show it.
void writeListCsv(const dbf::DbfTable &list, const QString &path)
{
    const int fio = list.fieldIndex(kFio);
    const int place = list.fieldIndex(kPlace);
    const int team = list.fieldIndex(kTeam);
    const int seed = list.fieldIndex(kSeed);
    const int newRow = list.state() == TableState::Insert ? list.currentRow() : -1;
    std::deque<QByteArray> edited; // the rows' bytes last until the file is written
    ListFile::writeCsv(
        path, list.recordCount(),
        [&](qsizetype i) {
            const int r = int(newRow >= 0 && i >= newRow ? i + 1 : i);
            // One look at the record for all its fields.
            const QByteArrayView record = list.storedRecord(r);
            const QByteArrayView name = list.storedField(record, fio);
            if (!name.isEmpty()) {
                const std::optional<int> seeded =
                    seed >= 0 ? dbf::DbfTable::storedNumber(list.storedField(record, seed))
                              : std::nullopt;
                return ListFile::StoredRow{
                    name, dbf::DbfTable::storedNumber(list.storedField(record, place)),
                    list.storedField(record, team), seeded};
            }
            const dbf::Cp866 &cp = dbf::Cp866::instance();
            const QString number = list.rowText(r, place);
            const QString seedText = seed >= 0 ? list.rowText(r, seed) : QString();
            const QByteArray &editedName = edited.emplace_back(cp.encode(list.rowText(r, fio)));
            const QByteArray &editedTeam =
                edited.emplace_back(team >= 0 ? cp.encode(list.rowText(r, team)) : QByteArray());
            return ListFile::StoredRow{
                editedName, number.isEmpty() ? std::nullopt : std::optional<int>(number.toInt()),
                editedTeam,
                seedText.isEmpty() ? std::nullopt : std::optional<int>(seedText.toInt())};
        },
        team >= 0 ? ListFile::Teams::With : ListFile::Teams::Without,
        seed >= 0 ? ListFile::Seeds::With : ListFile::Seeds::Without);
}

// The name of the store's table whose file `path` names (under any name or link); nothing when
// it names none of them.
std::optional<QString> heldTable(const store::Store &store, const QString &path)
{
    const os::FileIdentity file = files::identityOf(path);
    if (file.sameFile(store.sheet().fileIdentity()))
        return store::kSheetFile;
    if (file.sameFile(store.list().fileIdentity()))
        return store::kListFile;
    return std::nullopt;
}

void save(store::Store &store, const QString &path, Format format)
{
    dbf::DbfTable &list = store.list();
    if (!list.active())
        throw Error(QStringLiteral("список участников не открыт"));
    if (const auto table = heldTable(store, path))
        throw Error(
            QStringLiteral("Это таблица %1, которую программа держит открытой.").arg(*table));
    // What the operator typed goes into the file; an untouched new row is left as it is.
    if (list.state() != TableState::Browse && list.modified())
        list.post();
    // What an earlier save to this file, cut short by a crash, left beside it (a copy of a long
    // list can be megabytes).
    files::removeLeftovers(path);
    if (format == Format::Table) {
        list.copyTo(path);
    } else {
        writeListCsv(list, path);
    }
}

// The numbers the list's PLACE field holds: from minus what one digit less holds to the largest.
struct PlaceRange {
    int smallest;
    int largest;
    bool holds(std::optional<int> place) const
    {
        return !place || (*place >= smallest && *place <= largest);
    }
};

PlaceRange placeRange(const dbf::DbfTable &list)
{
    const int largest = list.largestNumber(kPlace);
    return {-(largest / 10), largest};
}

// How many participants have a number the list cannot hold.
qsizetype placesTooWide(const Participants &participants, const PlaceRange &range)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < participants.size(); ++i)
        count += range.holds(participants.place(i)) ? 0 : 1;
    return count;
}

// A number the list cannot hold is left empty, as a table of the list's kind has it.
void replaceList(dbf::DbfTable &list, const Participants &participants)
{
    const BoundRecord bound(list);
    const PlaceRange range = placeRange(list);
    list.replaceRecords(participants.size(), [&](qsizetype i, dbf::RecordMaker &record) {
        dbf::StoredParticipantRow row; // what the list file does not hold stays blank
        row.fio = participants.storedName(i);
        row.place = participants.place(i);
        if (!range.holds(row.place))
            row.place.reset();
        row.team = participants.storedTeam(i);
        row.seed = participants.seed(i);
        bound.make(record, row);
    });
}

// A list table of the older kind has no room for teams or seeds: the names are loaded, and the
// operator is told that the file's teams or seeds were not.
void tellTeamsLeft(const Participants &loaded, const dbf::DbfTable &list, const QString &path,
                   store::Ui &ui)
{
    const BoundRecord record(list);
    if (loaded.hasTeams() && !record.holds(kTeam))
        ui.showMessage(QStringLiteral("Команды из файла %1 не загружены: в таблице %2 нет поля %3. "
                                      "Участники загружены без команд.")
                           .arg(path, store::kListFile, kTeam));
    if (loaded.hasSeeds() && !record.holds(kSeed))
        ui.showMessage(QStringLiteral("Посев из файла %1 не загружен: в таблице %2 нет поля %3. "
                                      "Участники загружены без посева.")
                           .arg(path, store::kListFile, kSeed));
}

QString placeLimitText(int largest)
{
    return QStringLiteral("Номер участника в списке не может быть больше %1").arg(largest);
}

} // namespace

int placeLimit(const dbf::DbfTable &list)
{
    const int f = list.header().fieldIndex(kPlace);
    if (f < 0)
        return 0;
    int limit = 1;
    for (int i = 0; i < list.header().fields[size_t(f)].width && limit <= 32767; ++i)
        limit *= 10;
    return std::min(limit - 1, 32767);
}

bool canBeginRow(const store::Store &store)
{
    // The navigator asks at every change of the list, the first while it opens: the records as
    // far as the list has looked at them (it tells of a changed count), not a look at every one.
    const dbf::DbfTable &list = store.list();
    const int records = list.shownRowCount() - (list.state() == dbf::TableState::Insert ? 1 : 0);
    return list.active() && records < placeLimit(list);
}

void installListEvents(store::Store &store)
{
    store.list().onNewRecord = [&store](dbf::DbfTable &) { numberNewRow(store); };
    store.list().afterDelete = [&store](dbf::DbfTable &) { renumberAfterDelete(store); };
}

void numberNewRow(store::Store &store)
{
    // Told before the operator types a name that could never be written.
    const int number = store.list().recordCount() + 1;
    const int limit = placeLimit(store.list());
    if (number > limit) {
        throw Error(QStringLiteral("Номер участника в файле %1 может быть не больше %2: новую "
                                   "строку начать нельзя.")
                        .arg(store::kListFile)
                        .arg(limit));
    }
    store.list().setFieldInt(kPlace, number);
}

void renumberAfterDelete(store::Store &store)
{
    const int unnumbered = store.list().packAndRenumber(kPlace);
    if (unnumbered == 0 || store.placeLimitTold) {
        store.placeLimitTold = unnumbered > 0;
        return;
    }
    // Told once; the deletions after it renumber what fits without a word.
    store.placeLimitTold = true;
    const int largest = store.list().largestNumber(kPlace);
    throw Error(QStringLiteral("%1: участники после %2-го (ещё %3) оставлены со старыми номерами.")
                    .arg(placeLimitText(largest))
                    .arg(largest)
                    .arg(unnumbered));
}

void clearList(store::Store &store)
{
    if (store.list().active()) {
        store.list().zap();
        store.placeLimitTold = false;
    }
}

void saveList(store::Store &store, store::Ui &ui)
{
    const auto answer = ui.askFile(listRequest(true));
    if (!answer)
        return;
    const QString &path = answer->path;
    try {
        save(store, path, formatOf(*answer));
    } catch (const Error &e) {
        ui.showMessage(QStringLiteral("Список не сохранён в файл %1.\n%2").arg(path, e.message()));
    }
}

void loadList(store::Store &store, store::Ui &ui)
{
    const auto answer = ui.askFile(listRequest(false));
    if (!answer)
        return;
    dbf::DbfTable &list = store.list();
    if (const auto table = heldTable(store, answer->path)) {
        ui.showMessage(QStringLiteral("Список не загружен: файл %1 — это таблица %2, которую "
                                      "программа держит открытой.")
                           .arg(answer->path, *table));
        return;
    }
    if (!list.active()) {
        ui.showMessage(QStringLiteral("Ошибка загрузки из файла..."));
        return;
    }
    try {
        const int largest = list.largestNumber(kPlace);
        // Said before anything is written, and as the load does it.
        auto tellLimit = [&](qsizetype count, qsizetype tooWide = 0) {
            if (tooWide > 0)
                ui.showMessage(QStringLiteral("%1; номеров, которые список не вмещает, в файле: "
                                              "%2. Эти участники загружены без номеров.")
                                   .arg(placeLimitText(largest))
                                   .arg(tooWide));
            else if (count > largest)
                ui.showMessage(QStringLiteral("%1, а в файле %2 участников: участники после "
                                              "%3-го останутся без новых номеров.")
                                   .arg(placeLimitText(largest))
                                   .arg(count)
                                   .arg(largest));
            store.placeLimitTold = count > largest;
        };
        // Each record is checked as it is made; the first that cannot be stored leaves the list
        // file as it was.
        if (formatOf(*answer) == Format::Table) {
            const dbf::TableSnapshot table = dbf::TableSnapshot::read(answer->path);
            if (table.isCp866() && list.holdsRecordsOf(table.header())) {
                // A list of the list's own kind, as the save writes it: copied and checked.
                tellLimit(table.rowCount());
                list.replaceRecords(table);
                return;
            }
            const Participants participants = ListFile::readTable(table, answer->path);
            tellLimit(participants.size(), placesTooWide(participants, placeRange(list)));
            replaceList(list, participants);
            tellTeamsLeft(participants, list, answer->path, ui);
            return;
        }
        const Participants participants = ListFile::readCsv(answer->path, largest);
        tellLimit(participants.size(), placesTooWide(participants, placeRange(list)));
        replaceList(list, participants);
        tellTeamsLeft(participants, list, answer->path, ui);
    } catch (const Error &e) {
        // The operator is told why, so the file can be put right.
        ui.showMessage(QStringLiteral("Ошибка загрузки из файла...\n%1").arg(e.message()));
    }
}

} // namespace lotdraw::list
