// The table's file when things go wrong or come from elsewhere: deletions in one step, reads that
// come back short, records that other programs marked deleted, locks of other kinds, links,
// leftovers of interrupted rewrites and full disks.
#include "common/error.h"
#include "common/file.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "dbf_builder.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using lotdraw::Abort;
using lotdraw::Error;
using namespace lotdraw::dbf;
using testsupport::readAll;
using testsupport::writeAll;

using testsupport::errorOf;

namespace {

// Whatever Qt would log (the program writes nothing to stderr or a log).
QStringList g_logged;
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged << message;
}

QStringList names(const DbfTable &t)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.rowText(r, 0);
    return out;
}

QStringList numbered(const DbfTable &t)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.rowText(r, 0) + '|' + t.rowText(r, 1);
    return out;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A list of `count` names "P1".."Pn" numbered 1..n, the records at `marked` (1-based) marked
// deleted as another program leaves them.
QByteArray listWithMarks(int count, const std::vector<int> &marked = {})
{
    dbftest::Table t;
    for (int i = 1; i <= count; ++i)
        t.records.push_back(
            dbftest::Table::record(QStringLiteral("P%1").arg(i), QByteArray::number(i)));
    t.deleted.assign(size_t(count), false);
    for (int m : marked)
        t.deleted[size_t(m - 1)] = true;
    return t.bytes();
}

class TableFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("name.dbf"));
    QtMessageHandler oldHandler = nullptr;

    void SetUp() override
    {
        g_logged.clear();
        oldHandler = qInstallMessageHandler(recordMessage);
    }
    void TearDown() override
    {
        qInstallMessageHandler(oldHandler);
        EXPECT_TRUE(g_logged.isEmpty()) << g_logged.join('\n').toStdString();
    }

    std::unique_ptr<DbfTable> openExisting(const QString &file, bool renumber = true)
    {
        auto t = std::make_unique<DbfTable>();
        participant::bindFields(*t);
        t->setTableName(file);
        t->setExclusive(true);
        if (renumber)
            t->afterDelete = [](DbfTable &table) {
                table.packAndRenumber(QStringLiteral("PLACE"));
            };
        t->open();
        return t;
    }
    std::unique_ptr<DbfTable> openFile(const QByteArray &bytes, bool renumber = true)
    {
        writeAll(path, bytes);
        return openExisting(path, renumber);
    }
};

// ---- a deletion is one step ------------------------------------------------------------------

enum class AfterDelete { None, Renumber, FailsFirst };

struct DeletionCase {
    const char *name;
    AfterDelete after;
    qint64 writeBudget; // -1: no limit
    qint64 readBudget;  // -1: no limit
    QString error;      // what the deletion says; empty when it goes through
};

class Deletion : public TableFiles, public ::testing::WithParamInterface<DeletionCase> {};

} // namespace

