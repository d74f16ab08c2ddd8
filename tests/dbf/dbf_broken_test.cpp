/*
 * Feeds damaged and unusual table files to DbfTable and checks the outcome and, in several tests,
 * the bytes left on disk. The files are built in memory with dbftest, and some are then patched at
 * a header offset or cut short. The first three tests pass them to tryOpen, which writes the file,
 * opens it and reads two columns of the rows, turning a thrown Error into its text, so an empty
 * string means success. The last test also adds a record, to see that the version byte and a memo
 * pointer survive a write.
 */
#include "common/error.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "dbf_builder.h"
#include "test_support.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace lotdraw::dbf;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Opens the bytes as the list; returns the error's text, or "" when it opened.
QString tryOpen(const QString &path, const QByteArray &bytes, int *rows = nullptr)
{
    writeAll(path, bytes);
    // A fresh table for each call keeps anything remembered from an earlier open out of this one,
    // although the tests reuse a single path.
    DbfTable t;
    participant::bindFields(t);
    t.setTableName(path);
    t.setExclusive(true);
    try {
        t.open();
        // Walk every record and field, as the grid and the draw do.
        for (int r = 0; r < t.rowCount(); ++r) {
            t.rowText(r, 0);
            t.rowText(r, 1);
        }
        // Set only after the whole walk succeeded; on an error the caller's value stays as it was.
        if (rows)
            *rows = t.rowCount();
    } catch (const lotdraw::Error &e) {
        // The caller tells failure from success only by whether the returned text is empty, so an
        // Error without a message would pass for a good open.
        EXPECT_FALSE(t.active());
        EXPECT_FALSE(e.message().isEmpty());
        return e.message();
    }
    return QString();
}

// The header takes 32 + 2 * 32 + 1 = 97 bytes, each of the three records 1 + 35 + 4 = 40, and the
// end mark one more: 218 bytes in all.
QByteArray goodFile()
{
    return dbftest::listFile({"Иванов", "Петров", "Сидоров"});
}

// Works on its own copy, so one good file can serve many cases. In the layout of Table::bytes,
// offset 8 holds the header length and offset 10 the record length. Nothing checks the range: at +
// 2 must not exceed the size.
QByteArray withU16(QByteArray b, int at, quint16 v)
{
    qToLittleEndian<quint16>(v, b.data() + at);
    return b;
}

// The four-byte counterpart; at offset 4 it replaces the record count.
QByteArray withU32(QByteArray b, int at, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + at);
    return b;
}

} // namespace

// Every prefix of a good file opens or fails cleanly, and is never changed by the attempt.
TEST(BrokenTables, EveryPrefixOpensOrFailsCleanly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("name.dbf");
    const QByteArray good = goodFile();
    // Runs from 0 to 218 inclusive. At 217 only the end mark is gone and the file must open; at
    // 216 the last record has lost a byte and it must not.
    for (int n = 0; n <= good.size(); ++n) {
        const QByteArray prefix = good.left(n);
        int rows = -1;
        const QString error = tryOpen(path, prefix, &rows);
        EXPECT_EQ(readAll(path), prefix) << n;
        // Without the end mark the file is still whole; any shorter and it is not.
        if (n >= good.size() - 1)
            EXPECT_TRUE(error.isEmpty()) << n << error.toStdString();
        else
            EXPECT_FALSE(error.isEmpty()) << n;
    }
}

