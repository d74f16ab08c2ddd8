// Building the sheet and its guards, the random draw with the generator seeded (with teams kept
// apart, and without), the random test command, and the generator itself.
#include "command_fixture.h"
#include "draw/random.h"

#include <QFile>
#include <map>
#include <set>

using namespace lotdraw;
using namespace lotdraw::draw;
using commandtest::CommandTest;
using dbf::TableState;

namespace {

// The generator's formula, kept apart from the program's, to find seeds for given start places.
int referenceValue(quint32 &state)
{
    state = state * 22695477u + 1u;
    return int((state >> 16) & 0x7FFF);
}

int referenceStart(int value, int places)
{
    return value * places / 32768 + 1;
}

// A seed whose values, as the draw takes them, give these start places on a sheet of `places`.
quint32 seedGiving(const std::vector<int> &starts, int places)
{
    for (quint32 seed = 0;; ++seed) {
        quint32 state = seed;
        referenceValue(state); // the start-up step
        bool all = true;
        for (int s : starts) {
            if (referenceStart(referenceValue(state), places) != s) {
                all = false;
                break;
            }
        }
        if (all)
            return seed;
    }
}

QStringList placed(const QStringList &names)
{
    QStringList out;
    for (int i = 0; i < names.size(); ++i)
        out << names[i] + '|' + QString::number(i + 1);
    return out;
}

class DrawTest : public CommandTest {
protected:
    QString headerFile() const { return currentDir.filePath("Header.rtf"); }
    // The store cycle is the only thing here that writes the header text file.
    bool cycled() const { return QFile::exists(headerFile()); }
    // The sheet's rows, "name|team" by place.
    QStringList placesWithTeams(const QString &path) const
    {
        QStringList out;
        for (const QString &row : fileRowsWithTeams(path))
            out << row.section('|', 0, 0) + '|' + row.section('|', 2);
        return out;
    }
};

} // namespace

// ---- the sheet ----------------------------------------------------------------------------

