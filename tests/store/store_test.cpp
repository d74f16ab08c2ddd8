#include "common/error.h"
#include "common/file.h"
#include "common/os_file.h"
#include "dbf/create_table.h"
#include "dbf/dbf_table.h"
#include "dbf/table_snapshot.h"
#include "dbf_builder.h"
#include "rtf/rtf.h"
#include "store/store.h"
#include "store_fixture.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using namespace lotdraw::store;
using testsupport::readAll;
using testsupport::writeAll;

namespace {

// A program folder with both tables, and a separate current directory for the header text.
class StoreTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        writeAll(sheetPath(), dbftest::listFile({"", "", "", ""}));
        writeAll(listPath(), dbftest::listFile({"Иванов", "Петров"}));
    }
    void TearDown() override
    {
        lotdraw::files::faults::failWritesAfter(-1);
        StoreFixture::TearDown();
    }
};

QString missingText(const QString &path)
{
    return QStringLiteral("Table does not exist.\rFile or directory does not exist.\rFile: ") +
           path;
}

} // namespace

TEST_F(StoreTest, OpenStoreOpensBothTablesOnTheirFirstRecords)
{
    store.SheetBuilding = true;
    OpenStore(store, ui);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(store.AT1.active());
    EXPECT_TRUE(store.AT2.active());
    EXPECT_TRUE(store.AT1.exclusive());
    EXPECT_EQ(store.AT1.recNo(), 1);
    EXPECT_EQ(store.AT2.recNo(), 1);
    EXPECT_EQ(store.PlaceCount, 4);
    EXPECT_FALSE(store.SheetBuilding);
    EXPECT_EQ(store.ProgramDir, QDir(programDir.path()).absolutePath() + "/");
    EXPECT_EQ(store.AT2.tableName(), store.ProgramDir + "name.dbf");
    // Opening an open store changes nothing of substance and says nothing.
    store.AT2.goBottom();
    EXPECT_EQ(OpenTable(store, store.AT2, "name.dbf", 0, ui), 0);
    OpenStore(store, ui);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(store.AT2.recNo(), 1);
}

TEST_F(StoreTest, ATableThatFailsToOpenIsReportedTwiceAndLeftClosed)
{
    QFile::remove(programDir.filePath("sort.dbf"));
    dbftest::Table wide;
    wide.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 5, 0}};
    writeAll(programDir.filePath("name.dbf"), wide.bytes());
    OpenStore(store, ui);
    const QString dir = QDir(programDir.path()).absolutePath() + "/";
    EXPECT_EQ(ui.messages,
              (QStringList{"Ошибка открытия таблицы sort.dbf монопольно! (" +
                               missingText(dir + "sort.dbf") + ")",
                           "Ошибка открытия базы данных...",
                           "Ошибка открытия таблицы name.dbf монопольно! (Type mismatch for field "
                           "'PLACE', expecting: SmallInt actual: Float)",
                           "Ошибка открытия базы данных..."}));
    EXPECT_FALSE(store.AT1.active());
    EXPECT_FALSE(store.AT2.active());
    EXPECT_EQ(store.PlaceCount, 0);
    EXPECT_NO_THROW(CloseStore(store, ui));
}

