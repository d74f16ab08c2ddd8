/*
 * Exercises DbfTable against real files on disk, from opening and field binding through cursor
 * moves, edits and whole-file rewrites to failed writes. A typical test builds the bytes of a
 * table, writes them into a temporary directory, opens them through the fixture, drives the
 * cursor, and then checks both the rows in memory and the raw bytes of the file. Results that must
 * survive a reopen are checked by closing the table and opening the same path again, in that order
 * because an exclusive open refuses a second one. One test starts this same executable as a child
 * process, so that the lock is also tried from outside.
 */
#include "common/error.h"
#include "dbf/create_table.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "dbf_builder.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QtEndian>
#include <gtest/gtest.h>

using lotdraw::Abort;
using lotdraw::Error;
using namespace lotdraw::dbf;
using testsupport::readAll;
using testsupport::writeAll;

using testsupport::errorOf;

namespace {

// Must run before open(), which checks the file's fields against the bound ones. It leaves FIO at
// index 0 and PLACE at index 1; TEAM is not bound here, but by an open that finds it in the file.
void bindParticipant(DbfTable &t)
{
    participant::bindFields(t);
}

// The test framework builds a new fixture for each test, so each starts with its own empty
// directory and no test sees another's files. Tables held as locals in a test body are destroyed
// before the directory is.
class TableTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Initialised from dir, so it has to stay declared after it: members are initialised in
    // declaration order.
    QString path = dir.filePath(QStringLiteral("name.dbf"));

    // Overwrites whatever is at path before opening it, so a test can call this repeatedly with
    // different contents. If the open throws, the written file stays in place and can still be
    // compared.
    std::unique_ptr<DbfTable> openFile(const QByteArray &bytes, bool exclusive = true)
    {
        writeAll(path, bytes);
        return openExisting(exclusive);
    }
    // Opens path as it stands on disk, which shows what was really stored and not what an earlier
    // table object held in memory. A table still holding the file exclusively must be closed
    // first.
    std::unique_ptr<DbfTable> openExisting(bool exclusive = true)
    {
        auto t = std::make_unique<DbfTable>();
        bindParticipant(*t);
        // Name and mode are set before open() because an open table refuses to change either.
        t->setTableName(path);
        t->setExclusive(exclusive);
        t->open();
        return t;
    }
    // Column 0 is FIO, the first bound field. Rows count from 0 and include a new row that has
    // been begun but not posted, so the list can be longer than recordCount().
    QStringList names(DbfTable &t)
    {
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.rowText(r, 0);
        return out;
    }
    // Column 1 is PLACE. The values are compared as text because a blank number reads as an empty
    // string, which an integer could not tell from 0.
    QStringList numbers(DbfTable &t)
    {
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.rowText(r, 1);
        return out;
    }
    // The file's own invariants after any write of ours.
    void expectFileSound(int records)
    {
        const QByteArray f = readAll(path);
        // A failed ASSERT returns from this helper only, not from the calling test. It keeps the
        // fixed header offsets read below inside the array.
        ASSERT_GE(f.size(), 32);
        const quint32 count = qFromLittleEndian<quint32>(f.constData() + 4);
        const quint16 headerLength = qFromLittleEndian<quint16>(f.constData() + 8);
        const quint16 recordLength = qFromLittleEndian<quint16>(f.constData() + 10);
        EXPECT_EQ(count, quint32(records));
        EXPECT_EQ(quint8(f[29]), 0x65);
        // The last byte counted is the end mark. With the usual two fields the header is 32 + 2 *
        // 32 + 1 = 97 bytes and a record 1 + 35 + 4 = 40, so four records give 97 + 160 + 1 = 258.
        // Leftover bytes after the mark would fail here.
        EXPECT_EQ(f.size(), headerLength + qint64(records) * recordLength + 1);
        EXPECT_EQ(f.back(), char(0x1A));
        const QDate today = QDate::currentDate();
        // The header keeps the date of last update in three bytes, the year as an offset from
        // 1900. A test must therefore have written through the table code before calling this.
        EXPECT_EQ(quint8(f[1]) + 1900, today.year());
        EXPECT_EQ(quint8(f[2]), today.month());
        EXPECT_EQ(quint8(f[3]), today.day());
    }
};

} // namespace

// ---- opening --------------------------------------------------------------------------------

