// The draw command with seeds and its record: seeds read from the list kept apart and copied to
// the sheet, empty places spread, every draw appended to the journal before the sheet takes it,
// and the printed sheet's value DRAW naming the draw that filled it.
#include "command_fixture.h"
#include "common/file.h"
#include "print/print_commands.h"
#include "random_feed.h"
#include "store/draw_journal.h"

#include <QFile>
#include <set>

using namespace lotdraw;
using namespace lotdraw::draw;
using commandtest::CommandTest;

namespace {

struct Listed {
    QString name;
    QString team;
    int seed = 0;
};

// A list or sheet with FIO, PLACE, TEAM and SEED (N 2), numbered 1..n.
QByteArray seededFile(const std::vector<Listed> &rows)
{
    dbftest::Table t;
    t.fields.push_back({"TEAM", 'C', 30, 0});
    t.fields.push_back({"SEED", 'N', 2, 0});
    for (size_t i = 0; i < rows.size(); ++i) {
        const QByteArray seed = rows[i].seed > 0 ? QByteArray::number(rows[i].seed) : QByteArray();
        t.records.push_back(
            dbftest::Table::record(rows[i].name, QByteArray::number(qsizetype(i) + 1)) +
            dbftest::Table::record(rows[i].team, "", 0, 30) + QByteArray(2 - seed.size(), ' ') +
            seed);
    }
    return t.bytes();
}

class DrawRecordTest : public CommandTest {
protected:
    QString journal() const { return programDir.filePath("draws.csv"); }
    void writeSeededList(const std::vector<Listed> &rows)
    {
        testsupport::writeAll(listPath(), seededFile(rows));
    }
    void buildSeededSheet(int places)
    {
        testsupport::writeAll(sheetPath(), seededFile(std::vector<Listed>(size_t(places))));
    }
    // Place (0-based) of each listed name on the sheet, read from the file.
    std::map<QString, int> placesOf() const
    {
        std::map<QString, int> at;
        const QStringList rows = sheetFileRows();
        for (int p = 0; p < rows.size(); ++p) {
            const QString name = rows[p].section('|', 0, 0);
            if (!name.isEmpty())
                at[name] = p;
        }
        return at;
    }
    QString drawValue()
    {
        QVariant value;
        print::reportValue(store, "DRAW", value);
        return value.toString();
    }
};

} // namespace

TEST_F(DrawRecordTest, SeedsFromTheListLandInTheirSectionsAndGoOnTheSheet)
{
    std::vector<Listed> list;
    for (int i = 1; i <= 12; ++i)
        list.push_back({QStringLiteral("Участник %1").arg(i), QString(), i <= 4 ? 5 - i : 0});
    writeSeededList(list); // seeds 4, 3, 2, 1 first in the list
    const FedRandom random(Seed{16});
    for (int d = 0; d < 30; ++d) {
        SCOPED_TRACE(d);
        buildSeededSheet(16);
        open();
        ASSERT_TRUE(click([&] { drawLots(store, ui); }));
        std::map<QString, int> at = placesOf();
        ASSERT_EQ(at.size(), 12u);
        const int seed1 = at["Участник 4"], seed2 = at["Участник 3"], seed3 = at["Участник 2"],
                  seed4 = at["Участник 1"];
        EXPECT_NE(seed1 >> 3, seed2 >> 3);
        EXPECT_EQ((std::set<int>{seed1 >> 2, seed2 >> 2, seed3 >> 2, seed4 >> 2}).size(), 4u);
        // The sheet holds the seed with the name.
        store.AT1.go(seed1 + 1);
        EXPECT_EQ(store.AT1.fieldText("SEED").trimmed(), "1");
        store.AT1.go(at["Участник 7"] + 1);
        EXPECT_EQ(store.AT1.fieldText("SEED").trimmed(), "");
        // Four empty places, one to each of the four seeds.
        for (int s : {seed1, seed2, seed3, seed4}) {
            store.AT1.go((s ^ 1) + 1);
            EXPECT_TRUE(isFreePlace(store.AT1.fieldText("FIO")));
        }
        store.AT1.close();
        store.AT2.close();
    }
}