TEST(BrokenTables, EachKindOfDamageIsRefusedWithAReason)
{
    const QByteArray good = goodFile();
    const int h = 32 + 64 + 1;
    struct Case {
        const char *what;
        QByteArray bytes;
        const char *contains;
    };
    dbftest::Table noTerminator;
    QByteArray noTerm = noTerminator.bytes();
    // Byte 96 follows the header's 32 bytes and two 32-byte descriptors; Table::bytes puts the
    // 0x0D that closes the field list there.
    noTerm[32 + 64] = 'X';
    dbftest::Table zeroWidth;
    // The record length is derived from the widths, here 1 + 35 + 0 = 36, so the header agrees
    // with itself and the width alone is at fault.
    zeroWidth.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 0, 0}};
    dbftest::Table hugeNumber;
    hugeNumber.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 200, 0}};
    dbftest::Table noName;
    noName.fields = {{"", 'C', 35, 0}, {"PLACE", 'N', 4, 0}};
    dbftest::Table noFields;
    noFields.fields = {};
    // The true lengths are 97 and 40. A header length of 80 ends halfway through the second
    // descriptor, and a count of 4 needs 97 + 160 = 257 bytes where 218 exist. The largest count
    // times 40 no longer fits in 32 bits.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), "короче заголовка"},
        {"text file", QByteArray("FIO;PLACE\nИванов;1\nПетров;2\nСидоров;3\n"), "версия"},
        {"unknown version", QByteArray(1, '\x07') + good.mid(1), "версия файла 0x07"},
        {"unknown dBASE IV kind", QByteArray(1, '\x8E') + good.mid(1), "версия файла 0x8E"},
        {"header length too small", withU16(good, 8, 20), "длина заголовка"},
        {"header length past the end", withU16(good, 8, 60000), "длина заголовка"},
        {"header length cuts the descriptors", withU16(good, 8, 80), "нет конца списка полей"},
        {"record length too small", withU16(good, 10, 20), "длина записи"},
        {"record length too large", withU16(good, 10, 400), "длина записи"},
        {"record length zero", withU16(good, 10, 0), "длина записи"},
        {"count past the end", withU32(good, 4, 4), "записей (4)"},
        {"absurd count", withU32(good, 4, 0xFFFFFFFFu), "записей"},
        {"no terminator", noTerm, "нет конца списка полей"},
        {"zero width", zeroWidth.bytes(), "нулевой ширины"},
        {"absurd numeric width", hugeNumber.bytes(), "ширина числового поля"},
        {"nameless field", noName.bytes(), "без имени"},
        {"no fields", noFields.bytes(), "нет полей"},
        {"FoxPro without its block",
         [&] {
             // Only the version changes, so the header stays at 97 bytes, while
             // Table::headerLength gives 360 for this version.
             QByteArray b = good;
             b[0] = '\x30';
             return b;
         }(),
         "длина заголовка"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("name.dbf");
    for (const Case &c : cases) {
        const QString error = tryOpen(path, c.bytes);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.contains)))
            << c.what << ": " << error.toStdString();
        EXPECT_EQ(readAll(path), c.bytes) << c.what;
    }
    // A version this program does not know is not called damaged.
    EXPECT_EQ(tryOpen(path, QByteArray(1, '\x07') + good.mid(1)),
              "Не поддерживается версия файла 0x07");
    (void)h;
}

TEST(BrokenTables, OtherFlavoursOfTheFormatOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("name.dbf");
    struct Case {
        quint8 version;
        quint8 language;
    };
    // Version 0x30 also exercises the longer header, because Table::bytes adds 263 bytes after the
    // field list for it.
    for (const Case c : {Case{0x03, 0x26}, Case{0x03, 0x00}, Case{0x30, 0x65}, Case{0x83, 0x65},
                         Case{0xF5, 0x26}, Case{0x04, 0x65}, Case{0x8B, 0x26}}) {
        dbftest::Table t;
        t.version = c.version;
        t.language = c.language;
        t.records.push_back(dbftest::Table::record("Ёжиков", "1"));
        int rows = 0;
        EXPECT_EQ(tryOpen(path, t.bytes(), &rows), QString()) << int(c.version);
        EXPECT_EQ(rows, 1);
    }
}

// dBASE IV tables, with a memo field beside the bound ones too, open and stay dBASE IV tables
// when written.
TEST(BrokenTables, DbaseFourTablesOpenAndKeepTheirVersion)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("name.dbf");
    for (const quint8 version : {quint8(0x04), quint8(0x8B)}) {
        SCOPED_TRACE(int(version));
        dbftest::Table t;
        t.version = version;
        t.fields = {{"FIO", 'C', 35, 0}, {"NOTES", 'M', 10, 0}, {"PLACE", 'N', 4, 0}};
        // A place width of 0 makes record() return just the 35 bytes of FIO; the memo pointer and
        // PLACE are then added by hand, giving 49 bytes, or 50 with the deletion flag.
        t.records.push_back(dbftest::Table::record("Ёжиков", "", 0) + "         1" + "   1");
        writeAll(path, t.bytes());
        DbfTable table;
        participant::bindFields(table);
        table.setTableName(path);
        table.setExclusive(true);
        ASSERT_NO_THROW(table.open());
        EXPECT_EQ(table.fieldText("FIO"), "Ёжиков");
        table.append();
        table.setFieldText("FIO", "Новиков");
        table.post();
        table.close();
        const QByteArray written = readAll(path);
        // The cast matters where char is signed: 0x8B would otherwise compare as a negative
        // number.
        EXPECT_EQ(quint8(written[0]), version);
        // Offset 165 is the 129-byte header, the deletion flag and FIO. It lies in the first
        // record, which the append must leave alone.
        EXPECT_EQ(written.mid(32 + 96 + 1 + 1 + 35, 10), QByteArray("         1"))
            << "the memo field's pointer is kept";
    }
}