TEST_F(TableTest, OpenFailuresSayWhy)
{
    // The file is a function, so the bytes are built only when its case runs. The lambdas capture
    // the tables by reference, which holds because the tables outlive the loop.
    struct Case {
        const char *what;
        std::function<QByteArray()> file;
        QString message;
    };
    dbftest::Table noFio;
    noFio.fields = {{"NAME", 'C', 35, 0}, {"PLACE", 'N', 4, 0}};
    dbftest::Table wide;
    // PLACE binds as SmallInt only when it is numeric, at most 4 wide and without decimals. Width
    // 5, or width 4 with one decimal, already counts as Float and is refused.
    wide.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 5, 0}};
    dbftest::Table decimals;
    decimals.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 4, 1}};
    dbftest::Table placeChar;
    placeChar.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'C', 4, 0}};
    dbftest::Table fioNumber;
    fioNumber.fields = {{"FIO", 'N', 10, 0}, {"PLACE", 'N', 4, 0}};
    dbftest::Table narrow;
    // A text field of the right type but the wrong width gets a different message from a type
    // mismatch: it names the width found and the width needed.
    narrow.fields = {{"FIO", 'C', 20, 0}, {"PLACE", 'N', 4, 0}};
    dbftest::Table teamWide;
    teamWide.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 4, 0}, {"TEAM", 'C', 40, 0}};
    dbftest::Table teamNumber;
    teamNumber.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 4, 0}, {"TEAM", 'N', 5, 0}};
    const std::vector<Case> cases = {
        {"no FIO", [&] { return noFio.bytes(); }, "Field 'FIO' not found"},
        {"PLACE N5", [&] { return wide.bytes(); },
         "Type mismatch for field 'PLACE', expecting: SmallInt actual: Float"},
        {"PLACE N4.1", [&] { return decimals.bytes(); },
         "Type mismatch for field 'PLACE', expecting: SmallInt actual: Float"},
        {"PLACE C", [&] { return placeChar.bytes(); },
         "Type mismatch for field 'PLACE', expecting: SmallInt actual: String"},
        {"FIO N", [&] { return fioNumber.bytes(); },
         "Type mismatch for field 'FIO', expecting: String actual: Float"},
        {"FIO C20", [&] { return narrow.bytes(); },
         "Поле 'FIO' имеет ширину 20, а должно иметь ширину 35"},
        // The team may be missing, but a team field there must be the record's.
        {"TEAM C40", [&] { return teamWide.bytes(); },
         "Поле 'TEAM' имеет ширину 40, а должно иметь ширину 30"},
        {"TEAM N", [&] { return teamNumber.bytes(); },
         "Type mismatch for field 'TEAM', expecting: String actual: Float"},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = c.file();
        // openFile writes this case's bytes first, so the cases do not depend on each other. The
        // comparison that follows shows that a refused open has not touched even the header.
        EXPECT_EQ(errorOf([&] { openFile(bytes); }), c.message) << c.what;
        EXPECT_EQ(readAll(path), bytes) << c.what << ": the file must not change";
    }
}

// The message parts are separated by carriage returns, not newlines. After the failure the table
// is inactive and can still be asked for its record count, which is 0.
TEST_F(TableTest, MissingFileGivesThreeLineText)
{
    DbfTable t;
    bindParticipant(t);
    t.setTableName(path);
    EXPECT_EQ(errorOf([&] { t.open(); }),
              QStringLiteral("Table does not exist.\rFile or directory does not exist.\rFile: ") +
                  path);
    EXPECT_FALSE(t.active());
    EXPECT_EQ(t.recordCount(), 0);
}

TEST_F(TableTest, FieldsBindByNameInAnyOrderAndCase)
{
    dbftest::Table t;
    t.fields = {{"place", 'N', 2, 0}, {"extra", 'C', 3, 0}, {"fio", 'C', 35, 0}};
    // The bytes follow the file's field order: 2 for place, 3 for extra and 35 for fio. Reading
    // the right values shows that offsets come from the file's header and not from the order of
    // binding.
    t.records.push_back(QByteArray(" 7") + "abc" + dbftest::Table::record("Петров", "", 0));
    auto table = openFile(t.bytes());
    EXPECT_EQ(table->fieldText("FIO"), QStringLiteral("Петров"));
    EXPECT_EQ(table->fieldInt("PLACE"), 7);
}

// One table object is opened on three files in turn, with, without and again with a TEAM field.
// This shows that the binding is decided anew at each open: it must vanish for the second file and
// come back for the third.
TEST_F(TableTest, TheTeamIsBoundByEachOpenThatFindsItInTheFile)
{
    dbftest::Table withTeam;
    withTeam.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 4, 0}, {"TEAM", 'C', 30, 0}};
    // A record here is two padded pieces joined: 35 + 4 bytes for name and place, then 30 bytes
    // for the team with a place of width 0.
    withTeam.records.push_back(dbftest::Table::record("Петров", "1") +
                               dbftest::Table::record("Динамо", "", 0, 30));
    const QString other = dir.filePath("other.dbf");
    writeAll(other, dbftest::listFile({"Иванов"}));

    DbfTable t;
    bindParticipant(t);
    EXPECT_EQ(t.fieldIndex("TEAM"), -1); // nothing is known of a file not yet opened
    for (const bool team : {true, false, true}) {
        // Written again before each use, since the first pass changes the team in this file and
        // the third expects the original one.
        if (team)
            writeAll(path, withTeam.bytes());
        t.setTableName(team ? path : other);
        t.setExclusive(true);
        t.open();
        ASSERT_EQ(t.boundFields().size(), team ? 3u : 2u);
        // The record's own fields keep their places; the team comes after them.
        EXPECT_EQ(t.fieldIndex("FIO"), 0);
        EXPECT_EQ(t.fieldIndex("PLACE"), 1);
        EXPECT_EQ(t.fieldIndex("TEAM"), team ? 2 : -1);
        EXPECT_EQ(t.fieldText("FIO"), team ? "Петров" : "Иванов");
        if (team) {
            EXPECT_EQ(t.fieldText("TEAM"), "Динамо");
            t.edit();
            t.setFieldText("TEAM", "Спартак  ");
            t.post();
            EXPECT_EQ(t.fieldText("TEAM"), "Спартак");
        } else {
            EXPECT_EQ(errorOf([&] { t.fieldText("TEAM"); }), "Field 'TEAM' not found");
        }
        // Needed before the next pass, because setTableName refuses a different name while the
        // table is open.
        t.close();
    }
}