TEST_F(DrawTest, EachSizeCommandBuildsThatManyFreeNumberedPlacesAndCyclesTheStore)
{
    // The sizes of the four size buttons, and one again; the window test pairs each button with
    // its size.
    const int sizes[] = {4, 8, 16, 32, 8};
    writeSheet({"Иванов", "Петров", "", "Сидоров"});
    open();
    for (const int n : sizes) {
        SCOPED_TRACE(n);
        store.AT1.go(2);
        QFile::remove(headerFile());
        ASSERT_TRUE(click([&] { buildSheet(store, ui, n); }));
        QStringList expected;
        for (int i = 1; i <= n; ++i)
            expected << "|" + QString::number(i);
        EXPECT_EQ(sheetFileRows(), expected);
        EXPECT_EQ(store.PlaceCount, n);
        EXPECT_EQ(store.AT1.recNo(), 1);
        EXPECT_FALSE(store.SheetBuilding);
        EXPECT_TRUE(cycled());
        // Names typed in between are gone with the next build, whatever its size.
        store.AT1.edit();
        store.AT1.setFieldText("FIO", "Вписанный");
        store.AT1.post();
    }
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(DrawTest, ABuildDropsANameBeingTypedIntoAPlace)
{
    writeSheet({"Иванов", "", "", ""});
    open();
    store.AT1.go(3);
    store.AT1.edit();
    store.AT1.setFieldText("FIO", "Набираю");
    ASSERT_TRUE(click([&] { buildSheet(store, ui, 4); }));
    EXPECT_EQ(sheetFileRows(), placed({"", "", "", ""}));
}

// Insert, Down on the last row and Ctrl+Del in the sheet's grid, and writing into a sheet without
// places: each is refused silently, and the sheet stays as it was.
TEST_F(DrawTest, TheGuardsRefuseEveryInsertionAndDeletionSilently)
{
    writeSheet({"Иванов", "", "", ""});
    open();
    dbf::DbfTable &sheet = store.AT1;
    sheet.go(2);
    const std::pair<const char *, std::function<void()>> attempts[] = {
        {"Insert", [&] { sheet.insert(); }},
        {"Down on the last row", [&] { sheet.goBottom(), sheet.append(); }},
        {"Ctrl+Del", [&] { sheet.deleteRecord(); }},
    };
    for (const auto &[what, attempt] : attempts) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(click(attempt));
        EXPECT_EQ(sheet.state(), TableState::Browse);
        EXPECT_EQ(sheet.rowCount(), 4);
        EXPECT_EQ(sheetFileRows(), placed({"Иванов", "", "", ""}));
    }
    writeSheet({});
    store::CycleStore(store, ui);
    ASSERT_EQ(sheet.recordCount(), 0);
    EXPECT_FALSE(click([&] { sheet.edit(); }));
    EXPECT_EQ(sheet.state(), TableState::Browse);
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

// A build that stops half way leaves the sheet guarded again and PlaceCount telling its size as
// it stands; a new build repairs it.
TEST_F(DrawTest, ABuildThatFailsLeavesTheSheetGuardedAndCounted)
{
    open();
    // The disk fills up half way through the build.
    {
        const testsupport::WriteBudget diskFull(200);
        EXPECT_FALSE(click([&] { buildSheet(store, ui, 8); }));
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Ошибка записи в файл таблицы")) << errors[0].toStdString();
    EXPECT_FALSE(store.SheetBuilding);
    EXPECT_EQ(store.PlaceCount, store.AT1.recordCount());
    EXPECT_LT(store.PlaceCount, 8);
    EXPECT_EQ(store.AT1.state(), TableState::Browse);
    EXPECT_FALSE(cycled());
    EXPECT_FALSE(click([&] { store.AT1.append(); })) << "the guards refuse places again";
    ASSERT_TRUE(click([&] { buildSheet(store, ui, 4); }));
    EXPECT_EQ(sheetFileRows(), placed({"", "", "", ""}));

    // A sheet that is not open: the build stops at once.
    store.AT1.close();
    errors.clear();
    EXPECT_FALSE(click([&] { buildSheet(store, ui, 4); }));
    EXPECT_EQ(errors, QStringList{"Таблица sort.dbf не открыта."});
    EXPECT_FALSE(store.SheetBuilding);
    EXPECT_EQ(store.PlaceCount, 0);
}

// ---- the draw -----------------------------------------------------------------------------

namespace {

struct DrawCase {
    const char *name;
    QStringList sheet;
    QStringList list;
    std::vector<int> starts; // one per participant, as the seeded generator gives them
    QStringList after;       // the sheet after the draw
    bool message; // "Участников больше чем свободных мест!"
};

class Draw : public DrawTest, public ::testing::WithParamInterface<DrawCase> {};

const QString kNoRoom = QStringLiteral("Участников больше чем свободных мест!");

} // namespace

TEST_P(Draw, EveryParticipantGoesToTheFirstFreePlaceFromItsStart)
{
    const DrawCase &c = GetParam();
    writeSheet(c.sheet);
    writeList(c.list);
    open();
    store.SheetBuilding = true; // the cycle clears it
    SeedRandomForTesting(seedGiving(c.starts, int(c.sheet.size())));
    ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    EXPECT_EQ(sheetFileRows(), placed(c.after));
    EXPECT_EQ(ui.messages, c.message ? QStringList{kNoRoom} : QStringList{});
    EXPECT_TRUE(errors.isEmpty());
    // The list keeps everyone, and the store was cycled.
    EXPECT_EQ(listFileRows(), placed(c.list));
    EXPECT_TRUE(cycled());
    EXPECT_FALSE(store.SheetBuilding);
    EXPECT_EQ(store.AT1.recNo(), 1);
    EXPECT_EQ(store.AT2.recNo(), c.list.isEmpty() ? 0 : 1);
    EXPECT_EQ(store.PlaceCount, c.sheet.size());
}

INSTANTIATE_TEST_SUITE_P(
    Probing, Draw,
    ::testing::Values(
        DrawCase{"StartFree", {"", "", "", ""}, {"А"}, {3}, {"", "", "А", ""}, false},
        DrawCase{"StartTaken", {"", "", "Х", ""}, {"А"}, {3}, {"", "", "Х", "А"}, false},
        DrawCase{"WrapAround", {"", "Х", "Ц", "Ч"}, {"А"}, {3}, {"А", "Х", "Ц", "Ч"}, false},
        DrawCase{"TheLastPlaceIsAStartToo", {"", "", "", ""}, {"А"}, {4}, {"", "", "", "А"}, false},
        DrawCase{"TheLastPlaceThroughProbing",
                 {"1", "2", "", "4", "", "6", "7", ""},
                 {"А", "Б"},
                 {6, 6},
                 {"1", "2", "Б", "4", "", "6", "7", "А"},
                 false},
        DrawCase{"HandTypedNamesAreTakenBlanksAreFree",
                 {"Ручной", "   ", " \t ", "Ещё"},
                 {"А", "Б"},
                 {1, 4},
                 {"Ручной", "А", "Б", "Ещё"},
                 false},
        DrawCase{"NamesAreCopiedAsRead", {"", ""}, {"  Отступов"}, {2}, {"", "  Отступов"}, false},
        DrawCase{"AnEmptyNameLeavesThePlaceFree",
                 {"", "", "", ""},
                 {"", "Б"},
                 {2, 2},
                 {"", "Б", "", ""},
                 false},
        DrawCase{"FourPeopleFourPlaces",
                 {"", "", "", ""},
                 {"А", "Б", "В", "Г"},
                 {1, 3, 3, 2},
                 {"А", "Г", "Б", "В"},
                 false},
        DrawCase{"MoreThanThePlacesStopsOnceAndKeepsWhatWasPlaced",
                 {"", "", "", ""},
                 {"А", "Б", "В", "Г", "Д", "Е"},
                 {1, 3, 3, 2, 1, 4},
                 {"А", "Г", "Б", "В"},
                 true},
        DrawCase{"AFullSheet", {"Х", "Ц"}, {"А"}, {2}, {"Х", "Ц"}, true},
        DrawCase{"OnePlace", {""}, {"А", "Б"}, {1, 1}, {"А"}, true},
        DrawCase{"AnEmptyListPlacesNobody", {"", "", "", ""}, {}, {}, {"", "", "", ""}, false}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(DrawTest, NobodyIsLostOrPlacedTwice)
{
    const QStringList eight = {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З"};
    for (quint32 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        writeSheet({"", "Ручной", "", "", "", "", "", "", "", "", "", ""});
        writeList(eight);
        open();
        SeedRandomForTesting(seed);
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        std::multiset<QString> names;
        for (const QString &row : sheetFileRows())
            names.insert(row.section('|', 0, 0));
        for (const QString &name : eight)
            EXPECT_EQ(names.count(name), 1u) << name.toStdString();
        EXPECT_EQ(names.count("Ручной"), 1u);
        EXPECT_EQ(names.count(""), 3u);
        // A second draw places them all again in what is left: three fit, then the stop.
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        names.clear();
        for (const QString &row : sheetFileRows())
            names.insert(row.section('|', 0, 0));
        EXPECT_EQ(names.count(""), 0u);
        EXPECT_EQ(names.count("А") + names.count("Б") + names.count("В"), 6u);
        EXPECT_EQ(ui.messages, QStringList{kNoRoom});
        ui.messages.clear();
        store.AT1.close();
        store.AT2.close();
    }
}

// The list's row being edited: a changed one takes part, an untouched new one is dropped.
TEST_F(DrawTest, OnlyRowsTheOperatorChangedAreWrittenBeforeTheDraw)
{
    writeList(QStringList{"А", "Б"});
    writeSheet({"", "", "", "", "", "", "", ""});
    open();
    store.AT2.go(2);
    store.AT2.edit();
    store.AT2.setFieldText("FIO", "Б исправленный");
    SeedRandomForTesting(seedGiving({1, 2}, 8));
    ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "Б исправленный|2"}));
    EXPECT_EQ(sheetFileRows(), placed({"А", "Б исправленный", "", "", "", "", "", ""}));

    store.AT2.append(); // started, nothing typed
    SeedRandomForTesting(seedGiving({3, 4, 5}, 8));
    ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "Б исправленный|2"}));
    EXPECT_EQ(sheetFileRows(),
              placed({"А", "Б исправленный", "А", "Б исправленный", "", "", "", ""}));

    list::clearList(store);
    store.AT2.append();
    ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    EXPECT_TRUE(listFileRows().isEmpty()) << "no participant without a name is made up";
    EXPECT_TRUE(ui.messages.isEmpty());
}

