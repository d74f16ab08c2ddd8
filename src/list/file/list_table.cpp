// The table reader: a list from a table file of any structure.
#include "common/error.h"
#include "dbf/table_snapshot.h"
#include "list/file/list_file.h"
#include "list/file/stored_text.h"

namespace lotdraw::list {

Participants ListFile::readTable(const QString &path)
{
    return readTable(dbf::TableSnapshot::read(path), path);
}

namespace {

// The team of record `r` into the participant appended last, checked as a name is.
void readTeam(const dbf::TableSnapshot &table, int r, int team, const ByteMap &map,
              Participants &out)
{
    const dbf::FieldDescriptor &d = table.header().fields[size_t(team)];
    const char *field = table.record(r) + d.offset;
    qsizetype size = d.width;
    while (size > 0 && (field[size - 1] == ' ' || field[size - 1] == '\0'))
        --size;
    if (size == 0)
        return;
    const QByteArrayView stored(field, size);
    char converted[kTeamWidth];
    const bool fits = table.isCp866()
                          ? size <= kTeamWidth && dbf::Cp866::instance().storableBytes(stored)
                          : map.convert(stored, converted, kTeamWidth);
    if (!fits)
        refuseTeam(r, table.text(r, team));
    out.appendTeam(table.isCp866() ? stored : QByteArrayView(converted, size));
}

// The seed of record `r`: blank, 0 or what is no number is none; a number beyond the seeds is
// refused.
void readSeed(const dbf::TableSnapshot &table, int r, int seed, Participants &out)
{
    const std::optional<int> number = table.number(r, seed);
    if (!number || *number == 0)
        return;
    if (*number < 0 || *number > kLargestSeed)
        refuseSeed(r, QString::number(*number));
    out.appendSeed(number);
}

} // namespace

Participants ListFile::readTable(const dbf::TableSnapshot &table, const QString &path)
{
    using dbf::participant::kFio;
    const int fio = table.fieldIndex(kFio);
    if (fio < 0)
        throw Error(QStringLiteral("В файле %1 нет поля %2").arg(path, kFio));
    if (table.header().fields[size_t(fio)].type != 'C')
        throw Error(QStringLiteral("Поле %1 в файле %2 не символьное").arg(kFio, path));
    const int place = table.fieldIndex(dbf::participant::kPlace);
    int team = table.fieldIndex(dbf::participant::kTeam);
    if (team >= 0 && table.header().fields[size_t(team)].type != 'C')
        team = -1; // some other program's team: not one this list can hold
    int seed = table.fieldIndex(kSeed);
    if (seed >= 0 && table.header().fields[size_t(seed)].type != 'N')
        seed = -1; // the same for a seed
    const int fioOffset = table.header().fields[size_t(fio)].offset;
    const int fioWidth = table.header().fields[size_t(fio)].width;
    const dbf::Cp866 &cp = dbf::Cp866::instance();
    const bool cp866 = table.isCp866();
    const ByteMap map(table.decoder());

    // Names of a table in code page 866 are checked and copied as they stand; others go through
    // a table of bytes. Nothing is decoded but to say why a name cannot be taken.
    Participants out;
    out.reserve(table.rowCount(), qsizetype(table.rowCount()) * kFioWidth);
    char converted[kFioWidth];
    for (int r = 0; r < table.rowCount(); ++r) {
        const char *field = table.record(r) + fioOffset;
        qsizetype size = fioWidth;
        while (size > 0 && (field[size - 1] == ' ' || field[size - 1] == '\0'))
            --size;
        const QByteArrayView stored(field, size);
        const bool fits =
            cp866 ? size <= kFioWidth && cp.storableBytes(stored) : map.convert(stored, converted);
        if (!fits)
            refuseName(r, table.text(r, fio));
        std::optional<int> number = 0;
        if (place >= 0) {
            number = table.number(r, place);
            if (!number && !table.isBlank(r, place))
                number = 0; // not a number: read as 0
        }
        out.append(cp866 ? stored : QByteArrayView(converted, size), number);
        if (team >= 0)
            readTeam(table, r, team, map, out);
        if (seed >= 0)
            readSeed(table, r, seed, out);
    }
    return out;
}

} // namespace lotdraw::list