// Setting a value the table already has is accepted even while it is open; only a real change is
// refused.
TEST_F(TableTest, SettingsOfAnOpenTableAreGuarded)
{
    auto t = openFile(dbftest::listFile({"A"}));
    EXPECT_NO_THROW(t->setTableName(path));
    EXPECT_NO_THROW(t->setExclusive(true));
    EXPECT_EQ(errorOf([&] { t->setTableName(path + "x"); }),
              "Cannot perform this operation on an open table");
    EXPECT_EQ(errorOf([&] { t->setExclusive(false); }),
              "Cannot perform this operation on an open table");
    EXPECT_NO_THROW(t->open()); // a second open changes nothing
    EXPECT_EQ(t->recNo(), 1);
}

// The other process of the lock test: opens the table named in the environment and prints what
// happened.
TEST(LockChild, OpenTable)
{
    // The variable both names the file and marks the process as the child. In an ordinary run of
    // all tests it is unset, and the test skips itself.
    const QString path = qEnvironmentVariable("LOTDRAW_LOCK_CHILD");
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of ExclusiveOpenLocksOutOtherProcesses";
    DbfTable t;
    bindParticipant(t);
    t.setTableName(path);
    t.setExclusive(true);
    try {
        t.open();
        // The RESULT: prefix lets the parent find this line among the test framework's own output
        // on the same stream.
        printf("RESULT:opened\n");
    } catch (const Error &e) {
        printf("RESULT:%s\n", e.what());
    }
}

TEST_F(TableTest, ExclusiveOpenLocksOutOtherProcesses)
{
    auto first = openFile(dbftest::listFile({"A", "B"}));
    auto runChild = [&] {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LOTDRAW_LOCK_CHILD", path);
        child.setProcessEnvironment(env);
        // Runs this executable again with a filter that selects only the child test, so no
        // separate helper program is needed.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=LockChild.OpenTable")});
        child.waitForFinished(60000);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const int at = out.indexOf("RESULT:");
        // Skips the 7 characters of "RESULT:" and keeps one line, so the second line of the lock
        // message, which gives the reason, is dropped here. Without a marker the whole output is
        // returned, so a failed comparison shows what the child printed.
        return at < 0 ? out : out.mid(at + 7).section('\n', 0, 0);
    };
    EXPECT_EQ(runChild(), QStringLiteral("Unable to open table: ") + path);
    // In this process too, a second open of the same file is refused.
    DbfTable second;
    bindParticipant(second);
    second.setTableName(path);
    second.setExclusive(true);
    EXPECT_EQ(errorOf([&] { second.open(); }),
              "Unable to open table: " + path + "\nфайл занят другой программой");
    // The holder is unaffected, also across a pack that replaces the file.
    first->deleteRecord();
    first->pack();
    EXPECT_EQ(runChild(), QStringLiteral("Unable to open table: ") + path);
    EXPECT_EQ(names(*first), QStringList{"B"});
    first->close();
    EXPECT_EQ(runChild(), QStringLiteral("opened"));
}

// ---- values ---------------------------------------------------------------------------------

TEST_F(TableTest, NamesKeepLeadingSpacesLoseTrailingOnesAndAreCut)
{
    auto t = openFile(dbftest::listFile({}));
    t->append();
    t->setFieldText("FIO", "  Иванов Иван   ");
    t->post();
    EXPECT_EQ(t->fieldText("FIO"), QStringLiteral("  Иванов Иван"));
    t->append();
    // The cut happens when the value is set, not when it is posted: 40 characters already read
    // back as 35 before the post.
    t->setFieldText("FIO", QString(40, QChar(0x0416)));
    EXPECT_EQ(t->fieldText("FIO"), QString(35, QChar(0x0416)));
    t->post();
    t->close();
    const QByteArray f = readAll(path);
    // The header is 32 bytes, two field descriptors of 32 each and one terminator, 97 in all. Each
    // record starts with a flag byte, so the first name begins at 98 and the second, one 40-byte
    // record later, at 138.
    const int h = 32 + 64 + 1;
    // Code page 866 in the file: "Иванов" is 88 A2 A0 AD AE A2, Ж is 86.
    EXPECT_EQ(f.mid(h + 1, 8), QByteArray("  \x88\xa2\xa0\xad\xae\xa2"));
    EXPECT_EQ(f.mid(h + 40 + 1, 35), QByteArray(35, '\x86'));
    auto again = openExisting();
    EXPECT_EQ(names(*again), (QStringList{"  Иванов Иван", QString(35, QChar(0x0416))}));
}