TEST_F(DrawTest, ANameBeingTypedIntoAPlaceIsKeptAndTheDrawPassesIt)
{
    writeList(QStringList{"А"});
    open();
    store.AT1.go(2);
    store.AT1.edit();
    store.AT1.setFieldText("FIO", "Вписываю");
    SeedRandomForTesting(seedGiving({2}, 4));
    ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    EXPECT_EQ(sheetFileRows(), placed({"", "Вписываю", "А", ""}));
}

TEST_F(DrawTest, ASheetWithoutPlacesEndsTheDrawSilentlyWithoutACycle)
{
    writeSheet({});
    writeList(QStringList{"А", "Б"});
    open();
    ASSERT_EQ(store.PlaceCount, 0);
    EXPECT_FALSE(click([&] { drawLots(store, ui); }));
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(cycled());
    EXPECT_EQ(store.AT1.recordCount(), 0);
    EXPECT_EQ(store.AT1.state(), TableState::Browse);
    EXPECT_EQ(listFileRows().size(), 2);
    // Even when a stopped build has left the guards open, the draw adds no place.
    store.SheetBuilding = true;
    EXPECT_TRUE(click([&] { drawLots(store, ui); }));
    EXPECT_EQ(store.AT1.recordCount(), 0);
    EXPECT_FALSE(cycled());
}

