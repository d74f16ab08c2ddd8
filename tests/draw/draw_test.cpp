// Building the sheet and its guards, the random draw fed chosen random words (with teams kept
// apart, and without), nobody placed twice, the random test command, and the generator itself.
#include "command_fixture.h"
#include "draw/random.h"
#include "draw/team_draw.h"
#include "random_feed.h"

#include <QFile>
#include <cmath>
#include <map>
#include <set>

using namespace lotdraw;
using namespace lotdraw::draw;
using commandtest::CommandTest;
using dbf::TableState;

namespace {

// The words that make the draw without teams start at these places (1 to n): a word below n is
// taken as it is.
std::vector<quint64> startingAt(const std::vector<int> &starts)
{
    std::vector<quint64> words;
    for (int s : starts)
        words.push_back(quint64(s - 1));
    return words;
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

const QString kNoRoom = QStringLiteral("Участников больше чем свободных мест!");
const QString kNobodyListed = QStringLiteral("Размещать некого: в списке нет участников.");
const QString kAllOnSheet =
    QStringLiteral("Размещать некого: все участники списка уже стоят в сетке.");

struct DrawCase {
    const char *name;
    QStringList sheet;
    QStringList list;
    std::vector<int> starts; // one per participant placed, as the fed words give them
    QStringList after;       // the sheet after the draw
    QStringList messages;
    bool cycled = true;
};

class Draw : public DrawTest, public ::testing::WithParamInterface<DrawCase> {};

} // namespace

TEST_P(Draw, EveryParticipantGoesToTheFirstFreePlaceFromItsStart)
{
    const DrawCase &c = GetParam();
    writeSheet(c.sheet);
    writeList(c.list);
    open();
    store.SheetBuilding = true; // the cycle clears it
    const FedRandom random(startingAt(c.starts));
    ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    EXPECT_EQ(random.left(), 0u) << "one random word for each participant placed";
    EXPECT_EQ(sheetFileRows(), placed(c.after));
    EXPECT_EQ(ui.messages, c.messages);
    EXPECT_TRUE(errors.isEmpty());
    // The list keeps everyone.
    EXPECT_EQ(listFileRows(), placed(c.list));
    EXPECT_EQ(cycled(), c.cycled);
    if (c.cycled) {
        EXPECT_FALSE(store.SheetBuilding);
        EXPECT_EQ(store.AT1.recNo(), 1);
        EXPECT_EQ(store.AT2.recNo(), c.list.isEmpty() ? 0 : 1);
        EXPECT_EQ(store.PlaceCount, c.sheet.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Probing, Draw,
    ::testing::Values(
        DrawCase{"StartFree", {"", "", "", ""}, {"А"}, {3}, {"", "", "А", ""}, {}},
        DrawCase{"StartTaken", {"", "", "Х", ""}, {"А"}, {3}, {"", "", "Х", "А"}, {}},
        DrawCase{"WrapAround", {"", "Х", "Ц", "Ч"}, {"А"}, {3}, {"А", "Х", "Ц", "Ч"}, {}},
        DrawCase{"TheLastPlaceIsAStartToo", {"", "", "", ""}, {"А"}, {4}, {"", "", "", "А"}, {}},
        DrawCase{"TheLastPlaceThroughProbing",
                 {"1", "2", "", "4", "", "6", "7", ""},
                 {"А", "Б"},
                 {6, 6},
                 {"1", "2", "Б", "4", "", "6", "7", "А"},
                 {}},
        DrawCase{"HandTypedNamesAreTakenBlanksAreFree",
                 {"Ручной", "   ", " \t ", "Ещё"},
                 {"А", "Б"},
                 {1, 4},
                 {"Ручной", "А", "Б", "Ещё"},
                 {}},
        DrawCase{"NamesAreCopiedAsRead", {"", ""}, {"  Отступов"}, {2}, {"", "  Отступов"}, {}},
        DrawCase{"AParticipantWithoutANameIsPassedOver",
                 {"", "", "", ""},
                 {"", "Б", " \t"},
                 {2},
                 {"", "Б", "", ""},
                 {}},
        DrawCase{"FourPeopleFourPlaces",
                 {"", "", "", ""},
                 {"А", "Б", "В", "Г"},
                 {1, 3, 3, 2},
                 {"А", "Г", "Б", "В"},
                 {}},
        DrawCase{"MoreThanThePlacesStopsOnceAndKeepsWhatWasPlaced",
                 {"", "", "", ""},
                 {"А", "Б", "В", "Г", "Д", "Е"},
                 {1, 3, 3, 2},
                 {"А", "Г", "Б", "В"},
                 {kNoRoom}},
        DrawCase{"AFullSheet", {"Х", "Ц"}, {"А"}, {}, {"Х", "Ц"}, {kNoRoom}},
        DrawCase{"OnePlace", {""}, {"А", "Б"}, {}, {"А"}, {kNoRoom}},
        DrawCase{"AnEmptyListSaysSoAndChangesNothing",
                 {"", "", "", ""},
                 {},
                 {},
                 {"", "", "", ""},
                 {kNobodyListed},
                 false},
        DrawCase{"AListOfBlankNamesSaysSoAndChangesNothing",
                 {"", "Х"},
                 {"", "\t"},
                 {},
                 {"", "Х"},
                 {kNobodyListed},
                 false},
        // Nobody stands twice.
        DrawCase{"ThoseOnTheSheetAreLeftOutAndTold",
                 {"", "Б", "", ""},
                 {"А", "Б", "В"},
                 {1, 1},
                 {"А", "Б", "В", ""},
                 {"1 участник уже стоит в сетке и не размещен повторно."}},
        DrawCase{"OnTheSheetWhateverTheBlanksAndLetterCase",
                 {"\tбОрисов", "", "", "", "", ""},
                 {"Борисов", "Андреев", "Вадимов", "Глебов"},
                 {2, 2, 2},
                 {"\tбОрисов", "Андреев", "Вадимов", "Глебов", "", ""},
                 {"1 участник уже стоит в сетке и не размещен повторно."}},
        DrawCase{"TwoNamesakesListedOneOnTheSheetPlaceOne",
                 {"Иванов", "", "", ""},
                 {"Иванов", "Иванов"},
                 {4},
                 {"Иванов", "", "", "Иванов"},
                 {"1 участник уже стоит в сетке и не размещен повторно."}},
        DrawCase{"OneOnTheSheetTwiceCountsTwice",
                 {"Иванов", "Иванов", "", ""},
                 {"Иванов", "Иванов", "Иванов"},
                 {1},
                 {"Иванов", "Иванов", "Иванов", ""},
                 {"2 участника уже стоят в сетке и не размещены повторно."}},
        DrawCase{"EveryoneOnTheSheetSaysSoAndChangesNothing",
                 {"А", "", "Б", ""},
                 {"Б", "А"},
                 {},
                 {"А", "", "Б", ""},
                 {kAllOnSheet},
                 false},
        DrawCase{"LeftOutAndNoRoomInOneBox",
                 {"А", ""},
                 {"А", "Б", "В"},
                 {2},
                 {"А", "Б"},
                 {kNoRoom + "\n1 участник уже стоит в сетке и не размещен повторно."}},
        DrawCase{"FiveLeftOut",
                 {"А", "Б", "В", "Г", "Д", ""},
                 {"А", "Б", "В", "Г", "Д", "Е"},
                 {1},
                 {"А", "Б", "В", "Г", "Д", "Е"},
                 {"5 участников уже стоят в сетке и не размещены повторно."}}),
    [](const auto &p) { return std::string(p.param.name); });

// The forms of the number in the text of those left out.
TEST_F(DrawTest, HowManyWereLeftOutIsToldInTheRightForm)
{
    const struct {
        int onSheet;
        const char *told;
    } cases[] = {
        {1, "1 участник уже стоит"},     {2, "2 участника уже стоят"},
        {4, "4 участника уже стоят"},    {5, "5 участников уже стоят"},
        {11, "11 участников уже стоят"}, {12, "12 участников уже стоят"},
        {21, "21 участник уже стоит"},   {22, "22 участника уже стоят"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.onSheet);
        QStringList sheet(32, QString());
        QStringList list;
        for (int i = 0; i < c.onSheet; ++i) {
            sheet[i] = QStringLiteral("Участник %1").arg(i);
            list << sheet[i];
        }
        list << QStringLiteral("Новый");
        writeSheet(sheet);
        writeList(list);
        open();
        const FedRandom random(Seed{1});
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].startsWith(QString::fromUtf8(c.told)))
            << ui.messages[0].toStdString();
        ui.messages.clear();
        store.AT1.close();
        store.AT2.close();
    }
}

TEST_F(DrawTest, NobodyIsLostOrPlacedTwice)
{
    const QStringList eight = {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З"};
    for (quint64 seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        writeSheet({"", "Ручной", "", "", "", "", "", "", "", "", "", ""});
        writeList(eight);
        open();
        const FedRandom random(Seed{seed});
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        std::multiset<QString> names;
        for (const QString &row : sheetFileRows())
            names.insert(row.section('|', 0, 0));
        for (const QString &name : eight)
            EXPECT_EQ(names.count(name), 1u) << name.toStdString();
        EXPECT_EQ(names.count("Ручной"), 1u);
        EXPECT_EQ(names.count(""), 3u);
        EXPECT_TRUE(ui.messages.isEmpty());
        // A second draw, as a double-click gives it, finds everyone placed: nothing changes.
        const QByteArray sheetBytes = testsupport::readAll(sheetPath());
        QFile::remove(headerFile());
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        EXPECT_EQ(testsupport::readAll(sheetPath()), sheetBytes);
        EXPECT_EQ(ui.messages, QStringList{kAllOnSheet});
        EXPECT_FALSE(cycled());
        // One more listed: only they are placed, and the others are told of.
        ui.messages.clear();
        store.AT2.append();
        store.AT2.setFieldText("FIO", "И");
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        names.clear();
        for (const QString &row : sheetFileRows())
            names.insert(row.section('|', 0, 0));
        EXPECT_EQ(names.count("И"), 1u);
        EXPECT_EQ(names.count("А"), 1u);
        EXPECT_EQ(names.count(""), 2u);
        EXPECT_EQ(ui.messages,
                  QStringList{"8 участников уже стоят в сетке и не размещены повторно."});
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
    {
        const FedRandom random(startingAt({1, 2}));
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    }
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "Б исправленный|2"}));
    EXPECT_EQ(sheetFileRows(), placed({"А", "Б исправленный", "", "", "", "", "", ""}));

