#include "list/list_commands.h"

#include "common/error.h"
#include "dbf/dbf_io.h"
#include "list/list_file.h"

#include <QFileInfo>
#include <algorithm>

namespace lotdraw::list {

using dbf::TableState;
using store::kFio;
using store::kPlace;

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

std::vector<Participant> listedParticipants(const dbf::DbfTable &list)
{
    // The participants as the list holds them, read without moving its cursor: not a new row
    // still being begun, nor a record marked deleted (as a copy of the table leaves them out).
    const int fio = list.fieldIndex(kFio);
    const int place = list.fieldIndex(kPlace);
    std::vector<Participant> out;
    out.reserve(size_t(list.recordCount()));
    int recNo = 0;
    for (int r = 0; r < list.rowCount(); ++r) {
        if (list.isInsertRow(r) || list.isDeleted(++recNo))
            continue;
        const QString number = list.rowText(r, place);
        out.push_back({list.rowText(r, fio),
                       number.isEmpty() ? std::nullopt : std::optional<int>(number.toInt())});
    }
    return out;
}

void save(dbf::DbfTable &list, const QString &path, Format format)
{
    if (!list.active())
        throw Error(QStringLiteral("список участников не открыт"));
    // What the operator typed goes into the file; an untouched new row is left as it is.
    if (list.state() != TableState::Browse && list.modified())
        list.post();
    if (format == Format::Table)
        list.copyTo(path);
    else
        dbf::io::writeWholeFile(path, ListFile::csvBytes(listedParticipants(list)));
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

void AT2NewRecord(store::Store &store)
{
    // Told before the operator types a name that could never be written.
    const int number = store.AT2.recordCount() + 1;
    const int limit = placeLimit(store.AT2);
    if (number > limit) {
        throw Error(QStringLiteral("Номер участника в файле %1 может быть не больше %2: новую "
                                   "строку начать нельзя.")
                        .arg(store::kListFile)
                        .arg(limit));
    }
    store.AT2.setFieldInt(kPlace, number);
}

void AT2AfterDelete(store::Store &store)
{
    store.AT2.packAndRenumber(kPlace);
}

void ToolButton9Click(store::Store &store)
{
    if (store.AT2.active())
        store.AT2.zap();
}

void ToolButton15Click(store::Store &store, store::Ui &ui)
{
    const auto answer = ui.askFile(listRequest(true));
    if (!answer)
        return;
    const QString &path = answer->path;
    try {
        save(store.AT2, path, formatOf(*answer));
    } catch (const Error &e) {
        ui.showMessage(QStringLiteral("Список не сохранён в файл %1.\n%2").arg(path, e.message()));
    }
}

void ToolButton16Click(store::Store &store, store::Ui &ui)
{
    const auto answer = ui.askFile(listRequest(false));
    if (!answer)
        return;
    dbf::DbfTable &list = store.AT2;
    try {
        const std::vector<Participant> participants = formatOf(*answer) == Format::Csv
                                                          ? ListFile::readCsv(answer->path)
                                                          : ListFile::readTable(answer->path);
        const size_t fields = list.boundFields().size();
        const size_t fio = size_t(list.fieldIndex(kFio));
        const size_t place = size_t(list.fieldIndex(kPlace));
        std::vector<dbf::FieldValue> values(participants.size() * fields);
        for (size_t i = 0; i < participants.size(); ++i) {
            values[i * fields + fio].text = participants[i].fio;
            values[i * fields + place].number = participants[i].place;
        }
        // Checks every value against the table before it writes anything.
        list.replaceRecords(values);
    } catch (const Error &) {
        ui.showMessage(QStringLiteral("Ошибка загрузки из файла..."));
    }
}

} // namespace lotdraw::list