// Whatever stops it, a deletion leaves the file byte for byte as it was, the rows and the cursor
// as they were, nothing beside the file, and says why; or it is wholly done.
TEST_P(Deletion, ChangesTheFileInOneStepOrNotAtAll)
{
    const DeletionCase &c = GetParam();
    const QByteArray before = listWithMarks(300, {7});
    auto t = openFile(before, c.after == AfterDelete::Renumber);
    if (c.after == AfterDelete::FailsFirst)
        t->afterDelete = [](DbfTable &) { throw Error(QStringLiteral("the handler failed")); };
    t->go(100);
    const QStringList rows = numbered(*t);
    QString error;
    {
        const testsupport::WriteBudget disk(c.writeBudget);
        const testsupport::ReadBudget cut(c.readBudget);
        error = errorOf([&] { t->deleteRecord(); });
    }
    EXPECT_EQ(entries(dir.path()), QStringList{"name.dbf"});
    if (!c.error.isEmpty()) {
        EXPECT_EQ(error, QString(c.error).replace("%1", path));
        EXPECT_EQ(readAll(path), before);
        EXPECT_EQ(numbered(*t), rows);
        EXPECT_EQ(t->recNo(), 100);
        EXPECT_EQ(t->fieldText("FIO"), "P101") << "P7 is marked: record 100 is the 101st";
        return;
    }
    EXPECT_EQ(error, "<no error>");
    QStringList expected = rows;
    expected.removeAt(99);
    if (c.after == AfterDelete::Renumber) {
        for (int i = 0; i < expected.size(); ++i)
            expected[i] = expected[i].section('|', 0, 0) + '|' + QString::number(i + 1);
    }
    EXPECT_EQ(numbered(*t), expected);
    t->close();
    auto again = openExisting(path);
    EXPECT_EQ(numbered(*again), expected);
    EXPECT_EQ(again->markedCount(), 0) << "our own rewrite packs the marked record away";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Deletion,
    ::testing::Values(DeletionCase{"Renumbered", AfterDelete::Renumber, -1, -1, {}},
                      DeletionCase{"PackedWithoutAHandler", AfterDelete::None, -1, -1, {}},
                      DeletionCase{"DiskFullAtOnce", AfterDelete::Renumber, 0, -1,
                                   "Ошибка записи в файл таблицы %1: No space left on device"},
                      DeletionCase{"DiskFullHalfWay", AfterDelete::Renumber, 5000, -1,
                                   "Ошибка записи в файл таблицы %1: No space left on device"},
                      DeletionCase{"DiskFullWithoutAHandler", AfterDelete::None, 6000, -1,
                                   "Ошибка записи в файл таблицы %1: No space left on device"},
                      DeletionCase{
                          "FileCutShort", AfterDelete::Renumber, -1, 3000,
                          "Не удалось прочитать файл таблицы %1: файл короче, чем ожидалось"},
                      DeletionCase{"HandlerFailsBeforeItWrites", AfterDelete::FailsFirst, -1, -1,
                                   "the handler failed"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(TableFiles, ADeletionNeedsAnExclusiveOpenAndAskedForItChangesNothing)
{
    writeAll(path, listWithMarks(3));
    DbfTable t;
    t.addField({QStringLiteral("FIO"), FieldKind::String, 35, false});
    t.setTableName(path);
    t.open();
    EXPECT_EQ(errorOf([&] { t.deleteRecord(); }),
              "Table must be opened in Exclusive mode to perform this operation");
    EXPECT_EQ(readAll(path), listWithMarks(3));
    EXPECT_EQ(t.recordCount(), 3);
}

// ---- reads that come back short -------------------------------------------------------------

// Another program cuts the list short while it is open: the records it lost are an error, never
// blank records written back.
TEST_F(TableFiles, AFileCutShortWhileOpenIsAnErrorNotBlankRecords)
{
    auto t = openFile(listWithMarks(2000));
    const qint64 cutAt = 32 + 64 + 1 + 40 * 1638;
    ASSERT_TRUE(QFile::resize(path, cutAt));
    const QByteArray cut = readAll(path);
    t->go(1);
    EXPECT_EQ(errorOf([&] { t->deleteRecord(); }),
              "Ошибка записи в файл таблицы " + path +
                  ": файл короче, чем указано в его заголовке: записей 2000, а целых в файле 1638");
    EXPECT_EQ(readAll(path), cut);
    EXPECT_EQ(t->recordCount(), 2000);
    EXPECT_EQ(errorOf([&] { t->go(1999), (void)t->fieldText("FIO"); }),
              "Не удалось прочитать файл таблицы " + path + ": файл короче, чем ожидалось");
    EXPECT_EQ(t->shownText(1999, 0), QString()) << "a view shows what cannot be read as blank";
    EXPECT_EQ(errorOf([&] { (void)t->rowText(1999, 0); }),
              "Не удалось прочитать файл таблицы " + path + ": файл короче, чем ожидалось")
        << "a command reading rows is told";
    EXPECT_EQ(t->rowText(0, 0), "P1") << "what can be read is read";
    EXPECT_EQ(errorOf([&] { t->copyTo(dir.filePath("copy.dbf")); }),
              "Не удалось прочитать файл таблицы " + path + ": файл короче, чем ожидалось");
    EXPECT_FALSE(QFile::exists(dir.filePath("copy.dbf")));
}

// A row's stored bytes are those of its record in the file, past the records another program
// marked and around a new row; the row being edited has none yet, and a record that cannot be
// read is an error, as its text is.
TEST_F(TableFiles, StoredBytesOfARowAreItsRecordsAsTheFileHoldsThem)
{
    dbftest::Table file;
    QByteArray padded = dbftest::Table::record(QStringLiteral("Ёж"), "  7");
    padded.replace(2, 5, QByteArray(5, '\0')); // padded with NULs by some other program
    file.records = {dbftest::Table::record(QStringLiteral("Иванов Пётр"), "   1"),
                    dbftest::Table::record(QStringLiteral("Marked"), "   2"), padded,
                    dbftest::Table::record(QStringLiteral("Блок ░▒№"), "    "),
                    dbftest::Table::record(QStringLiteral(" x;\""), "-999")};
    file.deleted = {false, true, false, false, false};
    const QByteArray bytes = file.bytes();
    auto stored = [&](int record, int field) {
        const int at = file.headerLength() + record * file.recordLength() + 1;
        return field == 0 ? bytes.mid(at, 35) : bytes.mid(at + 35, 4);
    };
    auto t = openFile(bytes);
    const int records[] = {0, 2, 3, 4}; // the rows' records in the file
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        for (int field = 0; field < 2; ++field)
            EXPECT_EQ(t->storedText(row, field).toByteArray(), stored(records[row], field));
        const QString place = t->rowText(row, 1);
        EXPECT_EQ(DbfTable::storedNumber(t->storedText(row, 1)),
                  place.isEmpty() ? std::nullopt : std::optional<int>(place.toInt()))
            << "a number reads as its text shows it";
    }
    EXPECT_TRUE(t->storedText(4, 0).isEmpty()) << "past the last row";
    EXPECT_TRUE(t->storedText(0, 2).isEmpty()) << "past the last field";

    // Numbers as the text shows them, for the digits no record above holds.
    const std::pair<QByteArray, std::optional<int>> numbers[] = {{"    ", std::nullopt},
                                                                 {"   0", 0},
                                                                 {"  -0", 0},
                                                                 {"  12", 12},
                                                                 {"12  ", 0},
                                                                 {"  1x", 0},
                                                                 {"   -", 0},
                                                                 {"  +5", 5},
                                                                 {"-999", -999}};
    for (const auto &[digits, number] : numbers)
        EXPECT_EQ(DbfTable::storedNumber(digits), number) << digits.constData();

    t->go(2);
    t->edit();
    t->setFieldText("FIO", "Новиков");
    EXPECT_TRUE(t->storedText(1, 0).isEmpty()) << "the record being edited";
    EXPECT_EQ(t->storedText(0, 0).toByteArray(), stored(0, 0));
    t->cancel();
    t->go(2);
    t->insert(); // a new row before the second
    EXPECT_TRUE(t->storedText(1, 0).isEmpty()) << "the new row";
    EXPECT_EQ(t->storedText(2, 0).toByteArray(), stored(2, 0)) << "the rows after it";
    EXPECT_EQ(t->storedText(4, 1).toByteArray(), stored(4, 1));
    t->cancel();
    t.reset();

    // Cut short while open: what is lost cannot be read, as rowText says.
    auto longList = openFile(listWithMarks(2000));
    ASSERT_TRUE(QFile::resize(path, 32 + 64 + 1 + 40 * 1638));
    const QString shortRead =
        "Не удалось прочитать файл таблицы " + path + ": файл короче, чем ожидалось";
    EXPECT_EQ(errorOf([&] { (void)longList->storedText(1999, 0); }), shortRead);
    EXPECT_EQ(errorOf([&] { (void)longList->rowText(1999, 0); }), shortRead);
    EXPECT_EQ(longList->storedText(0, 0).toByteArray(), dbftest::Table::record("P1", "1").left(35));
}

// Every write first finds the file as long as its header says: one cut short is refused with
// the reason and not touched, where a new record would have gone past the cut end (the gap a
// run of NUL records) and a rewrite would have lost what it could not read.
TEST_F(TableFiles, EveryWriteToAFileCutShortIsRefusedAndWritesNothing)
{
    struct Case {
        const char *name;
        std::function<void(DbfTable &)> write;
    };
    const Case cases[] = {
        {"a new record",
         [](DbfTable &t) {
             t.append();
             t.setFieldText("FIO", "Новиков");
             t.post();
         }},
        {"a changed record",
         [](DbfTable &t) {
             t.go(2);
             t.edit();
             t.setFieldText("FIO", "Новиков");
             t.post();
         }},
        {"a deletion", [](DbfTable &t) { t.deleteRecord(); }},
        {"emptying", [](DbfTable &t) { t.zap(); }},
        {"replacing the records",
         [](DbfTable &t) {
             t.replaceRecords({FieldValue{"Новиков", {}}, FieldValue{{}, 1}});
         }},
    };
    // Records 1,639 to 2,000 are gone, the 1,639th in part.
    const qint64 cutAt = 32 + 64 + 1 + 40 * 1638 + 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto t = openFile(listWithMarks(2000));
        ASSERT_EQ(t->fieldText("FIO"), "P1"); // the records in the first block are at hand
        ASSERT_TRUE(QFile::resize(path, cutAt));
        const QByteArray cut = readAll(path);
        EXPECT_EQ(errorOf([&] { c.write(*t); }),
                  "Ошибка записи в файл таблицы " + path +
                      ": файл короче, чем указано в его заголовке: записей 2000, а целых в файле "
                      "1638");
        EXPECT_EQ(readAll(path), cut);
        EXPECT_EQ(t->recordCount(), 2000);
    }
    // Only the end mark cut off: the records are whole, and a write puts the mark back.
    auto t = openFile(listWithMarks(3));
    ASSERT_TRUE(QFile::resize(path, 32 + 64 + 1 + 40 * 3));
    t->go(2);
    t->edit();
    t->setFieldText("FIO", "Новиков");
    t->post();
    EXPECT_EQ(readAll(path).size(), 32 + 64 + 1 + 40 * 3 + 1);
    EXPECT_EQ(readAll(path).back(), '\x1A');
    t.reset();
    EXPECT_EQ(names(*openExisting(path)), (QStringList{"P1", "Новиков", "P3"}));
}

// ---- records marked deleted by another program ----------------------------------------------

TEST_F(TableFiles, RecordsMarkedByAnotherProgramAreNoRecords)
{
    auto t = openFile(listWithMarks(6, {2, 5}));
    EXPECT_EQ(t->recordCount(), 4);
    EXPECT_EQ(t->markedCount(), 2);
    EXPECT_EQ(names(*t), (QStringList{"P1", "P3", "P4", "P6"}));
    QStringList walked;
    for (t->goTop(); !t->eof(); t->skip(1))
        walked << t->fieldText("FIO");
    EXPECT_EQ(walked, names(*t));
    t->go(3);
    EXPECT_EQ(t->fieldText("FIO"), "P4");

    // A copy leaves them out; a change of a record or a new one keeps them in the file.
    t->copyTo(dir.filePath("copy.dbf"));
    t->edit();
    t->setFieldText("FIO", "P4 changed");
    t->post();
    t->append();
    t->setFieldText("FIO", "P7");
    t->post();
    EXPECT_EQ(names(*t), (QStringList{"P1", "P3", "P4 changed", "P6", "P7"}));
    t->close();
    auto copy = openExisting(dir.filePath("copy.dbf"));
    EXPECT_EQ(copy->recordCount(), 4);
    EXPECT_EQ(copy->markedCount(), 0);
    auto again = openExisting(path);
    EXPECT_EQ(again->recordCount(), 5);
    EXPECT_EQ(again->markedCount(), 2) << "kept until the table's own next rewrite";

    // Renumbering numbers the records only.
    again->go(5);
    again->deleteRecord();
    EXPECT_EQ(numbered(*again), (QStringList{"P1|1", "P3|2", "P4 changed|3", "P6|4"}));
    EXPECT_EQ(again->markedCount(), 0);
}

// A long file is looked at for marks a piece at a time: the open reads its first piece only, and
// whoever comes first finishes the look (the event loop when idle, an operation, a view asking for
// a row further on). At no point does a row show a marked record, the count comes right, and the
// views hear of a changed count from the event loop, never while a row is being edited.
enum class Finisher { EventLoop, Operation, ViewAtTheEnd, EditThenEventLoop };

struct LongFileCase {
    const char *name;
    std::vector<int> marked; // 1-based; the first piece is records 1..6553
    Finisher finisher;
};

class LongFile : public TableFiles, public ::testing::WithParamInterface<LongFileCase> {};

TEST_P(LongFile, ShowsNoMarkedRecordWhileItIsLookedAt)
{
    const LongFileCase &c = GetParam();
    const int count = 20000;
    writeAll(path, listWithMarks(count, c.marked));
    std::unique_ptr<DbfTable> t;
    {
        // The header, the end mark and the first piece of records; not the whole file.
        const testsupport::ReadBudget firstPiece(32 + 64 + 1 + 1 + 6553 * 40);
        ASSERT_NO_THROW(t = openExisting(path));
    }
    QSignalSpy resets(t.get(), &DbfTable::rowsReset);
    std::set<QString> markedNames;
    for (int m : c.marked)
        markedNames.insert(QStringLiteral("P%1").arg(m));
    const int live = count - int(c.marked.size());
    auto showsNoMarked = [&] {
        for (int r = 0; r < t->shownRowCount(); ++r) {
            if (markedNames.count(t->shownText(r, 0)))
                return false;
        }
        return true;
    };
    EXPECT_EQ(t->currentRow(), 0);
    EXPECT_EQ(t->shownText(0, 0), "P1");

    switch (c.finisher) {
    case Finisher::EventLoop:
        for (int i = 0; i < 100 && !t->scanFinished(); ++i)
            QCoreApplication::processEvents();
        break;
    case Finisher::Operation:
        t->goBottom();
        EXPECT_EQ(t->fieldText("FIO"), markedNames.count("P20000") ? "P19999" : "P20000");
        break;
    case Finisher::ViewAtTheEnd:
        EXPECT_TRUE(showsNoMarked()) << "each row looks as far as it needs";
        break;
    case Finisher::EditThenEventLoop:
        t->edit();
        t->setFieldText("FIO", "P1 changed");
        QCoreApplication::processEvents();
        EXPECT_EQ(resets.count(), 0) << "not while the row is edited";
        t->post();
        break;
    }
    EXPECT_TRUE(t->scanFinished());
    EXPECT_TRUE(showsNoMarked());
    QCoreApplication::processEvents();
    const bool wrongAtOpen = !c.marked.empty() && c.marked.back() > 6553;
    EXPECT_EQ(resets.count(), wrongAtOpen ? 1 : 0)
        << "told once, and only when the count the views had was wrong";
    EXPECT_EQ(t->recordCount(), live);
    EXPECT_EQ(t->shownRowCount(), live);
    EXPECT_EQ(t->markedCount(), int(c.marked.size()));
    const QStringList all = names(*t);
    EXPECT_EQ(all.size(), live);
    for (const QString &n : all)
        EXPECT_EQ(markedNames.count(n), 0u) << n.toStdString();
    t->go(live);
    EXPECT_EQ(t->fieldText("FIO"), all.back());
}

INSTANTIATE_TEST_SUITE_P(
    Marks, LongFile,
    ::testing::Values(
        LongFileCase{"NoneAtAll", {}, Finisher::EventLoop},
        LongFileCase{"InTheFirstPieceOnly", {2, 6553}, Finisher::EventLoop},
        LongFileCase{"FurtherOnFoundByTheEventLoop", {3, 6554, 12000, 20000}, Finisher::EventLoop},
        LongFileCase{"FurtherOnFoundByAnOperation", {6554, 12000, 20000}, Finisher::Operation},
        LongFileCase{
            "FurtherOnFoundByAViewAtTheEnd", {13107, 19998, 19999, 20000}, Finisher::ViewAtTheEnd},
        LongFileCase{"FurtherOnWhileARowIsEdited", {7000, 20000}, Finisher::EditThenEventLoop}),
    [](const auto &p) { return std::string(p.param.name); });

// The event loop looks at the rest a piece at each turn, so that it answers the window in
// between: a turn that read more than its piece would fail here, and the look would stop short.
TEST_F(TableFiles, TheLookAtALongFileGoesAPieceAtATurn)
{
    const int count = 40000; // the first piece and five more
    auto t = openFile(listWithMarks(count, {30000}));
    ASSERT_FALSE(t->scanFinished());
    for (int turn = 0; turn < 100 && !t->scanFinished(); ++turn) {
        const testsupport::ReadBudget onePiece(6553 * 40);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(t->scanFinished());
    EXPECT_EQ(t->markedCount(), 1);
    EXPECT_EQ(t->recordCount(), count - 1);
}

// A long file cut short before the look at its marks is over: what was found is counted, and
// the rest is never taken for records; copying, reading or writing them says why.
TEST_F(TableFiles, ALongFileCutShortBeforeItsMarksAreFoundIsAnError)
{
    const int count = 20000;
    auto t = openFile(listWithMarks(count, {5, 15000}));
    ASSERT_FALSE(t->scanFinished());
    const qint64 header = 32 + 64 + 1;
    ASSERT_TRUE(QFile::resize(path, header + 40 * 10000));
    const QString shortRead =
        "Не удалось прочитать файл таблицы " + path + ": файл короче, чем ожидалось";
    EXPECT_EQ(t->recordCount(), count - 1) << "what was found";
    EXPECT_FALSE(t->scanFinished());
    EXPECT_EQ(errorOf([&] { t->copyTo(dir.filePath("copy.dbf")); }), shortRead);
    EXPECT_FALSE(QFile::exists(dir.filePath("copy.dbf")));
    EXPECT_EQ(errorOf([&] { t->rowText(15000, 0); }), shortRead);
    EXPECT_EQ(t->shownText(15000, 0), "");
    EXPECT_EQ(errorOf([&] { t->goBottom(); }), shortRead);
    EXPECT_EQ(errorOf([&] { t->pack(); }), shortRead);
    EXPECT_EQ(t->currentRow(), 0);
    EXPECT_EQ(t->fieldText("FIO"), "P1");
}

// Opening reads only the header when the file is the one this table last closed and nothing
// changed it since; any change since makes it look at every record again.
TEST_F(TableFiles, AReopenOfTheUnchangedFileReadsOnlyItsHeader)
{
    const int header = 32 + 64 + 1;
    auto t = openFile(listWithMarks(5000, {10}));
    t->close();
    {
        const testsupport::ReadBudget headerOnly(header + 1);
        ASSERT_NO_THROW(t->open());
    }
    EXPECT_EQ(t->recordCount(), 4999);
    EXPECT_EQ(t->markedCount(), 1);
    t->go(10);
    EXPECT_EQ(t->fieldText("FIO"), "P11");
    t->close();

    // Another program marks a record in place, the size staying as it was.
    QByteArray bytes = readAll(path);
    bytes[header + 40 * 19] = '*';
    writeAll(path, bytes);
    {
        const testsupport::ReadBudget headerOnly(header + 1);
        EXPECT_EQ(errorOf([&] { t->open(); }),
                  "Не удалось прочитать файл таблицы " + path + ": файл короче, чем ожидалось")
            << "the records are looked at again";
    }
    t->open();
    EXPECT_EQ(t->recordCount(), 4998);
    EXPECT_EQ(t->markedCount(), 2);
    t->go(19);
    EXPECT_EQ(t->fieldText("FIO"), "P21");
}

// ---- locks, links, leftovers -----------------------------------------------------------------

// A program that locks with fcntl or lockf (a POSIX record lock) keeps the table from opening,
// and sees the table's own lock.
TEST_F(TableFiles, PosixLocksOfOtherProgramsAreSeenBothWays)
{
    if (!testsupport::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    writeAll(path, listWithMarks(3));
    const QString holder = "import fcntl, sys\n"
                           "f = open(sys.argv[1], 'r+b')\n"
                           "try:\n"
                           "    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                           "except OSError:\n"
                           "    print('refused', flush=True)\n"
                           "    sys.exit(0)\n"
                           "print('locked', flush=True)\n"
                           "sys.stdin.read()\n";
    QProcess other;
    other.start("python3", {"-c", holder, path});
    ASSERT_TRUE(other.waitForReadyRead(30000));
    ASSERT_EQ(other.readLine().trimmed(), "locked");
    DbfTable t;
    t.addField({QStringLiteral("FIO"), FieldKind::String, 35, false});
    t.setTableName(path);
    t.setExclusive(true);
    EXPECT_EQ(errorOf([&] { t.open(); }),
              "Unable to open table: " + path + "\nфайл занят другой программой");
    other.closeWriteChannel();
    ASSERT_TRUE(other.waitForFinished(30000));

    t.open();
    other.start("python3", {"-c", holder, path});
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_EQ(other.readAllStandardOutput().trimmed(), "refused");
}

// The table named by a link is rewritten where the link points, beside that file; the link stays.
TEST_F(TableFiles, ALinkedTableIsRewrittenWhereTheLinkPoints)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    const QString real = dir.filePath("real/list.dbf");
    writeAll(real, listWithMarks(4));
    ASSERT_TRUE(QFile::link(real, path));
    auto t = openExisting(path);
    t->go(2);
    t->deleteRecord();
    t->pack();
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(entries(dir.filePath("real")), QStringList{"list.dbf"});
    // Leftovers go from beside the link and from beside the file it points to.
    writeAll(dir.filePath(".name.dbf.0123456789ab"), "left over");
    writeAll(dir.filePath("real/.list.dbf.0123456789ab"), "left over");
    t->removeLeftovers();
    EXPECT_EQ(entries(dir.path()), QStringList{"name.dbf"});
    EXPECT_EQ(entries(dir.filePath("real")), QStringList{"list.dbf"});
    t->close();
    auto again = openExisting(real);
    EXPECT_EQ(numbered(*again), (QStringList{"P1|1", "P3|2", "P4|3"}));
    again->close();
    t->open();
    t->zap();
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(t->recordCount(), 0);
}

TEST_F(TableFiles, LeftoversOfInterruptedRewritesAreRemovedWhenAsked)
{
    writeAll(path, listWithMarks(3));
    for (const char *name : {".name.dbf.0123456789ab", ".name.dbf.fedcba987654", ".other.0123"})
        writeAll(dir.filePath(name), "left over");
    auto t = openExisting(path);
    EXPECT_EQ(entries(dir.path()).size(), 4) << "opening alone removes nothing";
    t->removeLeftovers();
    EXPECT_EQ(entries(dir.path()), (QStringList{".other.0123", "name.dbf"}));
}

// ---- full disks ------------------------------------------------------------------------------

TEST_F(TableFiles, AFullDiskGivesTheSystemsReason)
{
    auto t = openFile(listWithMarks(3));
    const QByteArray before = readAll(path);
    const QString diskFull = "Ошибка записи в файл таблицы " + path + ": No space left on device";
    const std::vector<std::pair<const char *, std::function<void()>>> writes = {
        {"post", [&] { t->edit(), t->setFieldText("FIO", "x"), t->post(); }},
        {"append", [&] { t->append(), t->setFieldText("FIO", "x"), t->post(); }},
        {"zap", [&] { t->zap(); }},
        {"renumber", [&] { t->packAndRenumber("PLACE"); }},
    };
    for (const auto &[what, write] : writes) {
        SCOPED_TRACE(what);
        {
            const testsupport::WriteBudget full(20);
            EXPECT_EQ(errorOf(write), diskFull);
        }
        if (t->state() != TableState::Browse)
            t->cancel();
        EXPECT_EQ(readAll(path).mid(4), before.mid(4));
    }
    EXPECT_EQ(entries(dir.path()), QStringList{"name.dbf"});
}

// The platform's own text for a folder that takes no new file; the deletion changes nothing.
TEST_F(TableFiles, ADeletionInAReadOnlyFolderSaysSoAndChangesNothing)
{
    auto t = openFile(listWithMarks(3));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool ignored = QFile(dir.filePath("probe")).open(QIODevice::WriteOnly);
    QString error;
    if (!ignored) {
        t->go(2);
        error = errorOf([&] { t->deleteRecord(); });
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (ignored)
        GTEST_SKIP() << "this user writes into read-only folders";
    EXPECT_EQ(error, "Ошибка записи в файл таблицы " + path + ": Permission denied");
    EXPECT_EQ(readAll(path), listWithMarks(3));
    EXPECT_EQ(names(*t), (QStringList{"P1", "P2", "P3"}));
    EXPECT_EQ(t->recNo(), 2);
}