    store.AT2.append(); // started, nothing typed
    store.AT2.setFieldText("FIO", "В");
    {
        const FedRandom random(startingAt({5}));
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    }
    EXPECT_EQ(listFileRows(), (QStringList{"А|1", "Б исправленный|2", "В|3"}));
    EXPECT_EQ(sheetFileRows(), placed({"А", "Б исправленный", "", "", "В", "", "", ""}));
    ui.messages.clear();

    store.AT2.append(); // started, nothing typed
    ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    EXPECT_EQ(listFileRows().size(), 3) << "an untouched row is not written";
    EXPECT_EQ(ui.messages, QStringList{kAllOnSheet});

    ui.messages.clear();
    list::clearList(store);
    store.AT2.append();
    ASSERT_TRUE(click([&] { drawLots(store, ui); }));
    EXPECT_TRUE(listFileRows().isEmpty()) << "no participant without a name is made up";
    EXPECT_EQ(ui.messages, QStringList{kNobodyListed});
}

TEST_F(DrawTest, ANameBeingTypedIntoAPlaceIsKeptAndTheDrawPassesIt)
{
    writeList(QStringList{"А"});
    open();
    store.AT1.go(2);
    store.AT1.edit();
    store.AT1.setFieldText("FIO", "Вписываю");
    const FedRandom random(startingAt({2}));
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

// A place whose write fails is left as the file holds it: the participant is not placed later
// behind the operator's back.
TEST_F(DrawTest, APlaceThatCannotBeWrittenIsNotLeftHalfEdited)
{
    writeList(QStringList{"А", "Б"});
    open();
    const FedRandom random(startingAt({1, 2}));
    {
        const testsupport::WriteBudget diskFull(0);
        EXPECT_FALSE(click([&] { drawLots(store, ui); }));
    }
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(store.AT1.state(), TableState::Browse);
    store::CycleStore(store, ui);
    EXPECT_EQ(sheetFileRows(), placed({"", "", "", ""}));
}

// ---- the draw with teams ------------------------------------------------------------------

namespace {

using Named = std::vector<std::pair<QString, QString>>; // name and team

// The round in which places a and b (from 1) of a bracket meet.
int meetingRound(int a, int b)
{
    int round = 1;
    while (((a - 1) >> round) != ((b - 1) >> round))
        ++round;
    return round;
}

// The first-round pairs of the sheet whose two places hold one club.
int firstRoundClubPairs(const QStringList &placesWithTeams)
{
    int pairs = 0;
    for (int p = 0; p + 1 < placesWithTeams.size(); p += 2) {
        const QString a = placesWithTeams[p].section('|', 1).trimmed().toCaseFolded();
        const QString b = placesWithTeams[p + 1].section('|', 1).trimmed().toCaseFolded();
        pairs += !a.isEmpty() && a == b ? 1 : 0;
    }
    return pairs;
}

} // namespace

TEST_F(DrawTest, MembersOfATeamOfTwoMeetNoEarlierThanTheFinalOfAnEightSheet)
{
    const Named list = {{"А1", "Альфа"}, {"Б1", "Бета"},  {"В1", "Вега"}, {"Г1", "Гамма"},
                        {"А2", "Альфа"}, {"Б2", " бета"}, {"В2", "Вега"}, {"Г2", "Гамма"}};
    std::set<QString> firstPlaces; // where А1 went, over the seeds
    for (quint64 seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        writeTeamSheet(Named(8));
        writeTeamList(list);
        open();
        const FedRandom random(Seed{seed});
        DrawOutcome outcome;
        ASSERT_TRUE(click([&] { outcome = drawLots(store, ui); }));
        EXPECT_TRUE(outcome.withTeams);
        EXPECT_TRUE(ui.messages.isEmpty() && errors.isEmpty());
        EXPECT_TRUE(cycled());
        const QStringList places = placesWithTeams(sheetPath());
        ASSERT_EQ(places.size(), 8);
        // Everyone is placed once, with the team as the list has it.
        std::map<QString, int> where;
        for (int p = 0; p < 8; ++p)
            where[places[p].section('|', 0, 0)] = p + 1;
        for (const auto &[name, team] : list) {
            ASSERT_TRUE(where.count(name)) << name.toStdString();
            EXPECT_EQ(places[where[name] - 1], name + '|' + team);
        }
        for (const char *letter : {"А", "Б", "В", "Г"}) {
            const QString a = QString::fromUtf8(letter);
            EXPECT_EQ(meetingRound(where[a + "1"], where[a + "2"]), 3) << letter;
        }
        firstPlaces.insert(QString::number(where["А1"]));
        EXPECT_EQ(fileRowsWithTeams(listPath()).size(), 8) << "the list keeps everyone";
        store.AT1.close();
        store.AT2.close();
        QFile::remove(headerFile());
    }
    EXPECT_EQ(firstPlaces.size(), 8u) << "and the draw is still a draw";
}

// The case of the report: 5 of one club and 3 without a team into 8 places. One first-round
// pair of club-mates cannot be avoided; two never come.
TEST_F(DrawTest, FiveClubMatesInEightPlacesMeetOnceInTheFirstRound)
{
    const Named list = {{"Д1", "Динамо"}, {"Д2", "Динамо"}, {"Е", ""},        {"Д3", "Динамо"},
                        {"Ж", ""},        {"Д4", "Динамо"}, {"Д5", "Динамо"}, {"З", ""}};
    for (quint64 seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        writeTeamSheet(Named(8));
        writeTeamList(list);
        open();
        const FedRandom random(Seed{seed});
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        EXPECT_EQ(firstRoundClubPairs(placesWithTeams(sheetPath())), 1);
        store.AT1.close();
        store.AT2.close();
    }
}

// A hand-typed occupant counts for the team the sheet gives it, even when one listed participant
// alone shares it: the listed one never meets it in the first round. Without its team known,
// the draw is the one without teams.
TEST_F(DrawTest, AHandTypedOccupantCountsForItsTeamWithOneListedClubMate)
{
    for (const QString &typed : {QStringLiteral("Динамо"), QStringLiteral(" динамо"), QString()}) {
        SCOPED_TRACE(typed.toStdString());
        int besideTheOccupant = 0;
        for (quint64 seed = 1; seed <= 40; ++seed) {
            Named sheet(8);
            sheet[0] = {"Ручной", typed};
            writeTeamSheet(sheet);
            writeTeamList({{"Д", "Динамо"},
                           {"Е", ""},
                           {"Ж", ""},
                           {"З", ""},
                           {"И", ""},
                           {"К", ""},
                           {"Л", ""}});
            open();
            const FedRandom random(Seed{seed});
            DrawOutcome outcome;
            ASSERT_TRUE(click([&] { outcome = drawLots(store, ui); }));
            EXPECT_EQ(outcome.withTeams, !typed.isEmpty());
            const QStringList places = placesWithTeams(sheetPath());
            ASSERT_EQ(places.size(), 8);
            EXPECT_EQ(places[0], "Ручной|" + typed) << "it stays";
            besideTheOccupant += places[1] == "Д|Динамо" ? 1 : 0;
            store.AT1.close();
            store.AT2.close();
        }
        if (typed.isEmpty()) {
            EXPECT_GT(besideTheOccupant, 0);
        } else {
            EXPECT_EQ(besideTheOccupant, 0);
        }
    }
}

// An occupant typed by hand counts for the team the sheet gives it, and only then.
TEST_F(DrawTest, AHandTypedOccupantCountsForItsTeam)
{
    const Named list = {{"Д1", "Динамо"}, {"Д2", "Динамо"}, {"Е", ""}, {"Ж", ""},
                        {"З", ""},        {"И", ""},        {"К", ""}};
    int besideTheOccupant = 0; // draws that put a Динамо member into place 2 with no team known
    for (const bool known : {true, false}) {
        for (quint64 seed = 1; seed <= 30; ++seed) {
            SCOPED_TRACE(seed);
            Named sheet(8);
            sheet[0] = {"Ручной", known ? "динамо" : ""};
            writeTeamSheet(sheet);
            writeTeamList(list);
            open();
            const FedRandom random(Seed{seed});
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
    for (quint64 seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        open();
        const FedRandom random(Seed{seed});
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

// Who is in play is decided among those the draw places: participants without a name and those
// already on the sheet take no place, and a club-mate who finds no free place keeps no one apart.
TEST_F(DrawTest, TeamsAreInPlayAmongThoseTheDrawPlaces)
{
    const struct {
        const char *what;
        Named sheet;
        Named list;
        bool withTeams;
        int placed;
        QStringList messages;
    } cases[] = {
        {"a blank name takes no place",
         Named(4),
         {{"А1", "Альфа"}, {"", "Альфа"}, {"Б", ""}, {"А2", "Альфа"}, {"В", ""}},
         true,
         4,
         {}},
        {"the club-mate after the free places",
         {{"Х", ""}, {"Ц", ""}, {"", ""}, {"", ""}},
         {{"А1", "Альфа"}, {"Б", ""}, {"А2", "Альфа"}},
         false,
         2,
         {kNoRoom}},
        {"club-mates already on the sheet",
         {{"А1", "Альфа"}, {"", ""}, {"А2", "Альфа"}, {"", ""}},
         {{"А1", "Альфа"}, {"А2", "Альфа"}, {"Б", ""}, {"В", ""}},
         false,
         2,
         {"2 участника уже стоят в сетке и не размещены повторно."}},
        {"a namesake of another club is not on the sheet",
         {{"Иванов", "Альфа"}, {"", ""}, {"", ""}, {"", ""}},
         {{"Иванов", "Бета"}, {"Б", ""}},
         false,
         2,
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeTeamSheet(c.sheet);
        writeTeamList(c.list);
        open();
        const FedRandom random(Seed{3});
        DrawOutcome outcome;
        ASSERT_TRUE(click([&] { outcome = drawLots(store, ui); }));
        EXPECT_EQ(outcome.withTeams, c.withTeams);
        EXPECT_EQ(outcome.placed, c.placed);
        EXPECT_EQ(ui.messages, c.messages);
        // Every named participant stands on the sheet at most once, and no place holds a team
        // without a name.
        const QStringList places = placesWithTeams(sheetPath());
        std::multiset<QString> names;
        for (const QString &place : places) {
            EXPECT_FALSE(place.startsWith('|') && place.size() > 1) << place.toStdString();
            names.insert(place);
        }
        for (const auto &[name, team] : c.list) {
            if (!name.isEmpty()) {
                EXPECT_LE(names.count(name + '|' + team), 1u) << name.toStdString();
            }
        }
        ui.messages.clear();
        store.AT1.close();
        store.AT2.close();
    }
}

// Tables that hold teams, but no two members of one club among those placed and the occupants:
// the draw of old, the teams copied along.
TEST_F(DrawTest, WithoutASharedTeamTheDrawIsTheOneWithoutTeams)
{
    const QStringList names = {"А", "Б", "В", "Г", "Д"};
    const Named teams = {{"А", "Альфа"}, {"Б", ""}, {"В", "Вега"}, {"Г", ""}, {"Д", "Дельта"}};
    for (quint64 seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        writeSheet({"", "Ручной", "", "", "", "", "", ""});
        writeList(names);
        open();
        {
            const FedRandom random(Seed{seed});
            ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        }
        const QStringList plain = sheetFileRows();
        store.AT1.close();
        store.AT2.close();

        writeTeamSheet({{"", ""},
                        {"Ручной", "Омега"},
                        {"", ""},
                        {"", ""},
                        {"", ""},
                        {"", ""},
                        {"", ""},
                        {"", ""}});
        writeTeamList(teams);
        open();
        DrawOutcome outcome;
        {
            const FedRandom random(Seed{seed});
            ASSERT_TRUE(click([&] { outcome = drawLots(store, ui); }));
        }
        EXPECT_FALSE(outcome.withTeams);
        QStringList expected;
        for (const QString &row : plain) {
            const QString name = row.section('|', 0, 0);
            QString team = name == "Ручной" ? "Омега" : QString();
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

// The seed goes with the name where the sheet holds seeds; a list without them leaves the
// places unseeded, and a sheet without them takes the names alone.
TEST_F(DrawTest, TheSeedGoesWithTheNameWhereTheSheetHoldsSeeds)
{
    const std::vector<dbftest::SeededRow> seeded = {
        {"Иванов", "", 2}, {"Петров", "", 0}, {"Сидоров", "", 1}};
    struct Case {
        const char *name;
        bool listSeeds;
        bool sheetSeeds;
        QStringList placed; // the sheet's "name:seed" (or names) in some order
    };
    const std::vector<Case> cases = {
        {"both with seeds", true, true, {"Иванов:2", "Петров:", "Сидоров:1", ":"}},
        {"a list without seeds", false, true, {"Иванов:", "Петров:", "Сидоров:", ":"}},
        {"a sheet without seeds", true, false, {"Иванов", "Петров", "Сидоров", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.AT1.close();
        store.AT2.close();
        if (c.sheetSeeds)
            writeSeedSheet({{"", "", 0}, {"", "", 0}, {"", "", 0}, {"", "", 0}});
        else
            writeSheet({"", "", "", ""});
        if (c.listSeeds)
            writeSeedList(seeded);
        else
            writeList(QStringList{"Иванов", "Петров", "Сидоров"});
        open();
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        QStringList onSheet = fileSeeds(sheetPath());
        onSheet.sort();
        QStringList expected = c.placed;
        expected.sort();
        EXPECT_EQ(onSheet, expected);
    }
}

// ---- the random test command and the generator --------------------------------------------

// It shows q from 0 to PlaceCount - 1, drawn as the draw draws its start places.
TEST_F(DrawTest, TheRandomTestCommandShowsAValueBelowThePlaceCount)
{
    const struct {
        int places;
        std::vector<quint64> words;
        const char *shown;
    } cases[] = {
        {8, {0}, "0"},
        {8, {7}, "7"},
        {8, {13}, "5"},         // the bits of 8 values are the word's lowest three
        {5, {7, 5, 6, 4}, "4"}, // 5, 6 and 7 are drawn again
        {4, {0xFFFFFFFFFFFFFFF2ull}, "2"},
        {1, {}, "0"}, // one value: nothing to draw
        {0, {}, "0"}, // no places
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.places);
        writeSheet(QStringList(c.places, QString()));
        open();
        const QByteArray sheetBytes = testsupport::readAll(sheetPath());
        const FedRandom random(c.words);
        showStartPlace(store, ui);
        EXPECT_EQ(random.left(), 0u);
        EXPECT_EQ(ui.messages, QStringList{c.shown});
        EXPECT_EQ(testsupport::readAll(sheetPath()), sheetBytes);
        EXPECT_FALSE(cycled());
        ui.messages.clear();
        store.AT1.close();
        store.AT2.close();
    }
    // From the system's source every value comes up, and none outside.
    writeSheet(QStringList(8, QString()));
    open();
    std::set<QString> shown;
    for (int i = 0; i < 400; ++i)
        showStartPlace(store, ui);
    for (const QString &m : ui.messages)
        shown.insert(m);
    EXPECT_EQ(shown, (std::set<QString>{"0", "1", "2", "3", "4", "5", "6", "7"}));
}

// Every value below n takes exactly as many of the words as any other: all the words of the
// bits drawn are tried, and those at or above n drawn again.
TEST(Random, EveryValueBelowNIsExactlyAsLikely)
{
    for (const quint64 n : {2ull, 3ull, 4ull, 5ull, 7ull, 8ull, 16ull, 31ull, 32ull, 100ull}) {
        SCOPED_TRACE(n);
        quint64 bits = 1;
        while (bits < n)
            bits *= 2;
        std::map<quint64, int> taken;
        for (quint64 word = 0; word < 4 * bits; ++word) {
            // A word the draw turns down is followed by one it takes: 0.
            const FedRandom random(std::vector<quint64>{word, 0});
            const quint64 v = uniformBelow(n);
            if (random.left() == 0) // turned down, then 0
                continue;
            ASSERT_LT(v, n);
            ++taken[v];
        }
        ASSERT_EQ(taken.size(), size_t(n));
        for (const auto &[v, count] : taken)
            EXPECT_EQ(count, 4) << v;
    }
    EXPECT_EQ(uniformBelow(0), 0u);
    EXPECT_EQ(uniformBelow(1), 0u);
    EXPECT_EQ(randomStartPlace(0), 0);
}

// The words come from the system's cryptographic source: never the same run twice, and values
// spread evenly.
TEST(Random, TheSystemSourceGivesANewRunEveryTime)
{
    std::set<quint64> words;
    for (int i = 0; i < 1000; ++i)
        words.insert(randomWord());
    EXPECT_EQ(words.size(), 1000u);
    std::map<int, int> starts;
    const int draws = 32000;
    for (int i = 0; i < draws; ++i)
        ++starts[randomStartPlace(32)];
    ASSERT_EQ(starts.size(), 32u);
    EXPECT_EQ(starts.begin()->first, 1);
    EXPECT_EQ(starts.rbegin()->first, 32);
    double chiSquare = 0;
    for (const auto &[place, count] : starts)
        chiSquare += std::pow(count - draws / 32.0, 2) / (draws / 32.0);
    std::printf("start places of 32 over %d draws: chi2/df %.3f\n", draws, chiSquare / 31);
    EXPECT_LT(chiSquare, 31 + 8 * std::sqrt(62.0));
}
