// The file boundary: whole files replaced in one step or not at all, short reads and full disks
// as errors with the caller's texts, links followed, leftovers of its own naming, the memory disk.
#include "common/error.h"
#include "common/file.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace lotdraw;
using testsupport::readAll;
using testsupport::writeAll;

using testsupport::errorOf;

namespace {

// Each text carries its own verb, so a comparison of the whole message also shows which step
// failed. %1 takes the path and %2 the reason; a missing file has no reason to give.
files::Texts texts()
{
    files::Texts t;
    t.missing = QStringLiteral("missing %1");
    t.cannotOpen = QStringLiteral("open %1: %2");
    t.cannotRead = QStringLiteral("read %1: %2");
    t.cannotCreate = QStringLiteral("create %1: %2");
    t.cannotWrite = QStringLiteral("write %1: %2");
    return t;
}

// Every test gets a fresh folder. `path` is built from `dir`, and members are initialised in the
// order they are declared, so `dir` has to stay first.
class FileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("file.bin"));

    // Hidden entries are listed because leftovers of a write have names that begin with a dot;
    // without that flag the checks for "nothing beside it" would pass over them. Sorted by name,
    // so the result can be compared with a plain list.
    QStringList entries(const QString &folder) const
    {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }
};

// Pieces of a file, the last one failing when asked.
files::Pieces piecesThenFailure(const QList<QByteArray> &pieces, bool failAtEnd)
{
    // The position is shared, not copied: the returned function may be copied, and its copies must
    // go on from the same piece. The lambda keeps its own copy of the list, so the views it hands
    // out outlive the caller's argument.
    auto next = std::make_shared<int>(0);
    return [=]() -> QByteArrayView {
        if (*next < pieces.size())
            return pieces[(*next)++];
        // Thrown after the last piece was handed over, so the writer has already been given all of
        // the content when the producer fails.
        if (failAtEnd)
            throw Error(QStringLiteral("the producer gave up"));
        // An empty view ends the content; a piece that is itself empty would therefore end it
        // early.
        return {};
    };
}

} // namespace

TEST_F(FileTest, AWholeFileIsReplacedInOneStepOrNotAtAll)
{
    const QByteArray old = "the old content";
    const QList<QByteArray> fresh = {QByteArray(3000, 'a'), QByteArray(5000, 'b')};
    struct Case {
        const char *name;
        qint64 writeBudget; // -1: no limit
        bool producerFails;
        QString error; // empty: the write goes through
    };
    // The new content is 3000 + 5000 = 8000 bytes, so a budget of 4000 runs out 1000 bytes into
    // the second piece.
    const std::vector<Case> cases = {
        {"through", -1, false, {}},
        {"disk full at once", 0, false, "write " + path + ": No space left on device"},
        {"disk full half way", 4000, false, "write " + path + ": No space left on device"},
        {"the producer gives up", -1, true, "the producer gave up"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(path, old);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QString error;
        {
            // The limit holds for this block alone, so that preparing the file and checking it
            // afterwards are outside it.
            const testsupport::WriteBudget budget(c.writeBudget);
            error = errorOf([&] {
                files::writeFile(path, piecesThenFailure(fresh, c.producerFails), texts());
            });
        }
        if (c.error.isEmpty()) {
            EXPECT_EQ(error, "<no error>");
            EXPECT_EQ(readAll(path), fresh[0] + fresh[1]);
            // Qt reports the rights of the current user beside those of the owner. The test owns
            // the file, so ReadUser and WriteUser appear though only the owner and group flags
            // were set.
            EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ReadUser | QFile::WriteUser |
                                                    QFile::ReadGroup)
                << "a replaced file keeps its permissions";
        } else {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(readAll(path), old);
        }
        // Checked after success and failure alike: a temporary file must be gone in both cases.
        EXPECT_EQ(entries(dir.path()), QStringList{"file.bin"}) << "nothing is left beside it";
    }
}

