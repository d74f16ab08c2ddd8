/*
 * Writes small DBF tables into a temporary directory and reads them back through
 * TableSnapshot::read, checking decoded text, numbers and skipped deleted records, then that
 * unreadable input throws lotdraw::Error.
 */
#include "common/error.h"
#include "dbf/table_snapshot.h"
#include "dbf_builder.h"
#include "test_support.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

using lotdraw::dbf::TableSnapshot;

TEST(TableSnapshot, ReadsLiveRecordsInTheFilesOwnCodePage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.dbf");
    dbftest::Table t;
    t.language = 0xC9; // code page 1251
    t.fields = {{"fio", 'C', 40, 0}, {"PLACE", 'N', 6, 2}};
    QStringEncoder cp1251("windows-1251");
    auto rec = [&](const QString &name, const QByteArray &place) {
        // Encode before padding: the field width of 40 counts bytes, and in this code page each
        // letter is one byte, so "Жуков" takes 5 and gets 35 spaces.
        QByteArray f = QByteArray(cp1251.encode(name));
        f.append(QByteArray(40 - f.size(), ' '));
        return f + place.rightJustified(6, ' ');
    };
    t.records = {rec("Жуков", "3.00"), rec("Удалён", "1"), rec("Юрьева", ""), rec("Ёж", "x")};
    t.deleted = {false, true, false, false};
    testsupport::writeAll(path, t.bytes());
    const TableSnapshot s = TableSnapshot::read(path);
    ASSERT_EQ(s.rowCount(), 3);
    // The lookups use a different letter case from the stored "fio" and "PLACE", so matching must
    // ignore case.
    const int fio = s.fieldIndex("FIO");
    const int place = s.fieldIndex("place");
    EXPECT_EQ(s.text(0, fio), "Жуков");
    // Rows count live records only: the deleted second record is skipped, so row 1 is the third
    // record written.
    EXPECT_EQ(s.text(1, fio), "Юрьева");
    EXPECT_EQ(s.text(2, fio), "Ёж");
    EXPECT_EQ(s.number(0, place), 3);
    // A blank number and the unparsable "x" both give nullopt, not zero.
    EXPECT_EQ(s.number(1, place), std::nullopt);
    EXPECT_EQ(s.number(2, place), std::nullopt);
}

TEST(TableSnapshot, FailsWithAReason)
{
    QTemporaryDir dir;
    EXPECT_THROW(TableSnapshot::read(dir.filePath("missing.dbf")), lotdraw::Error);
    // A directory exists but cannot be read as a table.
    EXPECT_THROW(TableSnapshot::read(dir.path()), lotdraw::Error);
    const QString path = dir.filePath("short.dbf");
    testsupport::writeAll(path, dbftest::listFile({"A", "B"}).left(120));
    EXPECT_THROW(TableSnapshot::read(path), lotdraw::Error);
}