// A list file that exists but cannot be opened: the message of the open says why, below the
// path.
TEST_F(StoreTest, AReadOnlyTableAFolderOrAHeldOneSaysWhyItCannotBeOpened)
{
    struct Case {
        const char *name;
        std::function<bool()> make; // false: this user cannot be refused so
        QString reason;
    };
    std::unique_ptr<lotdraw::dbf::DbfTable> holder;
    const Case cases[] = {
        {"read-only",
         [&] {
             QFile::setPermissions(listPath(), QFile::ReadOwner);
             return !QFile(listPath()).open(QIODevice::ReadWrite);
         },
         QString::fromLocal8Bit(strerror(EACCES))},
        {"a folder",
         [&] {
             QFile::remove(listPath());
             return QDir().mkdir(listPath());
         },
         "это папка"},
        {"held by another open",
         [&] {
             holder = std::make_unique<lotdraw::dbf::DbfTable>();
             lotdraw::dbf::participant::bindFields(*holder);
             holder->setTableName(listPath());
             holder->setExclusive(true);
             holder->open();
             return true;
         },
         "файл занят другой программой"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(listPath(), dbftest::listFile({"Иванов"}));
        ui.messages.clear();
        if (!c.make()) {
            std::cout << "skipped: " << c.name << ", this user opens it anyway\n";
            QFile::setPermissions(listPath(), QFile::ReadOwner | QFile::WriteOwner);
            continue;
        }
        EXPECT_EQ(OpenTable(store, store.AT2, "name.dbf", 0, ui), 1);
        EXPECT_EQ(ui.messages,
                  QStringList{"Ошибка открытия таблицы name.dbf монопольно! (Unable to "
                              "open table: " +
                              store.ProgramDir + "name.dbf\n" + c.reason + ")"});
        QFile::setPermissions(listPath(), QFile::ReadOwner | QFile::WriteOwner);
        QDir().rmdir(listPath());
        holder.reset();
    }
}

TEST_F(StoreTest, SharedModeIsNamedInTheMessage)
{
    QFile::remove(programDir.filePath("name.dbf"));
    EXPECT_EQ(OpenTable(store, store.AT2, "name.dbf", 1, ui), 1);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(
        ui.messages[0].startsWith("Ошибка открытия таблицы name.dbf в разделенном режиме! ("));
}

TEST_F(StoreTest, TheHeaderTextLivesInTheCurrentDirectory)
{
    OpenStore(store, ui);
    EXPECT_TRUE(header.isEmpty());
    header.setPlainText("Первенство города\nпо самбо");
    CloseStore(store, ui);
    EXPECT_FALSE(QFile::exists(programDir.filePath("Header.rtf")));
    EXPECT_TRUE(readAll(headerPath()).startsWith("{\\rtf"));
    header.clear();
    OpenStore(store, ui);
    EXPECT_EQ(header.toPlainText(), "Первенство города\nпо самбо");
}

// A header file of plain text is loaded as that text and written back as RTF at the next close,
// changed or not; an RTF file that nothing changed is not written again, whoever wrote it.
TEST_F(StoreTest, APlainTextHeaderIsWrittenBackAsRtfAtTheNextClose)
{
    const QByteArray wordpad = readAll(testsupport::dataPath("rtf/wordpad_cyrillic.rtf"));
    struct Case {
        const char *name;
        QByteArray file;
        bool rewritten;
    };
    const Case cases[] = {{"plain text", "Кубок области\n", true},
                          {"plain text in 1251", QByteArray("\xCA\xF3\xE1\xEE\xEA"), true},
                          {"RTF of another program", wordpad, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(headerPath(), c.file);
        OpenStore(store, ui);
        const QString shown = header.toPlainText();
        EXPECT_FALSE(shown.isEmpty());
        CloseStore(store, ui);
        const QByteArray written = readAll(headerPath());
        EXPECT_EQ(written == c.file, !c.rewritten);
        EXPECT_TRUE(written.startsWith("{\\rtf"));
        OpenStore(store, ui);
        EXPECT_EQ(header.toPlainText(), shown);
        const FileStamp before = FileStamp::of(headerPath());
        CloseStore(store, ui);
        EXPECT_EQ(FileStamp::of(headerPath()), before) << "written once";
        EXPECT_EQ(readAll(headerPath()), written);
    }
    EXPECT_TRUE(ui.questions.isEmpty());
}

// The same once the text changes: the change goes to the file, as RTF.
TEST_F(StoreTest, APlainTextHeaderChangedIsWrittenAsRtf)
{
    writeAll(headerPath(), "Кубок области\n");
    OpenStore(store, ui);
    QTextCursor(&header).insertText("Финал. ");
    CloseStore(store, ui);
    EXPECT_TRUE(readAll(headerPath()).startsWith("{\\rtf"));
    OpenStore(store, ui);
    EXPECT_EQ(header.toPlainText().trimmed(), "Финал. Кубок области");
    EXPECT_TRUE(ui.questions.isEmpty());
}

TEST_F(StoreTest, TheCycleKeepsWhatWasTypedAndDropsUntouchedRows)
{
    OpenStore(store, ui);
    store.AT2.go(2);
    store.AT2.edit();
    store.AT2.setFieldText("FIO", "Петров-Водкин");
    store.AT1.append(); // untouched: dropped
    CycleStore(store, ui);
    EXPECT_EQ(store.AT2.recNo(), 1);
    store.AT2.go(2);
    EXPECT_EQ(store.AT2.fieldText("FIO"), "Петров-Водкин");
    EXPECT_EQ(store.AT1.recordCount(), 4);
    EXPECT_EQ(store.PlaceCount, 4);
}

TEST_F(StoreTest, AHeaderThatCannotBeWrittenFailsAfterTheTablesAreClosed)
{
    OpenStore(store, ui);
    header.setPlainText("Кубок");
    QDir(currentDir.path()).mkdir("Header.rtf");
    ui.replies = {true}; // replace what stands there now
    try {
        CloseStore(store, ui);
        FAIL() << "no error";
    } catch (const lotdraw::Error &e) {
        EXPECT_EQ(e.message(), "Cannot create file Header.rtf\nэто папка");
    }
    EXPECT_FALSE(store.AT1.active());
    EXPECT_FALSE(store.AT2.active());
}

TEST_F(StoreTest, AHeaderThatCannotBeReadFailsAfterTheTablesAreOpen)
{
    QDir(currentDir.path()).mkdir("Header.rtf");
    store.SheetBuilding = true;
    header.setPlainText("kept");
    try {
        OpenStore(store, ui);
        FAIL() << "no error";
    } catch (const lotdraw::Error &e) {
        EXPECT_EQ(e.message(), "Cannot open file Header.rtf\nэто папка");
    }
    EXPECT_TRUE(store.AT1.active());
    EXPECT_EQ(store.PlaceCount, 4);
    EXPECT_FALSE(store.SheetBuilding);
    EXPECT_EQ(header.toPlainText(), "kept");
    // Told once: the next cycle asks before replacing the file, and a text declined once is not
    // asked about again.
    ui.replies = {false};
    EXPECT_NO_THROW(CycleStore(store, ui));
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].startsWith("Заголовок из файла Header.rtf не был загружен."));
    CloseStore(store, ui);
    EXPECT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(QFileInfo(headerPath()).isDir());
    // Agreed to, the write fails, and is tried again at the next close without a second question.
    header.setPlainText("Кубок");
    ui.replies = {true};
    EXPECT_THROW(CloseStore(store, ui), lotdraw::Error);
    OpenStore(store, ui); // the editor keeps the newer text
    EXPECT_THROW(CloseStore(store, ui), lotdraw::Error);
    EXPECT_EQ(ui.questions.size(), 2);
    EXPECT_EQ(header.toPlainText(), "Кубок");
}