TEST_F(FileTest, WhatCannotBeWrittenIsNamedInTheCallersText)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    EXPECT_EQ(errorOf([&] { files::writeFile(dir.filePath("folder"), "x", texts()); }),
              "create " + dir.filePath("folder") + ": это папка");
    EXPECT_EQ(errorOf([&] { files::writeFile(dir.filePath("none/file"), "x", texts()); }),
              "create " + dir.filePath("none/file") + ": No such file or directory");
    // A path holding the placeholders stays as it is.
    const QString odd = dir.filePath("%2 and %1");
    // Filling in the path first and the reason in a second arg() call would replace the
    // placeholders inside the path itself, so this name catches such a change.
    EXPECT_EQ(errorOf([&] { files::readFile(odd, texts()); }), "missing " + odd);
}

TEST_F(FileTest, AShortReadIsAnError)
{
    writeAll(path, QByteArray(10000, 'x'));
    {
        const testsupport::ReadBudget cut(4000);
        EXPECT_EQ(errorOf([&] { files::readFile(path, texts()); }),
                  "read " + path + ": файл короче, чем ожидалось");
    }
    // Opened before the next budget is set, so that the budget of 50 bytes is there for the readAt
    // of 100 alone.
    auto file = files::File::open(path, files::Lock::None, texts());
    QByteArray buffer(100, '\0');
    {
        const testsupport::ReadBudget cut(50);
        EXPECT_EQ(errorOf([&] { file->readAt(0, buffer.data(), 100); }),
                  "read " + path + ": файл короче, чем ожидалось");
    }
    // Past the end of the file is short as well.
    EXPECT_EQ(errorOf([&] { file->readAt(9950, buffer.data(), 100); }),
              "read " + path + ": файл короче, чем ожидалось");
    // 9900 + 100 = 10000 ends exactly at the end of the file and is a full read, while 9950 + 100
    // above asks for 50 bytes more than there are.
    EXPECT_EQ(errorOf([&] { file->readAt(9900, buffer.data(), 100); }), "<no error>");
    EXPECT_EQ(files::readFile(path, texts()).size(), 10000);
}

TEST_F(FileTest, AWriteAtAnOffsetOnAFullDiskGivesTheSystemsReason)
{
    writeAll(path, QByteArray(100, 'x'));
    auto file = files::File::open(path, files::Lock::None, texts());
    {
        const testsupport::WriteBudget diskFull(10);
        EXPECT_EQ(errorOf([&] { file->writeAt(100, QByteArray(50, 'y')); }),
                  "write " + path + ": No space left on device");
        // The budget is already used up by the failed write, yet the repair succeeds. Restoring
        // old content depends on this, as it happens just when the disk is full.
        EXPECT_TRUE(file->repairAt(100, "z")) << "putting back what a file held is not counted";
    }
    // A failed writeAt does not undo itself: 10 of the 50 bytes reached the file, the repair
    // replaced the first of them, and 9 remain. Putting things back is up to the caller.
    EXPECT_EQ(readAll(path), QByteArray(100, 'x') + "z" + QByteArray(9, 'y'));
}

// A link is followed: the file it points to is replaced, beside itself, and the link stays.
TEST_F(FileTest, ALinkIsFollowedToTheFileItPointsTo)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    const QString real = dir.filePath("real/target.bin");
    writeAll(real, "old");
    // Two links in a row, path to hop.bin to real/target.bin, so following just one of them would
    // replace hop.bin with a file.
    ASSERT_TRUE(QFile::link(real, dir.filePath("hop.bin")));
    ASSERT_TRUE(QFile::link(dir.filePath("hop.bin"), path));
    files::writeFile(path, "new", texts());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath("hop.bin")).isSymLink());
    EXPECT_EQ(readAll(real), "new");
    EXPECT_EQ(entries(dir.filePath("real")), QStringList{"target.bin"});
    EXPECT_EQ(files::resolveLinks(path), real);
    EXPECT_TRUE(files::identityOf(path).sameFile(files::identityOf(real)));
}

