/*
 * Builds DBF table files in memory for tests. Values are padded to fixed widths by record(), and
 * bytes() puts the header, field descriptors, records and end mark together. The list functions
 * number their rows from 1. Nothing here compares a record's length with the fields, so whoever
 * adds a field must append its value to each record.
 */
#include "dbf_builder.h"

#include <QStringEncoder>
#include <QStringList>
#include <QtEndian>

namespace dbftest {

QByteArray Table::record(const QString &fio, const QByteArray &place, int placeWidth, int fioWidth)
{
    QStringEncoder enc("IBM866");
    // Encoded before cutting, so the width counts bytes of the file. Names lose their end, numbers
    // their leading digits: "123" in a width of 2 becomes "23".
    QByteArray f = QByteArray(enc.encode(fio)).left(fioWidth);
    f.append(QByteArray(fioWidth - f.size(), ' '));
    QByteArray p = place.right(placeWidth);
    p.prepend(QByteArray(placeWidth - p.size(), ' '));
    return f + p;
}

int Table::headerLength() const
{
    // Two fields give 32 + 64 + 1 = 97 bytes; versions 0x30 to 0x3F have 263 more after the field
    // terminator.
    return 32 + 32 * int(fields.size()) + 1 + ((version & 0xF0) == 0x30 ? 263 : 0);
}

int Table::recordLength() const
{
    // Starts at 1 for the deletion flag before each record.
    int n = 1;
    for (const Field &f : fields)
        n += f.width;
    return n;
}

QByteArray Table::bytes() const
{
    QByteArray out(headerLength(), '\0');
    out[0] = char(version);
    out[1] = char(126);
    out[2] = char(12);
    out[3] = char(1);
    qToLittleEndian<quint32>(quint32(records.size()), out.data() + 4);
    qToLittleEndian<quint16>(quint16(headerLength()), out.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength()), out.data() + 10);
    out[29] = char(language);
    for (size_t i = 0; i < fields.size(); ++i) {
        char *d = out.data() + 32 * (i + 1);
        // Cut to 10 so that the eleventh byte stays zero and ends the name.
        const QByteArray name = fields[i].name.left(10);
        std::copy(name.begin(), name.end(), d);
        d[11] = fields[i].type;
        d[16] = char(fields[i].width);
        d[17] = char(fields[i].decimals);
    }
    out[32 + 32 * int(fields.size())] = 0x0D;
    for (size_t i = 0; i < records.size(); ++i) {
        // `deleted` may be shorter than `records`; rows beyond it are live.
        out.append(i < deleted.size() && deleted[i] ? '*' : ' ');
        out.append(records[i]);
    }
    if (endMark)
        out.append(char(0x1A));
    return out;
}

QByteArray listFile(const QStringList &names)
{
    Table t;
    for (int i = 0; i < names.size(); ++i)
        t.records.push_back(Table::record(names[i], QByteArray::number(i + 1)));
    return t.bytes();
}

QByteArray teamListFile(const std::vector<std::pair<QString, QString>> &rows)
{
    Table t;
    t.fields.push_back({"TEAM", 'C', 30, 0});
    for (size_t i = 0; i < rows.size(); ++i) {
        // With a place width of 0 the second call yields just the team, padded to 30 bytes.
        t.records.push_back(Table::record(rows[i].first, QByteArray::number(qsizetype(i) + 1)) +
                            Table::record(rows[i].second, "", 0, 30));
    }
    return t.bytes();
}

QByteArray seedListFile(const std::vector<SeededRow> &rows)
{
    Table t;
    t.fields.push_back({"TEAM", 'C', 30, 0});
    t.fields.push_back({"SEED", 'N', 2, 0});
    for (size_t i = 0; i < rows.size(); ++i) {
        // Seed 0 means none and is left blank. Justifying does not cut, so a seed of three digits
        // would make the record too long.
        const QByteArray seed = rows[i].seed == 0 ? QByteArray() : QByteArray::number(rows[i].seed);
        t.records.push_back(Table::record(rows[i].fio, QByteArray::number(qsizetype(i) + 1)) +
                            Table::record(rows[i].team, "", 0, 30) + seed.rightJustified(2, ' '));
    }
    return t.bytes();
}

} // namespace dbftest