// Leading spaces are skipped, but a trailing or inner space, a letter or a lone minus makes the
// value 0. An entirely blank field is a case of its own: its text is empty while its integer is 0.
TEST_F(TableTest, NumbersReadAsTheTablesRead)
{
    struct Case {
        QByteArray stored;
        QString text;
        int number;
    };
    const std::vector<Case> cases = {
        {"  12", "12", 12}, {"   0", "0", 0},   {"    ", "", 0},  {"  -5", "-5", -5},
        {"12  ", "0", 0},   {" 1 2", "0", 0},   {"  ab", "0", 0}, {"9999", "9999", 9999},
        {"   -", "0", 0},   {"0012", "12", 12},
    };
    dbftest::Table table;
    for (const Case &c : cases)
        table.records.push_back(dbftest::Table::record("x", c.stored));
    auto t = openFile(table.bytes());
    for (size_t i = 0; i < cases.size(); ++i) {
        // Record numbers count from 1, while the cases, like rows, count from 0.
        t->go(int(i) + 1);
        EXPECT_EQ(t->fieldText("PLACE"), cases[i].text) << cases[i].stored.constData();
        EXPECT_EQ(t->fieldInt("PLACE"), cases[i].number) << cases[i].stored.constData();
    }
}

// The width is checked by post, not by setFieldInt: 100 is accepted into a field of width 2 and
// refused only when it is to be written. The table stays in Edit, so the value can be corrected to
// 99 and posted without starting again.
TEST_F(TableTest, ANumberTooWideFailsThePostAndWritesNothing)
{
    dbftest::Table table;
    table.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 2, 0}};
    table.records.push_back(dbftest::Table::record("A", "1", 2));
    const QByteArray before = table.bytes();
    auto t = openFile(before);
    t->edit();
    t->setFieldInt("PLACE", 100);
    EXPECT_EQ(errorOf([&] { t->post(); }), "Translate error. Value out of bounds");
    EXPECT_EQ(t->state(), TableState::Edit);
    EXPECT_EQ(readAll(path), before);
    t->setFieldInt("PLACE", 99);
    t->post();
    EXPECT_EQ(t->fieldInt("PLACE"), 99);
}

// Text is checked when it is set, before it reaches the record. A refused value leaves the old one
// in place and does not mark the record as modified.
TEST_F(TableTest, CharactersOutsideCodePage866AreRefusedByName)
{
    auto t = openFile(dbftest::listFile({"A"}));
    t->edit();
    EXPECT_EQ(errorOf([&] { t->setFieldText("FIO", "Цена 5€"); }),
              "Символ «€» (U+20AC) нельзя сохранить в таблице: его нет в кодовой странице 866");
    EXPECT_EQ(errorOf([&] { t->setFieldText("FIO", "a\tb"); }),
              "Управляющий символ U+0009 нельзя сохранить в таблице");
    // The null character is a control character like any other.
    const QString withNull = QStringLiteral("Иван") + QChar(0) + QStringLiteral("ов");
    EXPECT_EQ(errorOf([&] { t->setFieldText("FIO", withNull); }),
              "Управляющий символ U+0000 нельзя сохранить в таблице");
    // The result is a 0-based position: the four letters before the null character occupy 0 to 3.
    // When everything can be stored there is no position at all.
    EXPECT_EQ(firstUnstorable(withNull), 4);
    EXPECT_EQ(firstUnstorable("Ёлкин"), std::nullopt);
    EXPECT_EQ(t->fieldText("FIO"), "A");
    EXPECT_FALSE(t->modified());
    t->setFieldText("FIO", "Ёлкин №5 ё");
    t->post();
    EXPECT_EQ(t->fieldText("FIO"), "Ёлкин №5 ё");
}

TEST_F(TableTest, UnboundFieldsKeepTheirBytesAndNewRecordsLeaveThemBlank)
{
    dbftest::Table table;
    table.fields = {{"FIO", 'C', 35, 0}, {"NOTE", 'C', 5, 0}, {"PLACE", 'N', 4, 0}};
    table.records.push_back(dbftest::Table::record("A", "", 0) + "hello" + "   1");
    auto t = openFile(table.bytes());
    t->edit();
    t->setFieldText("FIO", "B");
    t->post();
    t->append();
    t->setFieldText("FIO", "C");
    t->post();
    t->close();
    const QByteArray f = readAll(path);
    // Three fields make the header 32 + 3 * 32 + 1 = 129 bytes, and a record is 45. NOTE follows
    // the flag and the 35 bytes of FIO, so it lies at 129 + 36 = 165 in the first record and at
    // 210 in the second.
    const int h = 32 + 96 + 1;
    const int len = 1 + 35 + 5 + 4;
    EXPECT_EQ(f.mid(h + 36, 5), QByteArray("hello"));
    EXPECT_EQ(f.mid(h + len + 36, 5), QByteArray("     "));
}

