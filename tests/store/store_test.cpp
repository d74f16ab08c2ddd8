#include "common/error.h"
#include "dbf_builder.h"
#include "store/store.h"
#include "store_fixture.h"
#include "test_support.h"

#include <QDir>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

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
    EXPECT_NO_THROW(CloseStore(store));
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
    CloseStore(store);
    EXPECT_FALSE(QFile::exists(programDir.filePath("Header.rtf")));
    EXPECT_TRUE(readAll(headerPath()).startsWith("{\\rtf"));
    header.clear();
    OpenStore(store, ui);
    EXPECT_EQ(header.toPlainText(), "Первенство города\nпо самбо");
}

TEST_F(StoreTest, APlainTextHeaderIsReadAndWrittenBackAsRtf)
{
    writeAll(headerPath(), "Кубок области\n");
    OpenStore(store, ui);
    EXPECT_EQ(header.toPlainText().trimmed(), "Кубок области");
    CloseStore(store);
    EXPECT_TRUE(readAll(headerPath()).startsWith("{\\rtf"));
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
    QDir(currentDir.path()).mkdir("Header.rtf");
    try {
        CloseStore(store);
        FAIL() << "no error";
    } catch (const lotdraw::Error &e) {
        EXPECT_EQ(e.message(), "Cannot create file Header.rtf");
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
        EXPECT_EQ(e.message(), "Cannot open file Header.rtf");
    }
    EXPECT_TRUE(store.AT1.active());
    EXPECT_EQ(store.PlaceCount, 4);
    EXPECT_FALSE(store.SheetBuilding);
    EXPECT_EQ(header.toPlainText(), "kept");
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
