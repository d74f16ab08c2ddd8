// Numbering, renumbering and clearing of the participant list, driven through the table
// operations that the grid and the navigator use, with the events wired as the window wires them.
#include "command_fixture.h"
#include "random_feed.h"

using namespace lotdraw;
using namespace lotdraw::list;
using commandtest::CommandTest;
using dbf::TableState;

namespace {

using Rows = std::vector<std::pair<QString, QByteArray>>;

const Rows kFive = {
    {"Антонов", "1"}, {"Борисов", "2"}, {"Васильев", "3"}, {"Глебов", "4"}, {"Дмитриев", "5"}};
const Rows kLoaded = {{"Трое", "3"}, {"Семеро", "7"}, {"Девятый", "9"}};

enum class Start { Insert, Append, Edit };

struct NumberingCase {
    const char *name;
    Rows list;
    int current; // record made current first (0: none)
    Start start;
    int shownRow; // where the new row stands while it is begun
    QString number;
};

class Numbering : public CommandTest, public ::testing::WithParamInterface<NumberingCase> {};

} // namespace

// The navigator's insert button and the Insert key insert before the current row; Down on the
// last row appends; editing an empty list begins a row. Each new row shows the count plus one.
TEST_P(Numbering, ANewRowShowsTheCountPlusOneAndIsWrittenAtTheEnd)
{
    const NumberingCase &c = GetParam();
    writeList(c.list);
    open();
    dbf::DbfTable &list = store.AT2;
    if (c.current > 0)
        list.go(c.current);
    switch (c.start) {
    case Start::Insert:
        list.insert();
        break;
    case Start::Append:
        list.append();
        break;
    case Start::Edit:
        list.edit();
        break;
    }
    ASSERT_EQ(list.state(), TableState::Insert);
    EXPECT_EQ(list.currentRow(), c.shownRow);
    EXPECT_EQ(numbers(list)[c.shownRow], c.number);
    EXPECT_FALSE(list.modified()); // the number is not the operator's change

    list.setFieldText("FIO", "Новиков");
    list.goTop(); // moving away writes the typed row
    QStringList expected;
    for (const auto &[name, number] : c.list)
        expected << name + '|' + number;
    expected << "Новиков|" + c.number;
    EXPECT_EQ(listFileRows(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    GridPaths, Numbering,
    ::testing::Values(NumberingCase{"EmptyListInsert", {}, 0, Start::Insert, 0, "1"},
                      NumberingCase{"EmptyListTyping", {}, 0, Start::Edit, 0, "1"},
                      NumberingCase{"InsertInTheMiddle", kFive, 3, Start::Insert, 2, "6"},
                      NumberingCase{"DownOnTheLastRow", kFive, 5, Start::Append, 5, "6"},
                      NumberingCase{"LoadedThreeSevenNine", kLoaded, 1, Start::Insert, 0, "4"},
                      NumberingCase{"LoadedAppend", kLoaded, 3, Start::Append, 3, "4"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(CommandTest, AnUntouchedNewRowIsDroppedAndItsNumberGivenAgain)
{
    writeList(kFive);
    open();
    dbf::DbfTable &list = store.AT2;
    list.goBottom();
    list.append();
    EXPECT_EQ(numbers(list).last(), "6");
    list.skip(-1); // Up without typing
    EXPECT_EQ(list.rowCount(), 5);
    EXPECT_EQ(list.recordCount(), 5);
    list.append();
    EXPECT_EQ(numbers(list).last(), "6");
}

// A row whose number the field could not hold is not begun, by any road: the operator is told the
// limit before typing a name that could never be written.
TEST_F(CommandTest, ARowPastTheNumberFieldIsNotBegun)
{
    struct Case {
        const char *name;
        int width;
        int count;
        QString limit;
    };
    const std::vector<Case> cases = {
        {"two digits", 2, 99, "99"},
        {"one digit", 1, 9, "9"},
        {"a loaded list already past the limit", 2, 120, "99"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.AT2.close();
        dbftest::Table t;
        t.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', c.width, 0}};
        for (int i = 1; i <= c.count; ++i)
            t.records.push_back(dbftest::Table::record(QStringLiteral("У%1").arg(i), "", c.width));
        testsupport::writeAll(listPath(), t.bytes());
        open();
        EXPECT_EQ(placeLimit(store.AT2), c.limit.toInt());
        const QString told = "Номер участника в файле name.dbf может быть не больше " + c.limit +
                             ": новую строку начать нельзя.";
        for (const auto &begin : std::vector<std::function<void()>>{[&] { store.AT2.insert(); },
                                                                    [&] { store.AT2.append(); }}) {
            errors.clear();
            EXPECT_FALSE(click(begin));
            EXPECT_EQ(errors, QStringList{told});
            EXPECT_EQ(store.AT2.state(), TableState::Browse);
            EXPECT_EQ(store.AT2.rowCount(), c.count);
        }
    }
    // One below the limit the last number is given.
    store.AT2.close();
    dbftest::Table t;
    t.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 2, 0}};
    for (int i = 1; i <= 98; ++i)
        t.records.push_back(dbftest::Table::record(QStringLiteral("У%1").arg(i), "", 2));
    testsupport::writeAll(listPath(), t.bytes());
    open();
    ASSERT_TRUE(click([&] { store.AT2.append(); }));
    EXPECT_EQ(numbers(store.AT2).last(), "99");
}

namespace {

struct DeleteCase {
    const char *name;
    Rows list;
    int deleted; // record number
    QStringList after;
};

class Renumbering : public CommandTest, public ::testing::WithParamInterface<DeleteCase> {};

} // namespace

// The navigator's delete button (after its question) and Ctrl+Del both come down to the table's
// delete; its after-delete event packs and renumbers the whole list in list order.
TEST_P(Renumbering, EveryDeletionLeavesTheListNumberedOneToNWithTheFirstCurrent)
{
    const DeleteCase &c = GetParam();
    writeList(c.list);
    open();
    store.AT2.go(c.deleted);
    ASSERT_TRUE(click([&] { store.AT2.deleteRecord(); }));
    EXPECT_EQ(listFileRows(), c.after);
    EXPECT_EQ(store.AT2.recordCount(), c.after.size()) << "the deleted record is packed away";
    if (!c.after.isEmpty()) {
        EXPECT_EQ(store.AT2.recNo(), 1);
    }
    EXPECT_TRUE(errors.isEmpty());

    store.AT2.append();
    EXPECT_EQ(numbers(store.AT2).last(), QString::number(c.after.size() + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Deletions, Renumbering,
    ::testing::Values(
        DeleteCase{"EightDeleteTheFifth",
                   {{"А1", "1"},
                    {"Б2", "2"},
                    {"В3", "3"},
                    {"Г4", "4"},
                    {"Д5", "5"},
                    {"Е6", "6"},
                    {"Ж7", "7"},
                    {"З8", "8"}},
                   5,
                   {"А1|1", "Б2|2", "В3|3", "Г4|4", "Е6|5", "Ж7|6", "З8|7"}},
        DeleteCase{"TheOnlyOne", {{"Один", "1"}}, 1, {}},
        DeleteCase{"LoadedThreeSevenNine", kLoaded, 2, {"Трое|1", "Девятый|2"}},
        DeleteCase{"TheLast", kFive, 5, {"Антонов|1", "Борисов|2", "Васильев|3", "Глебов|4"}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(CommandTest, DeletingARowBeingBegunOnlyDropsIt)
{
    writeList(kLoaded);
    open();
    store.AT2.go(2);
    store.AT2.insert();
    store.AT2.deleteRecord();
    EXPECT_EQ(listFileRows(), (QStringList{"Трое|3", "Семеро|7", "Девятый|9"}));
}

// A number field four wide holds 9999 at most. A list past that (a file from elsewhere) is
// renumbered as far as it goes; the first deletion says once what was left, and the next ones
// say nothing. The file is whole and packed each time.
TEST_F(CommandTest, RenumberingPastTheFieldWidthSaysOnceWhatItLeft)
{
    Rows rows;
    for (int i = 1; i <= 10002; ++i)
        rows.push_back(
            {QStringLiteral("Участник %1").arg(i), i <= 9999 ? QByteArray::number(i) : ""});
    writeList(rows);
    open();
    store.AT2.go(1);
    EXPECT_FALSE(click([&] { store.AT2.deleteRecord(); }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "Номер участника в списке не может быть больше 9999: участники после "
                         "9999-го (ещё 2) оставлены со старыми номерами.");
    QStringList file = listFileRows();
    ASSERT_EQ(file.size(), 10001);
    EXPECT_EQ(file.first(), "Участник 2|1");
    EXPECT_EQ(file[9998], "Участник 10000|9999");
    EXPECT_EQ(file.last(), "Участник 10002|");
    EXPECT_EQ(store.AT2.recNo(), 1);

    store.AT2.go(5);
    EXPECT_TRUE(click([&] { store.AT2.deleteRecord(); }));
    EXPECT_EQ(errors.size(), 1) << "said once";
    file = listFileRows();
    ASSERT_EQ(file.size(), 10000);
    EXPECT_EQ(file[4], "Участник 7|5");
    EXPECT_EQ(file[9998], "Участник 10001|9999");
    EXPECT_EQ(file.last(), "Участник 10002|");
}

TEST_F(CommandTest, ClearEmptiesTheListAtOnceAndLeavesTheSheet)
{
    Rows ten;
    for (int i = 1; i <= 10; ++i)
        ten.push_back({QStringLiteral("Участник %1").arg(i), QByteArray::number(i)});
    writeList(ten);
    writeSheet({"Иванов", "", "Петров", ""});
    open();
    store.AT2.go(4);
    store.AT2.edit();
    store.AT2.setFieldText("FIO", "Правка");
    clearList(store);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(store.AT2.state(), TableState::Browse) << "the row being edited goes with the list";
    EXPECT_EQ(store.AT2.rowCount(), 0);
    EXPECT_TRUE(listFileRows().isEmpty());
    EXPECT_EQ(sheetFileRows(), (QStringList{"Иванов|1", "|2", "Петров|3", "|4"}));
    store.AT2.insert();
    EXPECT_EQ(numbers(store.AT2), QStringList{"1"});
}

TEST_F(CommandTest, ClearOnAListThatIsNotOpenDoesNothing)
{
    writeList(kFive);
    clearList(store);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_EQ(listFileRows().size(), 5);
}

// Records that another program marked deleted take part in nothing: they are not shown,
// numbered, drawn or moved, nor counted as places of the sheet; the first deletion of ours packs
// them away with the participant deleted, and no one else.
TEST_F(CommandTest, RecordsMarkedByAnotherProgramTakePartInNothing)
{
    dbftest::Table list;
    for (const char *name : {"Анна", "Борис", "Вера", "Глеб", "Дина", "Егор"})
        list.records.push_back(dbftest::Table::record(QString::fromUtf8(name), ""));
    list.deleted = {false, true, false, false, true, false};
    testsupport::writeAll(listPath(), list.bytes());
    dbftest::Table sheet;
    for (int place = 1; place <= 8; ++place)
        sheet.records.push_back(dbftest::Table::record("", QByteArray::number(place)));
    sheet.deleted = {false, false, true, false, false, true, false, false};
    testsupport::writeAll(sheetPath(), sheet.bytes());
    open();
    EXPECT_EQ(names(store.AT2), (QStringList{"Анна", "Вера", "Глеб", "Егор"}));
    EXPECT_EQ(store.PlaceCount, 6);

    store.AT2.append();
    EXPECT_EQ(numbers(store.AT2).last(), "5");
    store.AT2.cancel();

    const FedRandom random(Seed{7});
    ASSERT_TRUE(click([&] { draw::drawLots(store, ui); }));
    QStringList placed = sheetFileRows();
    placed.removeAll("|1");
    placed.removeAll("|2");
    placed.removeAll("|4");
    placed.removeAll("|5");
    placed.removeAll("|7");
    placed.removeAll("|8");
    QStringList drawn;
    for (const QString &row : placed)
        drawn << row.section('|', 0, 0);
    drawn.sort();
    EXPECT_EQ(drawn, (QStringList{"Анна", "Вера", "Глеб", "Егор"}));

    store.AT2.go(2);
    store.AT1.go(1);
    ASSERT_TRUE(click([&] { draw::moveParticipant(store, ui); }));
    EXPECT_EQ(listFileRows(), (QStringList{"Анна|1", "Глеб|2", "Егор|3"}));
    EXPECT_EQ(store.AT2.markedCount(), 0);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(ui.messages.isEmpty());
}