TEST_F(DrawRecordTest, FiveInEightWithSeedsOrTeamsLeaveNoPairEmpty)
{
    const struct {
        const char *what;
        std::vector<Listed> list;
    } cases[] = {
        {"seed 1 and four others",
         {{"Первый", "", 1}, {"Б", "", 0}, {"В", "", 0}, {"Г", "", 0}, {"Д", "", 0}}},
        {"three club-mates, seed 1 among them",
         {{"Первый", "Динамо", 1},
          {"Б", "Динамо", 0},
          {"В", "Динамо", 0},
          {"Г", "", 0},
          {"Д", "", 0}}},
    };
    const FedRandom random(Seed{58});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        writeSeededList(c.list);
        for (int d = 0; d < 30; ++d) {
            buildSeededSheet(8);
            open();
            ASSERT_TRUE(click([&] { drawLots(store, ui); }));
            const QStringList rows = sheetFileRows();
            for (int pair = 0; pair < 4; ++pair) {
                EXPECT_FALSE(rows[2 * pair].startsWith('|') && rows[2 * pair + 1].startsWith('|'))
                    << rows.join(' ').toStdString();
            }
            EXPECT_TRUE(rows[placesOf()["Первый"] ^ 1].startsWith('|'));
            store.AT1.close();
            store.AT2.close();
        }
    }
}

TEST_F(DrawRecordTest, EveryDrawIsOnRecordAndThePrintedSheetNamesTheLastOne)
{
    writeSeededList({{"Иванов", "Динамо", 1}, {"Петров", "Динамо", 0}, {"Сидоров", "", 0}});
    for (int d = 1; d <= 3; ++d) {
        SCOPED_TRACE(d);
        buildSeededSheet(8);
        open();
        DrawOutcome outcome;
        ASSERT_TRUE(click([&] { outcome = drawLots(store, ui); }));
        EXPECT_EQ(outcome.drawNumber, d);
        EXPECT_TRUE(outcome.withSeeds);
        // The line of each participant names the place the sheet gave it.
        const std::vector<store::JournalDraw> draws = store::readJournal(journal());
        ASSERT_EQ(int(draws.size()), d);
        const std::map<QString, int> at = placesOf();
        ASSERT_EQ(draws.back().placed.size(), 3u);
        for (const store::DrawnPlace &p : draws.back().placed) {
            EXPECT_EQ(p.place, at.at(p.name) + 1);
            EXPECT_EQ(p.seed, p.name == "Иванов" ? 1 : 0);
            EXPECT_EQ(p.team, p.name == "Сидоров" ? "" : "Динамо");
        }
        EXPECT_EQ(draws.back().places, 8);
        EXPECT_EQ(drawValue(), store::drawTitle(draws.back()));
        EXPECT_TRUE(drawValue().startsWith(QStringLiteral("Жеребьевка №%1 от ").arg(d)));
        store::CycleStore(store, ui);
    }
    // A sheet built anew names no draw; a draw onto it names its own.
    ASSERT_TRUE(click([&] { buildSheet(store, ui, 8); }));
    EXPECT_EQ(drawValue(), " ");
}

TEST_F(DrawRecordTest, ADrawTheJournalCannotTakeIsNotMade)
{
    writeSeededList({{"Иванов", "", 0}, {"Петров", "", 0}});
    buildSeededSheet(4);
    open();
    files::faults::refuseNewFiles(true);
    EXPECT_FALSE(click([&] { drawLots(store, ui); }));
    files::faults::refuseNewFiles(false);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("журнал")) << errors[0].toStdString();
    EXPECT_EQ(sheetFileRows(), QStringList({"|1", "|2", "|3", "|4"}));
    EXPECT_FALSE(QFile::exists(journal()));
    EXPECT_EQ(drawValue(), " ");
}

TEST_F(DrawRecordTest, AMoveCarriesTheSeedBothWays)
{
    writeSeededList({{"Иванов", "", 3}, {"Петров", "", 0}});
    testsupport::writeAll(sheetPath(), seededFile({{"", "", 0}, {"Орлов", "", 1}}));
    open();
    store.AT2.go(1);
    store.AT1.go(2);
    ASSERT_TRUE(click([&] { moveParticipant(store, ui); }));
    // Иванов takes place 2 with his seed; Орлов, on the sheet only, goes back with his.
    store.AT1.go(2);
    EXPECT_EQ(store.AT1.fieldText("FIO"), "Иванов");
    EXPECT_EQ(store.AT1.fieldText("SEED").trimmed(), "3");
    ASSERT_EQ(names(store.AT2), QStringList({"Петров", "Орлов"}));
    store.AT2.go(2);
    EXPECT_EQ(store.AT2.fieldText("SEED").trimmed(), "1");
}