TEST_F(DrawTest, ASheetThatIsNotOpenIsAnErrorAndNothingIsCycled)
{
    writeList(QStringList{"А"});
    open();
    store.AT1.close();
    EXPECT_FALSE(click([&] { drawLots(store, ui); }));
    EXPECT_EQ(errors, QStringList{"Таблица sort.dbf не открыта."});
    EXPECT_FALSE(cycled());
}

// ---- the draw with teams ------------------------------------------------------------------

namespace {

using Named = std::vector<std::pair<QString, QString>>; // name and team

} // namespace

TEST_F(DrawTest, MembersOfATeamOfTwoMeetNoEarlierThanTheFinalOfAnEightSheet)
{
    const Named list = {{"А1", "Альфа"}, {"Б1", "Бета"},  {"В1", "Вега"}, {"Г1", "Гамма"},
                        {"А2", "Альфа"}, {"Б2", " бета"}, {"В2", "Вега"}, {"Г2", "Гамма"}};
    std::set<QString> firstPlaces; // where А1 went, over the seeds
    for (quint32 seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        writeTeamSheet(Named(8));
        writeTeamList(list);
        open();
        SeedRandomForTesting(seed);
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        EXPECT_TRUE(ui.messages.isEmpty() && errors.isEmpty());
        EXPECT_TRUE(cycled());
        const QStringList places = placesWithTeams(sheetPath());
        ASSERT_EQ(places.size(), 8);
        // Everyone is placed once, with the team as the list has it.
        std::map<QString, int> where;
        for (int p = 0; p < 8; ++p)
            where[places[p].section('|', 0, 0)] = p;
        for (const auto &[name, team] : list) {
            ASSERT_TRUE(where.count(name)) << name.toStdString();
            EXPECT_EQ(places[where[name]], name + '|' + team);
        }
        // A team's two members are in different halves.
        for (const char *letter : {"А", "Б", "В", "Г"}) {
            const QString a = QString::fromUtf8(letter);
            EXPECT_NE(where[a + "1"] / 4, where[a + "2"] / 4) << letter;
        }
        firstPlaces.insert(QString::number(where["А1"] + 1));
        EXPECT_EQ(fileRowsWithTeams(listPath()).size(), 8) << "the list keeps everyone";
        store.AT1.close();
        store.AT2.close();
        QFile::remove(headerFile());
    }
    EXPECT_EQ(firstPlaces.size(), 8u) << "and the draw is still a draw";
}