// ---- the cursor ------------------------------------------------------------------------------

TEST_F(TableTest, ANewRowBegunInTheMiddleIsWrittenAtTheEnd)
{
    auto t = openFile(dbftest::listFile({"A", "B", "C"}));
    int events = 0;
    t->onNewRecord = [&](DbfTable &table) {
        ++events;
        // The row being begun is not yet in recordCount(), which is still 3 here, so the new row
        // gets 4. rowCount() does include it.
        table.setFieldInt("PLACE", table.recordCount() + 1);
    };
    t->go(2);
    // The begun row is shown at the cursor, before B, and pushes B and C down. Posting moves it to
    // the end, since records are stored in file order.
    t->insert();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(t->currentRow(), 1);
    EXPECT_EQ(t->rowCount(), 4);
    EXPECT_FALSE(t->modified()) << "a value set by the event is not the operator's change";
    EXPECT_EQ(names(*t), (QStringList{"A", "", "B", "C"}));
    EXPECT_EQ(t->rowText(1, 1), "4");
    t->setFieldText("FIO", "D");
    t->post();
    EXPECT_EQ(names(*t), (QStringList{"A", "B", "C", "D"}));
    EXPECT_EQ(numbers(*t), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(t->recNo(), 4);
    expectFileSound(4);
}

// Leaving a row settles it: a changed row is posted and an untouched new one is dropped. Any kind
// of move counts, whether goTop, skip or goToRow.
TEST_F(TableTest, MovesPostChangesAndDropUntouchedNewRows)
{
    auto t = openFile(dbftest::listFile({"A", "B"}));
    t->append();
    t->goTop(); // untouched: dropped
    EXPECT_EQ(t->recordCount(), 2);
    EXPECT_EQ(t->state(), TableState::Browse);
    t->edit();
    t->setFieldText("FIO", "A2");
    t->skip(1); // changed: posted
    EXPECT_EQ(t->recNo(), 2);
    t->append();
    t->setFieldText("FIO", "C");
    t->goToRow(0);
    EXPECT_EQ(names(*t), (QStringList{"A2", "B", "C"}));
    // Closed first, because the reopened table wants the file exclusively too.
    t->close();
    auto again = openExisting();
    EXPECT_EQ(names(*again), (QStringList{"A2", "B", "C"}));
}

// An explicit post writes a new row even if nothing was typed, unlike a move, which would drop it.
// Cancelling returns to the record that was current before.
TEST_F(TableTest, PostWritesAnUntouchedNewRowAndCancelDropsIt)
{
    auto t = openFile(dbftest::listFile({"A"}));
    t->append();
    t->cancel();
    EXPECT_EQ(t->recordCount(), 1);
    EXPECT_EQ(t->recNo(), 1);
    t->append();
    t->post();
    EXPECT_EQ(t->recordCount(), 2);
    t->edit();
    t->setFieldText("FIO", "changed");
    // The cursor is on the blank record just posted, so cancelling brings back an empty name and
    // not "A".
    t->cancel();
    EXPECT_EQ(t->fieldText("FIO"), "");
}

// With no record to edit, edit() turns into an insert and fires onNewRecord. A second edit() keeps
// the current state and does not fire the event again.
TEST_F(TableTest, EditOnAnEmptyTableBeginsANewRow)
{
    auto t = openFile(dbftest::listFile({}));
    int events = 0;
    t->onNewRecord = [&](DbfTable &) { ++events; };
    EXPECT_TRUE(t->eof());
    t->edit();
    EXPECT_EQ(t->state(), TableState::Insert);
    EXPECT_EQ(events, 1);
    t->edit(); // nothing while editing
    EXPECT_EQ(events, 1);
    t->post();
    EXPECT_EQ(t->recordCount(), 1);
}

// An Abort thrown by an event passes through to the caller, and the table is put back as it was:
// Browse state, same record, same rows. A refused delete does not reach afterDelete.
TEST_F(TableTest, EventsThatAbortRefuseTheAction)
{
    auto t = openFile(dbftest::listFile({"A", "B"}));
    const QByteArray before = readAll(path);
    t->onNewRecord = [](DbfTable &) { throw Abort(); };
    t->beforeDelete = [](DbfTable &) { throw Abort(); };
    bool afterDelete = false;
    t->afterDelete = [&](DbfTable &) { afterDelete = true; };
    t->go(2);
    EXPECT_THROW(t->insert(), Abort);
    EXPECT_EQ(t->state(), TableState::Browse);
    EXPECT_EQ(t->recNo(), 2);
    EXPECT_EQ(t->rowCount(), 2);
    EXPECT_THROW(t->append(), Abort);
    EXPECT_THROW(t->deleteRecord(), Abort);
    EXPECT_FALSE(afterDelete);
    EXPECT_EQ(names(*t), (QStringList{"A", "B"}));
    EXPECT_EQ(readAll(path), before);
    t->close();
    // An empty table refuses the new row that an edit begins.
    writeAll(path, dbftest::listFile({}));
    auto empty = openExisting();
    empty->onNewRecord = [](DbfTable &) { throw Abort(); };
    EXPECT_THROW(empty->edit(), Abort);
    EXPECT_EQ(empty->state(), TableState::Browse);
    EXPECT_EQ(empty->rowCount(), 0);
}

// The record leaves the rows at once, but the file only with the rewrite: it is never marked.
TEST_F(TableTest, DeleteSettlesAnEditRunsItsEventsAndMarksNothing)
{
    auto t = openFile(dbftest::listFile({"A", "B", "C"}));
    QStringList log;
    t->beforeDelete = [&](DbfTable &table) { log << "before " + table.fieldText("FIO"); };
    // Runs when the record has left the rows but is still in the file. Packing from inside this
    // event is allowed and is what finally removes the record from disk.
    t->afterDelete = [&](DbfTable &table) {
        const QByteArray file = readAll(path);
        // Offset of the second record's flag byte: a 97-byte header plus one 40-byte record, 137.
        // A blank there means the record is not marked as deleted.
        const int second = 32 + 64 + 1 + 40;
        log << "after " + names(table).join(',') + " current " + table.fieldText("FIO") +
                   " flag '" + QChar(file[second]) + "' " + file.mid(second + 1, 2);
        table.pack();
    };
    t->go(2);
    t->edit();
    t->setFieldText("FIO", "B2");
    // The pending edit is posted first, which is why both beforeDelete and the file show B2 and
    // not B.
    t->deleteRecord();
    EXPECT_EQ(log, (QStringList{"before B2", "after A,C current C flag ' ' B2"}));
    EXPECT_EQ(names(*t), (QStringList{"A", "C"}));
    EXPECT_EQ(t->recNo(), 1);
    expectFileSound(2);
    // A delete while a new row is begun only drops that row.
    log.clear();
    t->append();
    t->setFieldText("FIO", "typed");
    t->deleteRecord();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(names(*t), (QStringList{"A", "C"}));
}

// Standing on the last record is not yet the end; one more skip is. recNo() then stays at 2, so
// loops must test eof() and not the record number.
TEST_F(TableTest, EndOfTableHoldsOnlyPastTheLastRecord)
{
    auto t = openFile(dbftest::listFile({"A", "B"}));
    EXPECT_FALSE(t->eof());
    EXPECT_TRUE(t->bof());
    t->goBottom();
    EXPECT_FALSE(t->eof());
    t->skip(1);
    EXPECT_TRUE(t->eof());
    EXPECT_EQ(t->recNo(), 2);
    t->goTop();
    QStringList walked;
    while (!t->eof()) {
        walked << t->fieldText("FIO");
        t->skip(1);
    }
    EXPECT_EQ(walked, (QStringList{"A", "B"}));
    EXPECT_EQ(errorOf([&] { t->go(3); }), "В таблице name.dbf нет записи 3.");
}

// Reading needs only an open table, writing also needs Edit or Insert. Once closed, reading a
// field is an error, but recordCount() still answers with 0.
TEST_F(TableTest, FieldWritesNeedEditOrInsert)
{
    auto t = openFile(dbftest::listFile({"A"}));
    EXPECT_EQ(errorOf([&] { t->setFieldText("FIO", "x"); }),
              "Запись таблицы name.dbf не редактируется.");
    EXPECT_EQ(errorOf([&] { t->fieldText("NOPE"); }), "Field 'NOPE' not found");
    t->close();
    EXPECT_EQ(errorOf([&] { t->fieldText("FIO"); }), "Таблица name.dbf не открыта.");
    EXPECT_EQ(t->recordCount(), 0);
}

// ---- whole-file operations -------------------------------------------------------------------

TEST_F(TableTest, PackAndZapNeedAnExclusiveOpen)
{
    auto t = openFile(dbftest::listFile({"A"}), false);
    const QString msg = "Table must be opened in Exclusive mode to perform this operation";
    EXPECT_EQ(errorOf([&] { t->pack(); }), msg);
    EXPECT_EQ(errorOf([&] { t->zap(); }), msg);
    EXPECT_EQ(errorOf([&] { t->packAndRenumber("PLACE"); }), msg);
}

TEST_F(TableTest, PackKeepsOrderAndZapEmpties)
{
    dbftest::Table table;
    for (const char *n : {"A", "B", "C", "D"})
        table.records.push_back(dbftest::Table::record(n, "9"));
    // The flags go with the records by position, so B and D are marked and A and C are live.
    table.deleted = {false, true, false, true};
    auto t = openFile(table.bytes());
    EXPECT_EQ(t->recordCount(), 2) << "marked records are no records";
    EXPECT_EQ(t->markedCount(), 2) << "but stay in the file until it is packed";
    t->pack();
    EXPECT_EQ(t->markedCount(), 0);
    EXPECT_EQ(names(*t), (QStringList{"A", "C"}));
    expectFileSound(2);
    t->zap();
    EXPECT_EQ(t->recordCount(), 0);
    EXPECT_TRUE(t->eof());
    expectFileSound(0);
    // Hidden files are listed too, so a temporary file with a hidden name would also be counted.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << "no temporary file is left behind";
}

TEST_F(TableTest, PackAndRenumberNumbersInListOrder)
{
    dbftest::Table table;
    const QStringList n = {"A", "B", "C", "D"};
    for (int i = 0; i < n.size(); ++i)
        table.records.push_back(dbftest::Table::record(n[i], QByteArray::number(10 - i)));
    table.deleted = {false, true, false, false};
    auto t = openFile(table.bytes());
    t->goBottom();
    t->packAndRenumber("PLACE");
    EXPECT_EQ(names(*t), (QStringList{"A", "C", "D"}));
    EXPECT_EQ(numbers(*t), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(t->recNo(), 1);
    expectFileSound(3);
}

// A field of width 1 holds at most 9, so of 12 records nine are renumbered and three keep their 7.
// This is not an error: the return value tells how many were left, and the result is still
// written.
TEST_F(TableTest, RenumberingStopsWhereANumberDoesNotFit)
{
    dbftest::Table table;
    table.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 1, 0}};
    for (int i = 0; i < 12; ++i)
        table.records.push_back(dbftest::Table::record(QString::number(i), "7", 1));
    auto t = openFile(table.bytes());
    EXPECT_EQ(t->largestNumber("PLACE"), 9);
    EXPECT_EQ(t->packAndRenumber("PLACE"), 3) << "three records left with their old numbers";
    EXPECT_EQ(numbers(*t),
              (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "7", "7", "7"}));
    EXPECT_EQ(t->state(), TableState::Browse);
    t->close();
    auto again = openExisting();
    EXPECT_EQ(numbers(*again).mid(8), (QStringList{"9", "7", "7", "7"}));
}