TEST_F(FileTest, OnlyLeftoversOfItsOwnNamingAreRemoved)
{
    // A leftover is a dot, the table's file name, a dot and twelve lowercase hex digits. The
    // others each miss by one thing: capital letters, 11 digits, 13 digits, another table's name,
    // no leading dot.
    const QStringList names = {"name.dbf",
                               ".name.dbf.0123456789ab",
                               ".name.dbf.abcdefabcdef",
                               ".name.dbf.0123456789AB",
                               ".name.dbf.0123456789a",
                               ".name.dbf.0123456789abc",
                               ".sort.dbf.0123456789ab",
                               "name.dbf.0123456789ab"};
    for (const QString &name : names)
        writeAll(dir.filePath(name), "x");
    files::removeLeftovers(dir.filePath("name.dbf"));
    QStringList kept = names;
    kept.removeAll(".name.dbf.0123456789ab");
    kept.removeAll(".name.dbf.abcdefabcdef");
    kept.sort();
    EXPECT_EQ(entries(dir.path()), kept);
}

TEST_F(FileTest, InAReadOnlyFolderAWritableFileIsWrittenInPlaceWhenAsked)
{
    const QString folder = dir.filePath("ro");
    ASSERT_TRUE(QDir(dir.path()).mkdir("ro"));
    const QString file = folder + "/file.bin";
    // The old content is the longer one so that a missing cut would show: the file would then read
    // "new old content, longer than the new".
    writeAll(file, "the old content, longer than the new");
    // No new file can be made in the folder now, but the file already in it can still be written.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // Some users, such as root, are not held back by folder permissions. The probe finds that out;
    // where it opens, the test has nothing to show and is skipped.
    const bool ignored = QFile(folder + "/probe").open(QIODevice::WriteOnly);
    if (!ignored) {
        EXPECT_TRUE(errorOf([&] {
                        files::writeFile(file, "new", texts());
                    }).startsWith("create " + file + ": "))
            << "only when asked";
        files::writeFile(file, "new", texts(), files::Replace::BesideOrInPlace);
    }
    // Restored before the skip, which leaves the test at once; otherwise the temporary folder
    // could not delete what it holds.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (ignored)
        GTEST_SKIP() << "this user writes into read-only folders";
    EXPECT_EQ(readAll(file), "new");
    EXPECT_EQ(entries(folder), QStringList{"file.bin"});
}

// The same through the fault seams, for every user: a write in place that fails at any point
// leaves the old content, at its old length.
TEST_F(FileTest, AWriteInPlaceThatFailsPutsTheOldContentBack)
{
    // The two lengths fail in different ways: a write over the short content makes the file grow,
    // so it must be cut back, while the 9000 bytes lose their beginning. When the write goes
    // through, 9000 must shrink to 8000.
    const QByteArray shorter = "the old content, shorter than the new";
    const QByteArray longer = QByteArray(9000, 'o');
    const QList<QByteArray> fresh = {QByteArray(3000, 'a'), QByteArray(5000, 'b')};
    const QString diskFull = "write " + path + ": No space left on device";
    struct Case {
        const char *name;
        qint64 writeBudget; // -1: no limit
        qint64 readBudget;  // -1: no limit
        bool producerFails;
        QString error; // empty: the write goes through
    };
    // A budget of 7999 fails on the last of 8000 bytes. Both old contents are longer than the 10
    // bytes the last case can read, and that failure is reported with the write text, since
    // writing is what the caller asked for.
    const std::vector<Case> cases = {
        {"through", -1, -1, false, {}},
        {"disk full at once", 0, -1, false, diskFull},
        {"disk full half way", 4000, -1, false, diskFull},
        {"disk full at the last byte", 7999, -1, false, diskFull},
        {"the producer gives up", -1, -1, true, "the producer gave up"},
        {"the old content cannot be read", -1, 10, false,
         "write " + path + ": файл короче, чем ожидалось"},
    };
    for (const QByteArray &old : {shorter, longer}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (old == shorter ? ", shorter" : ", longer"));
            writeAll(path, old);
            QString error;
            {
                // Stands in for the read-only folder of the test before, and also works for users
                // whom permissions do not stop.
                const testsupport::NoNewFiles readOnlyFolder;
                EXPECT_EQ(errorOf([&] { files::writeFile(path, "new", texts()); }),
                          "create " + path + ": Permission denied")
                    << "only when asked";
                // Set after the refused write above, so that it cannot use up any of the budgets.
                const testsupport::WriteBudget writes(c.writeBudget);
                const testsupport::ReadBudget reads(c.readBudget);
                error = errorOf([&] {
                    files::writeFile(path, piecesThenFailure(fresh, c.producerFails), texts(),
                                     files::Replace::BesideOrInPlace);
                });
            }
            if (c.error.isEmpty()) {
                EXPECT_EQ(error, "<no error>");
                EXPECT_EQ(readAll(path), fresh[0] + fresh[1]);
            } else {
                EXPECT_EQ(error, c.error);
                EXPECT_EQ(readAll(path), old);
            }
            EXPECT_EQ(entries(dir.path()), QStringList{"file.bin"}) << "nothing beside it";
        }
    }
}