// An occupant typed by hand counts for the team the sheet gives it, and only then.
TEST_F(DrawTest, AHandTypedOccupantCountsForItsTeam)
{
    const Named list = {{"Д1", "Динамо"}, {"Д2", "Динамо"}, {"Е", ""}, {"Ж", ""},
                        {"З", ""},        {"И", ""},        {"К", ""}};
    int besideTheOccupant = 0; // draws that put a Динамо member into place 2 with no team known
    for (const bool known : {true, false}) {
        for (quint32 seed = 1; seed <= 30; ++seed) {
            SCOPED_TRACE(seed);
            Named sheet(8);
            sheet[0] = {"Ручной", known ? "динамо" : ""};
            writeTeamSheet(sheet);
            writeTeamList(list);
            open();
            SeedRandomForTesting(seed);
            ASSERT_TRUE(click([&] { drawLots(store, ui); }));
            const QStringList places = placesWithTeams(sheetPath());
            ASSERT_EQ(places.size(), 8);
            EXPECT_EQ(places[0], sheet[0].first + '|' + sheet[0].second) << "it stays";
            const bool second = places[1].endsWith("|Динамо");
            if (known) {
                EXPECT_FALSE(second) << "no first round against its own team";
                int firstHalf = 0;
                for (int p = 0; p < 4; ++p)
                    firstHalf += places[p].contains("Динамо", Qt::CaseInsensitive) ? 1 : 0;
                EXPECT_LE(firstHalf, 2) << "three members: not all in one half";
            }
            besideTheOccupant += !known && second ? 1 : 0;
            store.AT1.close();
            store.AT2.close();
        }
    }
    EXPECT_GT(besideTheOccupant, 0);
}

TEST_F(DrawTest, WithTeamsMorePeopleThanFreePlacesAreToldOnceAndThePlacedStay)
{
    writeTeamSheet({{"", ""}, {"Ручной", "Альфа"}, {"", ""}, {"", ""}});
    writeTeamList({{"А", "Альфа"}, {"В", "Бета"}, {"Г", "Бета"}, {"Д", ""}, {"Е", "Бета"}});
    for (quint32 seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        open();
        SeedRandomForTesting(seed);
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        EXPECT_EQ(ui.messages, QStringList{kNoRoom});
        EXPECT_TRUE(cycled());
        const QStringList places = placesWithTeams(sheetPath());
        EXPECT_EQ(places[1], "Ручной|Альфа");
        // The first three in list order fill the free places, each team in both pairs.
        EXPECT_EQ(std::set<QString>({places[0], places[2], places[3]}),
                  std::set<QString>({"А|Альфа", "В|Бета", "Г|Бета"}));
        EXPECT_TRUE(places[0].endsWith("|Бета")) << places[0].toStdString();
        ui.messages.clear();
        store.AT1.close();
        store.AT2.close();
        writeTeamSheet({{"", ""}, {"Ручной", "Альфа"}, {"", ""}, {"", ""}});
    }
}

