// The move of one participant from the list into the selected place, with and without edits
// still open in either grid; an occupant who would be lost goes back to the list; the move is one
// step on a full disk and on a cut file.
#include "command_fixture.h"
#include "random_feed.h"

#include <QFile>
#include <QFileInfo>

using namespace lotdraw;
using namespace lotdraw::draw;
using commandtest::CommandTest;
using dbf::TableState;

namespace {

const QString kNotMoved =
    QStringLiteral("Участник не перемещен: место и список остались как были.");

// Joins each name to its place counted from one, the form in which sheetFileRows() gives a row:
// {"", "Б"} becomes "|1" and "Б|2". A free place is thus a row that begins with the bar.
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
        return click([&] { moveParticipant(store, ui); });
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
    // The list had its record 2 removed and ends on record 1, while the sheet stays on the place
    // just filled.
    EXPECT_EQ(store.AT2.recNo(), 1);
    EXPECT_EQ(store.AT1.recNo(), 5);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(currentDir.filePath("Header.rtf"))) << "no store cycle";
}

// A drawn occupant is still in the list: it is replaced and nothing more.
TEST_F(MoveTest, AnOccupantStillListedIsReplacedAndNotPutBack)
{
    {
        const FedRandom random(std::vector<quint64>{2, 0, 0}); // А to 3, Б to 1, В to 2
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    }
    const QStringList drawn = sheetFileRows();
    ASSERT_EQ(drawn[2], "А|3");
    store.AT1.go(3);
    store.AT2.go(2); // Б
    ASSERT_TRUE(move());
    EXPECT_EQ(sheetFileRows()[2], "Б|3");
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "В|2"}));
    EXPECT_TRUE(ui.statuses.isEmpty());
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
    // Now the other side is missing: the list has participants again, but the sheet has no record
    // to take one. The cycle makes the open tables read the rewritten file.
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
    // The edit is left unposted on purpose. The move has to settle the list row before it takes
    // the name, or the old "Б" would land in place 4.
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
    // The row is begun before Б but stored after В, so the move must follow it to its new
    // position. Going by the old position 2 would move Б instead.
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
    // Once the blank row is dropped, an existing participant may become current. The move must not
    // take that neighbour, hence the check that the sheet's bytes and all three names are
    // unchanged.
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
    // An open edit in the sheet is treated unlike one in the list: the typed text is given up,
    // since the moved name overwrites it anyway.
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
    EXPECT_TRUE(errors[0].endsWith(kNotMoved)) << errors[0].toStdString();
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "Б исправленный|2", "В|3"}));
    EXPECT_EQ(sheetFileRows()[0], "|1");
    EXPECT_EQ(store.AT1.state(), TableState::Browse) << "nothing left half edited";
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

// The team goes with the name where the sheet holds teams; a list without them leaves none. The
// occupant, typed by hand, goes back to the list with its team where the list holds teams.
TEST_F(MoveTest, TheTeamGoesWithTheNameWhereTheSheetHoldsTeams)
{
    struct Case {
        const char *name;
        bool listTeams;
        bool sheetTeams;
        QString place; // place 2 after the move, "name|number[|team]"
        QStringList list;
    };
    const std::vector<Case> cases = {
        {"both with teams", true, true, "Б|2|Бета", {"А|1|Альфа", "Прежний|2|Старая"}},
        {"a list without teams", false, true, "Б|2|", {"А|1", "Прежний|2"}},
        {"a sheet without teams", true, false, "Б|2", {"А|1|Альфа", "Прежний|2|"}},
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
        EXPECT_EQ(fileRowsWithTeams(listPath()), c.list);
    }
}

// The seed goes with the name as the team does, and an occupant put back keeps its own.
TEST_F(MoveTest, TheSeedGoesWithTheNameAndComesBackWithTheOccupant)
{
    store.AT1.close();
    store.AT2.close();
    writeSeedSheet({{"", "", 0}, {"Прежний", "Старая", 7}, {"", "", 0}, {"", "", 0}});
    writeSeedList({{"А", "Альфа", 0}, {"Б", "Бета", 3}});
    open();
    store.AT2.go(2);
    store.AT1.go(2);
    ASSERT_TRUE(move());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(fileSeeds(sheetPath()), (QStringList{":", "Б:3", ":", ":"}));
    EXPECT_EQ(fileRowsWithTeams(sheetPath())[1], "Б|2|Бета");
    EXPECT_EQ(fileSeeds(listPath()), (QStringList{"А:", "Прежний:7"}));
    EXPECT_EQ(fileRowsWithTeams(listPath()), (QStringList{"А|1|Альфа", "Прежний|2|Старая"}));
}