TEST_F(TableTest, ReplaceRecordsChecksEverythingFirst)
{
    auto t = openFile(dbftest::listFile({"A", "B"}));
    const QByteArray before = readAll(path);
    // replaceRecords takes one flat list with the values of each record in bound-field order. A
    // pair such as X and 1 becomes two entries, a text without a number and then a number with
    // empty text.
    auto rows = [](std::vector<std::pair<QString, std::optional<int>>> list) {
        std::vector<FieldValue> values;
        for (const auto &[fio, place] : list)
            values.insert(values.end(), {{fio, std::nullopt}, {QString(), place}});
        return values;
    };
    // The bad character is in the second record, so a check made while writing would already have
    // stored the first. The file and rows must both be unchanged.
    EXPECT_EQ(errorOf([&] {
                  t->replaceRecords(rows({{"X", 1}, {"Y€", 2}}));
              }),
              "Символ «€» (U+20AC) нельзя сохранить в таблице: его нет в кодовой странице 866");
    EXPECT_EQ(errorOf([&] {
                  // Here 36 characters are refused, whereas setFieldText would cut them to 35.
                  t->replaceRecords(rows({{QString(36, 'x'), 1}}));
              }),
              "Translate error. Value out of bounds");
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(names(*t), (QStringList{"A", "B"}));
    t->replaceRecords(rows({{"Яковлев", 3}, {"Юрьев", std::nullopt}}));
    EXPECT_EQ(names(*t), (QStringList{"Яковлев", "Юрьев"}));
    // A missing number is stored as blanks and reads back as empty text, not as 0.
    EXPECT_EQ(numbers(*t), (QStringList{"3", ""}));
    expectFileSound(2);
}