// Tables that hold teams, but no two listed participants of one team: the draw of old, the teams
// copied along.
TEST_F(DrawTest, WithoutASharedTeamTheDrawIsTheOneWithoutTeams)
{
    const QStringList names = {"А", "Б", "В", "Г", "Д"};
    const Named teams = {{"А", "Альфа"}, {"Б", ""}, {"В", "Вега"}, {"Г", ""}, {"Д", "Дельта"}};
    for (quint32 seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        writeSheet({"", "Ручной", "", "", "", "", "", ""});
        writeList(names);
        open();
        SeedRandomForTesting(seed);
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        const QStringList plain = sheetFileRows();
        store.AT1.close();
        store.AT2.close();

        writeTeamSheet({{"", ""},
                        {"Ручной", "Альфа"},
                        {"", ""},
                        {"", ""},
                        {"", ""},
                        {"", ""},
                        {"", ""},
                        {"", ""}});
        writeTeamList(teams);
        open();
        SeedRandomForTesting(seed);
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        QStringList expected;
        for (const QString &row : plain) {
            const QString name = row.section('|', 0, 0);
            QString team = name == "Ручной" ? "Альфа" : QString();
            for (const auto &[n, t] : teams)
                team = n == name ? t : team;
            expected << row + '|' + team;
        }
        EXPECT_EQ(fileRowsWithTeams(sheetPath()), expected);
        store.AT1.close();
        store.AT2.close();
    }
}

TEST_F(DrawTest, ABuildEmptiesTheTeamsWithTheNames)
{
    writeTeamSheet({{"Иванов", "Динамо"}, {"", "Забытая"}});
    open();
    ASSERT_TRUE(click([&] { buildSheet(store, ui, 4); }));
    EXPECT_EQ(fileRowsWithTeams(sheetPath()), (QStringList{"|1|", "|2|", "|3|", "|4|"}));
}

// ---- the random test command and the generator --------------------------------------------

TEST_F(DrawTest, TheRandomTestCommandShowsTheStartPlaceOfOneValue)
{
    const struct {
        QStringList sheet;
        const char *shown;
    } cases[] = {
        {{"", "", "", "", "", "", "", ""}, "1"}, // 130 on 8 places
        {{"", "", "", ""}, "1"},
        {{}, "0"},
    };
    for (const auto &c : cases) {
        writeSheet(c.sheet);
        open();
        const QByteArray sheetBytes = testsupport::readAll(sheetPath());
        SeedRandomForTesting(1);
        showStartPlace(store, ui);
        EXPECT_EQ(ui.messages, QStringList{c.shown});
        EXPECT_EQ(testsupport::readAll(sheetPath()), sheetBytes);
        EXPECT_FALSE(cycled());
        ui.messages.clear();
        store.AT1.close();
        store.AT2.close();
    }
    // It draws from the draw's own generator: the next value is the second of the run.
    writeSheet({"", "", "", "", "", "", "", ""});
    open();
    SeedRandomForTesting(1);
    showStartPlace(store, ui);
    showStartPlace(store, ui);
    EXPECT_EQ(ui.messages, (QStringList{"1", QString::number(referenceStart(10982, 8))}));
}

TEST(Random, StateOneGivesTheKnownRun)
{
    SeedRandomForTesting(1);
    EXPECT_EQ(NextRandom(), 130);
    quint32 state = 1;
    referenceValue(state);
    referenceValue(state);
    for (int i = 0; i < 1000; ++i) {
        const int v = NextRandom();
        ASSERT_EQ(v, referenceValue(state)) << i;
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(Random, EveryPlaceIsTheStartForTheSameShareOfValues)
{
    for (int places : {4, 8, 16, 32}) {
        std::map<int, int> starts;
        for (int v = 0; v < 32768; ++v)
            ++starts[startPlace(v, places)];
        ASSERT_EQ(int(starts.size()), places);
        EXPECT_EQ(starts.begin()->first, 1);
        EXPECT_EQ(starts.rbegin()->first, places);
        for (const auto &[place, count] : starts)
            EXPECT_EQ(count, 32768 / places) << places << " places, place " << place;
    }
    EXPECT_EQ(startPlace(32767, 0), 0);
}

TEST(Random, EntropySeedingGivesADifferentRunEachTime)
{
    std::set<std::pair<int, int>> runs;
    for (int i = 0; i < 8; ++i) {
        SeedRandomFromEntropy();
        const int first = NextRandom();
        runs.insert({first, NextRandom()});
    }
    EXPECT_EQ(runs.size(), 8u);
    EXPECT_EQ(runs.count({130, 10982}), 0u) << "the fixed run of state 1";
}