// ---- the cycle goes to its end ----------------------------------------------------------------

// A row that cannot be written does not stop the cycle half way: both tables are open again, the
// places counted, the build flag cleared and the header saved; the row stays, still being edited,
// and the error is thrown once.
TEST_F(StoreTest, ACycleWithARowThatCannotBeWrittenStillReopensEverything)
{
    OpenStore(store, ui);
    store.AT2.append();
    store.AT2.setFieldText("FIO", "Новиков");
    header.setPlainText("Кубок");
    store.SheetBuilding = true;
    store.AT2.setFieldInt("PLACE", 10000); // a number the field cannot hold
    QStringList thrown;
    try {
        CycleStore(store, ui);
    } catch (const lotdraw::Error &e) {
        thrown << e.message();
    }
    ASSERT_EQ(thrown.size(), 1);
    EXPECT_EQ(thrown[0], "Translate error. Value out of bounds");
    EXPECT_TRUE(store.AT1.active());
    EXPECT_TRUE(store.AT2.active());
    EXPECT_EQ(store.PlaceCount, 4);
    EXPECT_FALSE(store.SheetBuilding);
    EXPECT_EQ(store.AT2.state(), lotdraw::dbf::TableState::Insert);
    EXPECT_EQ(store.AT2.fieldText("FIO"), "Новиков");
    EXPECT_TRUE(readAll(headerPath()).startsWith("{\\rtf"));
    // Once the row can be written, the next cycle writes it.
    store.AT2.setFieldInt("PLACE", 3);
    CycleStore(store, ui);
    EXPECT_EQ(store.AT2.recordCount(), 3);
}