// ---- nobody lost --------------------------------------------------------------------------

// An occupant replaced who is not in the list goes back to its end with its team, numbered as a
// new row, and the status line says so; one still in the list (counted by name and team, as
// often as it stands on the sheet) does not.
TEST_F(MoveTest, AnOccupantWhoIsNotListedGoesBackToTheEndOfTheList)
{
    using Named = std::vector<std::pair<QString, QString>>;
    const struct {
        const char *what;
        Named sheet; // place 2 is the one moved into
        Named list;  // the second is moved
        QStringList listAfter;
        QString status;
    } cases[] = {
        {"typed by hand",
         {{"", ""}, {"Ручной", "Альфа"}, {"", ""}, {"", ""}},
         {{"А", "Бета"}, {"Б", "Бета"}, {"В", ""}},
         {"А|1|Бета", "В|2|", "Ручной|3|Альфа"},
         "Ручной (Альфа) возвращен в список под номером 3."},
        {"still listed",
         {{"", ""}, {"В", ""}, {"", ""}, {"", ""}},
         {{"А", "Бета"}, {"Б", "Бета"}, {"В", ""}},
         {"А|1|Бета", "В|2|"},
         {}},
        {"still listed, written otherwise",
         {{"", ""}, {" в ", ""}, {"", ""}, {"", ""}},
         {{"А", "Бета"}, {"Б", "Бета"}, {"В", " "}},
         {"А|1|Бета", "В|2|"},
         {}},
        {"a namesake of another club is listed",
         {{"", ""}, {"В", "Альфа"}, {"", ""}, {"", ""}},
         {{"А", "Бета"}, {"Б", "Бета"}, {"В", "Гамма"}},
         {"А|1|Бета", "В|2|Гамма", "В|3|Альфа"},
         "В (Альфа) возвращен в список под номером 3."},
        {"on the sheet twice, listed once",
         {{"В", ""}, {"В", ""}, {"", ""}, {"", ""}},
         {{"А", ""}, {"Б", "Бета"}, {"В", ""}},
         {"А|1|", "В|2|", "В|3|"},
         "В возвращен в список под номером 3."},
        {"the participant moved onto a namesake",
         {{"", ""}, {"Б", "Бета"}, {"", ""}, {"", ""}},
         {{"А", "Бета"}, {"Б", "Бета"}, {"В", ""}},
         {"А|1|Бета", "В|2|"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        store.AT1.close();
        store.AT2.close();
        writeTeamSheet(c.sheet);
        writeTeamList(c.list);
        open();
        ui.statuses.clear();
        store.AT1.go(2);
        store.AT2.go(2);
        ASSERT_TRUE(move());
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(fileRowsWithTeams(sheetPath())[1], "Б|2|Бета");
        EXPECT_EQ(fileRowsWithTeams(listPath()), c.listAfter);
        EXPECT_EQ(ui.statuses, c.status.isEmpty() ? QStringList() : QStringList{c.status});
        EXPECT_EQ(store.AT2.recNo(), 1);
        EXPECT_EQ(store.AT1.recNo(), 2);
    }
}

// A participant moved by hand has left the list; a second move onto its place brings it back,
// so that it can be placed again.
TEST_F(MoveTest, AMoveOntoAMovedParticipantBringsItBack)
{
    store.AT2.go(1);
    store.AT1.go(5);
    ASSERT_TRUE(move()); // А to place 5, out of the list
    EXPECT_EQ(listFileRows(), (QStringList{"Б|1", "В|2"}));
    store.AT2.go(2);
    store.AT1.go(5);
    ASSERT_TRUE(move()); // В onto А
    EXPECT_EQ(sheetFileRows()[4], "В|5");
    EXPECT_EQ(listFileRows(), (QStringList{"Б|1", "А|2"}));
    EXPECT_EQ(ui.statuses, QStringList{"А возвращен в список под номером 2."});
    // А takes part in the next draw again.
    const FedRandom random(std::vector<quint64>{0, 0});
    ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    EXPECT_EQ(sheetFileRows()[0], "Б|1");
    EXPECT_EQ(sheetFileRows()[1], "А|2");
}

// ---- one step -----------------------------------------------------------------------------

namespace {

struct Tables {
    QByteArray sheet;
    QByteArray list;
    bool operator==(const Tables &) const = default;
};

} // namespace

// The disk fills up after every number of bytes the move writes: each time it either completes
// (the place written, the participant out of the list, an occupant not listed back in it) or
// leaves both files as they were, byte for byte; and the box says which.
TEST_F(MoveTest, OnAFullDiskTheMoveCompletesOrLeavesBothTablesAsTheyWere)
{
    for (const bool occupantListed : {true, false}) {
        SCOPED_TRACE(occupantListed ? "the occupant is listed" : "the occupant goes back");
        int failed = 0;
        for (qint64 budget = 0;; ++budget) {
            SCOPED_TRACE(budget);
            store.AT1.close();
            store.AT2.close();
            errors.clear();
            writeTeamSheet({{"", ""}, {occupantListed ? "В" : "Ручной", "Альфа"}, {"", ""}});
            writeTeamList({{"А", "Бета"}, {"Б", "Бета"}, {"В", "Альфа"}});
            open();
            const Tables before{testsupport::readAll(sheetPath()),
                                testsupport::readAll(listPath())};
            store.AT1.go(2);
            store.AT2.go(2);
            bool done = false;
            {
                const testsupport::WriteBudget disk(budget);
                done = move();
            }
            const Tables after{testsupport::readAll(sheetPath()), testsupport::readAll(listPath())};
            if (done) {
                EXPECT_TRUE(errors.isEmpty());
                break; // the budget was enough
            }
            ++failed;
            ASSERT_EQ(errors.size(), 1);
            if (errors[0].endsWith(kNotMoved)) {
                EXPECT_TRUE(after == before) << errors[0].toStdString();
                // And the tables as the window holds them agree with the files.
                EXPECT_EQ(names(store.AT2), (QStringList{"А", "Б", "В"}));
                EXPECT_EQ(store.AT1.fieldText("FIO"), occupantListed ? "В" : "Ручной");
                continue;
            }
            ADD_FAILURE() << "neither completed nor left as it was: " << errors[0].toStdString();
            break;
        }
        EXPECT_GT(failed, 100) << "the sweep went through every write of the move";
        // The last run completed.
        EXPECT_EQ(fileRowsWithTeams(sheetPath())[1], "Б|2|Бета");
        EXPECT_EQ(fileRowsWithTeams(listPath()),
                  occupantListed ? QStringList({"А|1|Бета", "В|2|Альфа"})
                                 : QStringList({"А|1|Бета", "В|2|Альфа", "Ручной|3|Альфа"}));
    }
}

// A list file cut short by another program while the window has it open, as in the report: a
// list of 2,000 with teams cut to 114,824 bytes (records 1,639 on gone). The participant shown
// can be read, but the list cannot be rewritten without the rest: the place is put back, and
// neither table changes.
TEST_F(MoveTest, AListFileCutShortLeavesBothTablesAsTheyWere)
{
    store.AT1.close();
    store.AT2.close();
    std::vector<std::pair<QString, QString>> many;
    for (int i = 1; i <= 2000; ++i)
        many.push_back(
            {QStringLiteral("Участник %1").arg(i), QStringLiteral("Клуб %1").arg(i % 7)});
    writeTeamList(many);
    writeTeamSheet(std::vector<std::pair<QString, QString>>(8));
    open();
    ASSERT_EQ(QFileInfo(listPath()).size(), 140130);
    store.AT2.go(1);
    ASSERT_EQ(store.AT2.fieldText("FIO"), "Участник 1");
    ASSERT_TRUE(QFile::resize(listPath(), 114824));
    const QByteArray cut = testsupport::readAll(listPath());
    const QByteArray sheet = testsupport::readAll(sheetPath());
    store.AT1.go(3);
    EXPECT_FALSE(move());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("name.dbf")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].endsWith(kNotMoved)) << errors[0].toStdString();
    EXPECT_EQ(testsupport::readAll(sheetPath()), sheet);
    EXPECT_EQ(testsupport::readAll(listPath()), cut);
    EXPECT_EQ(store.AT1.fieldText("FIO"), "");
    EXPECT_EQ(store.AT2.fieldText("FIO"), "Участник 1");
}
