// The move of one participant from the list into the selected place, with and without edits
// still open in either grid.
#include "command_fixture.h"
#include "random_feed.h"

#include <QFile>

using namespace lotdraw;
using namespace lotdraw::draw;
using commandtest::CommandTest;
using dbf::TableState;

namespace {

QStringList placed(const QStringList &names)
{
    QStringList out;
    for (int i = 0; i < names.size(); ++i)
        out << names[i] + '|' + QString::number(i + 1);
    return out;
}

class MoveTest : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        writeSheet({"", "", "", "", "", "", "", ""});
        writeList(QStringList{"А", "Б", "В"});
        open();
    }
    bool move()
    {
        return click([&] { moveParticipant(store); });
    }
};

} // namespace

TEST_F(MoveTest, TheSelectedParticipantGoesToTheSelectedPlaceAndLeavesTheList)
{
    store.AT2.go(2);
    store.AT1.go(5);
    ASSERT_TRUE(move());
    EXPECT_EQ(sheetFileRows(), placed({"", "", "", "", "Б", "", "", ""}));
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "В|2"}));
    EXPECT_EQ(store.AT2.recNo(), 1);
    EXPECT_EQ(store.AT1.recNo(), 5);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(currentDir.filePath("Header.rtf"))) << "no store cycle";
}

TEST_F(MoveTest, AnOccupiedPlaceIsOverwrittenAndItsNameIsNotPutBack)
{
    store.AT1.go(3);
    store.AT1.edit();
    store.AT1.setFieldText("FIO", "Прежний");
    store.AT1.post();
    store.AT2.go(1);
    ASSERT_TRUE(move());
    EXPECT_EQ(sheetFileRows()[2], "А|3");
    EXPECT_EQ(listFileRows(), (QStringList{"Б|1", "В|2"}));
}

TEST_F(MoveTest, MovingEveryoneEmptiesTheListAndThenNothingHappens)
{
    for (int place : {1, 2, 3}) {
        store.AT1.go(place);
        ASSERT_TRUE(move());
    }
    EXPECT_EQ(sheetFileRows(), placed({"А", "Б", "В", "", "", "", "", ""}));
    EXPECT_TRUE(listFileRows().isEmpty());
    const QByteArray sheet = testsupport::readAll(sheetPath());
    store.AT1.go(4);
    ASSERT_TRUE(move());
    EXPECT_EQ(testsupport::readAll(sheetPath()), sheet);
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MoveTest, AnEmptySheetOrAListPastItsEndMovesNothing)
{
    store.AT2.skip(5); // past the last participant
    ASSERT_TRUE(store.AT2.eof());
    ASSERT_TRUE(move());
    EXPECT_EQ(listFileRows().size(), 3);
    writeSheet({});
    store::CycleStore(store, ui);
    ASSERT_TRUE(move());
    EXPECT_EQ(listFileRows().size(), 3);
    EXPECT_EQ(store.AT1.recordCount(), 0);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// ---- edits still open --------------------------------------------------------------------

TEST_F(MoveTest, ANameTypedIntoTheListButNotWrittenIsTheNameMoved)
{
    store.AT2.go(2);
    store.AT2.edit();
    store.AT2.setFieldText("FIO", "Б исправленный");
    store.AT1.go(4);
    ASSERT_TRUE(move());
    EXPECT_EQ(sheetFileRows()[3], "Б исправленный|4");
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "В|2"}));
}

TEST_F(MoveTest, ANewListRowTypedIntoIsWrittenAndMoved)
{
    store.AT2.go(2);
    store.AT2.insert();
    store.AT2.setFieldText("FIO", "Новый");
    store.AT1.go(6);
    ASSERT_TRUE(move());
    EXPECT_EQ(sheetFileRows()[5], "Новый|6");
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "Б|2", "В|3"}));
}