// Closing for good asks before it drops a row it cannot write; No keeps the store as it was.
TEST_F(StoreTest, ClosingForGoodDropsARowItCannotWriteOnlyOnYes)
{
    OpenStore(store, ui);
    store.AT2.append();
    store.AT2.setFieldText("FIO", "Новиков");
    store.AT2.setFieldInt("PLACE", 10000); // a number the field cannot hold
    EXPECT_THROW(closeStoreForExit(store, ui), lotdraw::Abort);
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(store.AT1.active() && store.AT2.active());
    EXPECT_EQ(store.AT2.fieldText("FIO"), "Новиков");
    ui.replies = {true};
    EXPECT_NO_THROW(closeStoreForExit(store, ui));
    EXPECT_FALSE(store.AT2.active());
    EXPECT_EQ(lotdraw::dbf::TableSnapshot::read(listPath()).rowCount(), 2);
}

// Closing on a full disk: the question says why the header was not written, in the system's
// words below the first line; No keeps the window's store and the old file.
TEST_F(StoreTest, AHeaderThatFillsTheDiskIsAskedAboutWithTheReason)
{
    writeAll(headerPath(), "{\\rtf1 old}");
    OpenStore(store, ui);
    header.setPlainText("Кубок города");
    {
        const testsupport::WriteBudget diskFull(10);
        EXPECT_THROW(closeStoreForExit(store, ui), lotdraw::Abort);
    }
    EXPECT_EQ(ui.questions,
              QStringList{"Заголовок не записан в файл Header.rtf:\nFailed to Save "
                          "Stream\n" +
                          lotdraw::os::diskFullText() + "\n\nЗакрыть окно без него?"});
    EXPECT_EQ(readAll(headerPath()), "{\\rtf1 old}");
    EXPECT_TRUE(store.AT1.active() && store.AT2.active());
    EXPECT_EQ(header.toPlainText(), "Кубок города");
}

// A header write cut short by a crash leaves its temporary file beside Header.rtf: the next start
// removes it, and only files of exactly that naming.
TEST_F(StoreTest, TheFirstOpenRemovesLeftoversOfHeaderWritesOnly)
{
    const QStringList names = {"Header.rtf",
                               ".Header.rtf.0123456789ab",
                               ".Header.rtf.0123456789AB",
                               ".Header.rtf.0123456789a",
                               ".Header.rtf.0123456789abc",
                               "Header.rtf.0123456789ab",
                               ".header.rtf.0123456789ab",
                               ".Header.rtf.tmp"};
    for (const QString &name : names)
        writeAll(currentDir.filePath(name), "{\\rtf1 x}");
    OpenStore(store, ui);
    QStringList kept = names;
    kept.removeAll(".Header.rtf.0123456789ab");
    kept.sort();
    EXPECT_EQ(QDir(currentDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), kept);
    EXPECT_EQ(header.toPlainText(), "x");
}

// ---- the header file --------------------------------------------------------------------------