// Shows that a file in memory behaves as one on disk for reading, locking, writing at an offset
// and replacing. The open file is declared after the disk and so is closed before the disk goes
// away.
TEST(MemoryDisk, FilesLiveInMemoryWhileItExists)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("memory.bin");
    {
        files::MemoryDisk disk;
        disk.put(path, "abc");
        EXPECT_EQ(files::readFile(path, texts()), "abc");
        auto file = files::File::open(path, files::Lock::Exclusive, texts());
        const os::FileIdentity before = file->identity();
        file->writeAt(3, "def");
        EXPECT_EQ(disk.bytes(path), "abcdef");
        EXPECT_TRUE(file->identity().sameFile(before));
        // sameFile asks whether it is the same file, while comparing whole identities also notices
        // that it was changed since.
        EXPECT_NE(file->identity(), before) << "a write changes the identity's change time";
        files::writeFile(path, "new", texts());
        EXPECT_EQ(disk.bytes(path), "new");
        EXPECT_FALSE(files::identityOf(path).sameFile(before)) << "a replaced file is another";
        EXPECT_EQ(errorOf([&] { files::readFile(dir.filePath("other"), texts()); }),
                  "missing " + dir.filePath("other"));
    }
    EXPECT_FALSE(QFile::exists(path)) << "nothing reached the disk";
}

// Read in pieces, a file gives what it gives whole, from the disk and from memory; a reader may
// stop early, and a read cut short or of no file fails as the whole read does.
TEST_F(FileTest, AFileReadInPiecesIsTheWholeFile)
{
    QByteArray bytes;
    // The values repeat only after 256 bytes, so pieces that were swapped, repeated or dropped
    // would not compare equal.
    for (int i = 0; i < 10000; ++i)
        bytes.append(char(i * 7));
    writeAll(path, bytes);
    auto piecesOf = [&](qsizetype size, int stopAfter = -1) {
        QByteArray all;
        int pieces = 0;
        files::readPieces(path, texts(), size, [&](QByteArrayView piece) {
            EXPECT_LE(piece.size(), size);
            all.append(piece);
            // False stops the reading. The count starts at 1 here, so the default of -1 is never
            // met and the file is read to its end.
            return ++pieces != stopAfter;
        });
        return all;
    };
    // One byte at a time, a size that leaves a rest (10 pieces of 999 and one of 10), exactly the
    // file, and more than the file.
    for (const qsizetype size : {1, 999, 10000, 65536})
        EXPECT_EQ(piecesOf(size), bytes) << size;
    EXPECT_EQ(piecesOf(999, 2), bytes.first(1998));
    {
        const testsupport::ReadBudget cut(4000);
        EXPECT_EQ(errorOf([&] { piecesOf(1000); }),
                  "read " + path + ": файл короче, чем ожидалось");
    }
    // The empty callback is not reached, as the missing file is reported first.
    EXPECT_EQ(errorOf([&] { files::readPieces(dir.filePath("none"), texts(), 10, {}); }),
              "missing " + dir.filePath("none"));
    files::MemoryDisk disk;
    // The same path still holds 10000 bytes on the real disk; the memory disk takes precedence.
    // Pieces of 3 give "abc", "def" and the rest, "g".
    disk.put(path, "abcdefg");
    EXPECT_EQ(piecesOf(3), "abcdefg");
}