TEST_F(MoveTest, AnUntouchedNewListRowIsDroppedAndNothingMoves)
{
    store.AT2.go(3);
    store.AT2.append();
    store.AT1.go(2);
    const QByteArray sheet = testsupport::readAll(sheetPath());
    ASSERT_TRUE(move());
    EXPECT_EQ(store.AT2.state(), TableState::Browse);
    EXPECT_EQ(store.AT2.rowCount(), 3);
    EXPECT_EQ(testsupport::readAll(sheetPath()), sheet);
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "Б|2", "В|3"}));
}

TEST_F(MoveTest, ANameBeingTypedIntoThePlaceIsReplacedByTheMovedName)
{
    store.AT1.go(7);
    store.AT1.edit();
    store.AT1.setFieldText("FIO", "Набираю");
    store.AT2.go(3);
    ASSERT_TRUE(move());
    EXPECT_EQ(store.AT1.state(), TableState::Browse);
    EXPECT_EQ(sheetFileRows()[6], "В|7");
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "Б|2"}));
}

// The participant leaves the list only once the place holds the name.
TEST_F(MoveTest, APlaceThatCannotBeWrittenKeepsTheParticipantListed)
{
    store.AT2.go(2);
    store.AT2.edit();
    store.AT2.setFieldText("FIO", "Б исправленный");
    store.AT1.go(1);
    // The list row is written first; the sheet's write then fails.
    {
        const testsupport::WriteBudget diskFull(40 + 32);
        EXPECT_FALSE(move());
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("sort.dbf")) << errors[0].toStdString();
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "Б исправленный|2", "В|3"}));
    EXPECT_EQ(sheetFileRows()[0], "|1");
}

TEST_F(MoveTest, ADrawnParticipantCanBeMovedIntoASecondPlace)
{
    const FedRandom random(Seed{1});
    ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    int drawnAt = 0;
    const QStringList afterDraw = sheetFileRows();
    for (int i = 0; i < afterDraw.size(); ++i) {
        if (afterDraw[i].startsWith("А|"))
            drawnAt = i + 1;
    }
    ASSERT_GT(drawnAt, 0);
    int freePlace = 0;
    for (int i = 0; i < afterDraw.size() && freePlace == 0; ++i) {
        if (afterDraw[i].startsWith("|"))
            freePlace = i + 1;
    }
    store.AT1.go(freePlace);
    store.AT2.go(1);
    ASSERT_TRUE(move());
    EXPECT_EQ(sheetFileRows()[drawnAt - 1], "А|" + QString::number(drawnAt));
    EXPECT_EQ(sheetFileRows()[freePlace - 1], "А|" + QString::number(freePlace));
    EXPECT_EQ(listFileRows(), (QStringList{"Б|1", "В|2"}));
}

// The team goes with the name where the sheet holds teams; a list without them leaves none.
TEST_F(MoveTest, TheTeamGoesWithTheNameWhereTheSheetHoldsTeams)
{
    struct Case {
        const char *name;
        bool listTeams;
        bool sheetTeams;
        QString place; // place 2 after the move, "name|number[|team]"
    };
    const std::vector<Case> cases = {
        {"both with teams", true, true, "Б|2|Бета"},
        {"a list without teams", false, true, "Б|2|"},
        {"a sheet without teams", true, false, "Б|2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.AT1.close();
        store.AT2.close();
        if (c.sheetTeams)
            writeTeamSheet({{"", ""}, {"Прежний", "Старая"}, {"", ""}, {"", ""}});
        else
            writeSheet({"", "Прежний", "", ""});
        if (c.listTeams)
            writeTeamList({{"А", "Альфа"}, {"Б", "Бета"}});
        else
            writeList(QStringList{"А", "Б"});
        open();
        store.AT2.go(2);
        store.AT1.go(2);
        ASSERT_TRUE(move());
        EXPECT_EQ(fileRowsWithTeams(sheetPath())[1], c.place);
        EXPECT_EQ(listFileRows(), QStringList{"А|1"});
    }
}