// Two copies on one folder: each read the header at its start. A copy writes the file only when
// its own text changed, and asks before it replaces a file that changed since it read it.
TEST_F(StoreTest, TheHeaderIsWrittenOnlyWhenItsTextChangedAndAskedForWhenTheFileDid)
{
    writeAll(headerPath(), "Первенство");
    OpenStore(store, ui);
    QTextDocument otherHeader;
    Store other(otherHeader); // the second copy: its tables are held by the first
    other.setExecutableDirForTesting(programDir.path());
    ScriptedUi otherUi;
    OpenStore(other, otherUi);
    EXPECT_EQ(otherHeader.toPlainText(), "Первенство");

    header.setPlainText("Первенство области");
    CloseStore(store, ui);
    const QByteArray first = readAll(headerPath());
    CloseStore(other, otherUi);
    EXPECT_EQ(readAll(headerPath()), first) << "an unchanged text leaves the newer file alone";
    EXPECT_TRUE(otherUi.questions.isEmpty());

    otherHeader.setPlainText("Первенство города");
    CloseStore(other, otherUi); // No
    ASSERT_EQ(otherUi.questions.size(), 1);
    EXPECT_TRUE(otherUi.questions[0].contains("Заменить его текстом заголовка из окна?"));
    EXPECT_EQ(readAll(headerPath()), first);
    otherUi.replies = {true};
    CloseStore(other, otherUi);
    EXPECT_EQ(otherUi.questions.size(), 2);
    OpenStore(store, ui);
    EXPECT_EQ(header.toPlainText(), "Первенство города");
    // The copy's own writes never make it ask.
    header.setPlainText("Финал");
    CloseStore(store, ui);
    OpenStore(store, ui);
    header.setPlainText("Финал, юноши");
    CloseStore(store, ui);
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_EQ(lotdraw::rtf::isRtf(readAll(headerPath())), true);
}

// The header is read and laid out once per change. A cycle that finds Header.rtf as the editor was
// loaded from it, the text not edited, reads nothing of it and leaves the editor alone (even its
// undo steps); an edit is written and read back once; a file another program changed is loaded,
// even with its size and time as before.
TEST_F(StoreTest, AStoreCycleReadsTheHeaderOnlyWhenItOrItsFileChanged)
{
    const auto paragraphs = [](const QString &word) {
        QTextDocument d;
        d.setPlainText(QStringList(20, QString(999, word[0])).join('\n'));
        return lotdraw::rtf::writeRtf(d);
    };
    writeAll(headerPath(), paragraphs("a"));
    OpenStore(store, ui);
    QTextCursor(&header).insertText("x");
    CycleStore(store, ui); // written and read back: the file holds what the editor shows
    const QByteArray written = readAll(headerPath());
    ASSERT_TRUE(header.toPlainText().startsWith("xa"));
    QSignalSpy replaced(&header, &QTextDocument::contentsChanged);
    QTextCursor(&header).insertText("y");
    QTextCursor(&header).deletePreviousChar(); // edited, and back as it was
    header.undo();                             // "y" again
    header.undo();                             // and gone
    ASSERT_EQ(header.toPlainText().left(2), "xa");
    replaced.clear();
    {
        // Reads enough for the tables, far too little for the header text.
        const testsupport::ReadBudget tablesOnly(4096);
        for (int cycle = 0; cycle < 3; ++cycle)
            EXPECT_NO_THROW(CycleStore(store, ui));
    }
    EXPECT_EQ(replaced.count(), 0) << "the editor was left as it was";
    EXPECT_TRUE(header.isRedoAvailable()) << "its history kept";
    EXPECT_EQ(readAll(headerPath()), written) << "nothing written";
    EXPECT_TRUE(store.AT1.active() && store.AT2.active());

    struct Change {
        const char *name;
        std::function<void()> make;
    };
    // Files of the same size: the text with its first letter changed.
    const auto firstLetter = [&](char letter) {
        QByteArray bytes = written;
        bytes[bytes.indexOf("xaaa")] = letter;
        return bytes;
    };
    const Change changes[] = {
        {"written over, its time set back",
         [&] {
             const QDateTime time =
                 QFileInfo(headerPath()).fileTime(QFileDevice::FileModificationTime);
             QFile f(headerPath());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(firstLetter('b'));
             ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
         }},
        {"replaced by another file", [&] {
             writeAll(currentDir.filePath("new.rtf"), firstLetter('c'));
             QFile::remove(headerPath());
             ASSERT_TRUE(QFile::rename(currentDir.filePath("new.rtf"), headerPath()));
         }}};
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        c.make();
        CycleStore(store, ui);
        EXPECT_EQ(header.toPlainText().left(2),
                  std::string(c.name) == "replaced by another file" ? "ca" : "ba");
        EXPECT_TRUE(ui.questions.isEmpty());
    }
}