// The copy replaces an existing file, leaves out the marked record and keeps the unbound NOTE
// field, so the structure comes from the file and not from the bindings.
TEST_F(TableTest, CopyWritesStructureAndLiveRecords)
{
    dbftest::Table table;
    table.fields = {{"FIO", 'C', 35, 0}, {"NOTE", 'C', 2, 0}, {"PLACE", 'N', 3, 0}};
    for (const char *n : {"A", "B", "C"})
        table.records.push_back(dbftest::Table::record(n, "", 0) + "zz" + "  1");
    table.deleted = {false, true, false};
    auto t = openFile(table.bytes());
    const QString copy = dir.filePath("copy.dbf");
    writeAll(copy, "old content");
    t->copyTo(copy);
    t->close();
    // The fixture's helpers work on path, so pointing it at the copy makes the reopen and the file
    // check apply to that file.
    path = copy;
    auto c = openExisting();
    EXPECT_EQ(names(*c), (QStringList{"A", "C"}));
    EXPECT_EQ(c->header().fields.size(), 3u);
    expectFileSound(2);
    EXPECT_TRUE(
        errorOf([&] { c->copyTo(copy); }).startsWith("Нельзя записать таблицу в её собственный"));
}

TEST_F(TableTest, CreatedTablesOpen)
{
    createTableFile(path, participant::fileFields());
    expectFileSound(0);
    auto t = openExisting();
    EXPECT_EQ(t->recordCount(), 0);
}