// A header beyond what a header can be is not put into the editor, nor written over on close: the
// operator is told once, however many cycles follow.
TEST_F(StoreTest, AHeaderTooBigToShowIsToldOfAndLeftAsItIs)
{
    struct Case {
        const char *name;
        QByteArray file;
        QString told;
    };
    const std::vector<Case> cases = {
        {"a file over 1 MB", QByteArray(kMaxHeaderFileBytes + 1, 'a'),
         "Заголовок не загружен: файл Header.rtf больше 1 МБ (1048577 байт). Файл останется "
         "как есть."},
        {"a paragraph of 10001 characters", "{\\rtf1 " + QByteArray(10001, 'b') + "\\par ok}",
         "Заголовок не загружен: в файле Header.rtf есть абзац длиннее 10000 символов (10001). "
         "Файл останется как есть."},
        {"a plain text line of 300000 characters", QByteArray(300000, 'c'),
         "Заголовок не загружен: в файле Header.rtf есть абзац длиннее 10000 символов (300000). "
         "Файл останется как есть."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        header.setPlainText("Кубок");
        store.headerText = lotdraw::rtf::writeRtf(header); // as read from an earlier file
        ui.messages.clear();
        writeAll(headerPath(), c.file);
        OpenStore(store, ui);
        EXPECT_EQ(ui.messages, QStringList{c.told});
        EXPECT_EQ(header.toPlainText(), "Кубок");
        CycleStore(store, ui);
        CloseStore(store, ui);
        EXPECT_EQ(ui.messages.size(), 1) << "told once";
        EXPECT_TRUE(ui.questions.isEmpty());
        EXPECT_EQ(readAll(headerPath()), c.file);
    }
    // A text typed after all asks before the file is replaced.
    header.setPlainText("Кубок области");
    ui.replies = {true};
    CloseStore(store, ui);
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].startsWith("Заголовок из файла Header.rtf не был загружен."));
    EXPECT_TRUE(readAll(headerPath()).startsWith("{\\rtf"));
    // The longest paragraph a header can have is taken.
    writeAll(headerPath(), QByteArray(kMaxHeaderParagraph, 'd'));
    OpenStore(store, ui);
    EXPECT_EQ(header.toPlainText(), QString(kMaxHeaderParagraph, 'd'));
}

// Temporary files that a rewrite cut short by a crash left beside the tables go once the store
// holds the tables; other hidden files stay.
TEST_F(StoreTest, OpeningTheStoreRemovesLeftoversOfInterruptedRewrites)
{
    const QStringList left = {".name.dbf.0123456789ab", ".sort.dbf.abcdef012345"};
    for (const QString &name : left)
        writeAll(programDir.filePath(name), "left over");
    writeAll(programDir.filePath(".name.dbf.note"), "not ours");
    OpenStore(store, ui);
    EXPECT_EQ(QDir(programDir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{".name.dbf.note", "name.dbf", "sort.dbf"}));
}