// ---- failing disks ---------------------------------------------------------------------------

TEST_F(TableTest, AFailedWriteLeavesTableAndFileAsTheyWere)
{
    auto t = openFile(dbftest::listFile({"A", "B"}));
    const QByteArray before = readAll(path);
    // The largest budget equals one whole 40-byte record, and the post must still fail. After each
    // failure the new row stays in Insert with its text, and cancel drops it before the next
    // round.
    for (qint64 budget : {0, 10, 40}) {
        t->append();
        t->setFieldText("FIO", "C");
        {
            const testsupport::WriteBudget diskFull(budget);
            EXPECT_TRUE(errorOf([&] { t->post(); }).startsWith("Ошибка записи в файл таблицы"));
        }
        EXPECT_EQ(t->state(), TableState::Insert) << budget;
        EXPECT_EQ(t->recordCount(), 2);
        t->cancel();
    }
    {
        // An empty table with two fields takes 97 + 1 = 98 bytes, so 50 cannot hold even that. The
        // old file must still be in place afterwards.
        const testsupport::WriteBudget diskFull(50);
        EXPECT_TRUE(errorOf([&] { t->zap(); }).startsWith("Ошибка записи в файл таблицы"));
    }
    EXPECT_EQ(names(*t), (QStringList{"A", "B"}));
    t->close();
    const QByteArray after = readAll(path);
    // The comparison starts at byte 4, the record count, and so passes over the three date bytes
    // at 1 to 3.
    EXPECT_EQ(after.mid(4), before.mid(4)) << "only the date of last update may differ";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    auto again = openExisting();
    EXPECT_EQ(names(*again), (QStringList{"A", "B"}));
}

TEST_F(TableTest, AFileWithoutItsEndMarkGetsOneAndKeepsItsRecords)
{
    dbftest::Table table;
    for (const char *n : {"A", "B", "C"})
        table.records.push_back(dbftest::Table::record(n, "1"));
    table.endMark = false;
    QByteArray bytes = table.bytes();
    // Puts extra bytes where the end mark belongs. The post must replace them, leaving 97 + 3 * 40
    // + 1 = 218 bytes; the reader has to find the records by the header's count, not by the mark.
    bytes.append("trailing garbage");
    auto t = openFile(bytes);
    t->edit();
    t->setFieldText("FIO", "A2");
    t->post();
    expectFileSound(3);
    EXPECT_EQ(names(*t), (QStringList{"A2", "B", "C"}));
    t->close();
    auto again = openExisting();
    EXPECT_EQ(names(*again), (QStringList{"A2", "B", "C"}));
}

// What a post wrote can be taken back byte for byte, also on a full disk: a record changed in
// place, and a record appended at the end. Only the last write, and only once.
TEST_F(TableTest, TheLastWriteIsTakenBackOnAFullDisk)
{
    for (const bool appended : {false, true}) {
        SCOPED_TRACE(appended ? "appended" : "changed in place");
        auto t = openFile(dbftest::listFile({"A", "B", "C"}));
        const QByteArray before = readAll(path);
        EXPECT_FALSE(t->undoLastWrite()) << "nothing written yet";
        t->go(2);
        if (appended)
            t->append();
        else
            t->edit();
        t->setFieldText("FIO", "Новый");
        t->post();
        ASSERT_NE(readAll(path), before);
        {
            const testsupport::WriteBudget diskFull(0);
            EXPECT_TRUE(t->undoLastWrite());
        }
        // The whole file is compared, so an undone append must restore the record count in the
        // header and the old file length as well as the records.
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(names(*t), (QStringList{"A", "B", "C"}));
        // Only the range is fixed: the cursor must be on one of the three records, not on the
        // appended one that is gone.
        EXPECT_GE(t->recNo(), 1);
        EXPECT_LE(t->recNo(), 3);
        EXPECT_FALSE(t->undoLastWrite()) << "taken back once";
        // The table goes on as if the write had never been.
        t->append();
        t->setFieldText("FIO", "D");
        t->post();
        expectFileSound(4);
        t->close();
        auto again = openExisting();
        EXPECT_EQ(names(*again), (QStringList{"A", "B", "C", "D"}));
    }
}

// A rewrite of the whole file since the write leaves nothing to take back.
TEST_F(TableTest, NothingIsTakenBackAfterARewrite)
{
    auto t = openFile(dbftest::listFile({"A", "B"}));
    t->edit();
    t->setFieldText("FIO", "A2");
    t->post();
    t->pack();
    t->go(2);
    // B has left the rows but not yet the file. The refused undo must neither bring it back into
    // the rows nor change a byte on disk.
    t->deleteRecord();
    const QByteArray after = readAll(path);
    EXPECT_FALSE(t->undoLastWrite());
    EXPECT_EQ(readAll(path), after);
    EXPECT_EQ(names(*t), QStringList{"A2"});
}
