// The journal of draws: numbered draws appended, read back, the draw that filled a sheet found,
// and a write that fails leaving the journal as it was.
#include "common/error.h"
#include "common/file.h"
#include "store/draw_journal.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lotdraw::store;

namespace {

// The test framework builds a new fixture for each test, so every test starts in an empty
// temporary folder with no journal; the first appendDraw creates it.
class DrawJournalTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("draws.csv"); }
    // Opened without text mode, so the checks see the line ends exactly as stored. A file that
    // can't be opened reads as empty.
    QByteArray bytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The seconds are fixed at 5, so they show in the file's time column but not in a draw's
    // title, which stops at minutes.
    static QDateTime at(int minute) { return QDateTime(QDate(2027, 1, 2), QTime(10, minute, 5)); }
};

} // namespace

TEST_F(DrawJournalTest, DrawsAreNumberedFromOneAndReadBackLineForLine)
{
    // One call is one draw however many participants it places: these two rows share number 1, and
    // the next call returns 2.
    EXPECT_EQ(appendDraw(path(), at(1), 8, {{3, "Иванов", "Динамо", 1}, {6, "Петров", "", 0}}), 1);
    EXPECT_EQ(appendDraw(path(), at(2), 8, {{1, "Ли; Цзин", "Спартак \"М\"", 0}}), 2);
    EXPECT_EQ(appendDraw(path(), at(3), 4, {{2, "Сидоров", "", 2}}), 3);

    const QByteArray file = bytes();
    EXPECT_TRUE(file.startsWith("Жеребьевка;Дата и время;Мест;Место;ФИО;Команда;Посев\r\n"));
    EXPECT_TRUE(file.contains("1;02.01.2027 10:01:05;8;3;Иванов;Динамо;1\r\n"));
    // Seed 0 means unseeded: it is written as an empty field and read back as 0.
    EXPECT_TRUE(file.contains("1;02.01.2027 10:01:05;8;6;Петров;;\r\n"));
    EXPECT_TRUE(file.contains("2;02.01.2027 10:02:05;8;1;\"Ли; Цзин\";\"Спартак \"\"М\"\"\";\r\n"));
    // The header line plus 2 + 1 + 1 participant rows, the last one ended too.
    EXPECT_EQ(file.count("\r\n"), 5);

    const std::vector<JournalDraw> draws = readJournal(path());
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].number, 1);
    EXPECT_EQ(draws[0].places, 8);
    EXPECT_EQ(draws[0].when, at(1));
    ASSERT_EQ(draws[0].placed.size(), 2u);
    EXPECT_EQ(draws[0].placed[0].place, 3);
    EXPECT_EQ(draws[0].placed[0].seed, 1);
    EXPECT_EQ(draws[0].placed[1].seed, 0);
    EXPECT_EQ(draws[1].placed[0].name, "Ли; Цзин");
    EXPECT_EQ(draws[1].placed[0].team, "Спартак \"М\"");
    EXPECT_EQ(draws[2].places, 4);
    EXPECT_EQ(drawTitle(draws[2]), "Жеребьевка №3 от 02.01.2027 10:03");
}

TEST_F(DrawJournalTest, AJournalChangedByHandGoesOnFromItsHighestNumber)
{
    // Someone deleted the first draws and spoilt a line: the numbers never go back.
    testsupport::writeAll(path(), "Жеребьевка;Дата и время;Мест;Место;ФИО;Команда;Посев\n"
                                  "7;01.01.2027 09:00:00;4;1;Иванов;;\n"
                                  "испорченная строка\n"
                                  "5;01.01.2027 08:00:00;4;2;Петров;;");
    // The next number is the highest present plus one, 7 + 1, not the last line's 5 plus one.
    EXPECT_EQ(appendDraw(path(), at(4), 4, {{1, "Сидоров", "", 0}}), 8);
    const QByteArray file = bytes();
    EXPECT_TRUE(file.contains("испорченная строка\n"));
    EXPECT_TRUE(file.contains("Петров;;\r\n8;")); // the last line ended before the new one
    const std::vector<JournalDraw> draws = readJournal(path());
    // Draws 7, 5 and 8: the spoilt line stays in the file but yields no draw.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws.back().number, 8);
}

TEST_F(DrawJournalTest, AWriteThatFailsLeavesTheJournalAsItWas)
{
    appendDraw(path(), at(1), 4, {{1, "Иванов", "", 0}});
    const QByteArray before = bytes();
    lotdraw::files::faults::failWritesAfter(10);
    EXPECT_THROW(appendDraw(path(), at(2), 4, {{2, "Петров", "", 0}}), lotdraw::Error);
    // The fault stays set until cleared, and the append below needs working writes.
    lotdraw::files::faults::failWritesAfter(-1);
    EXPECT_EQ(bytes(), before);
    // Hidden files are listed too, so a temporary file left by the failed write would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"draws.csv"});
    // The failed draw used up no number.
    EXPECT_EQ(appendDraw(path(), at(3), 4, {{2, "Петров", "", 0}}), 2);
}

TEST_F(DrawJournalTest, TheSheetNamesTheLastDrawWhoseParticipantsStillStandThere)
{
    appendDraw(path(), at(1), 4, {{1, "Иванов", "", 0}, {3, "Петров", "", 0}});
    appendDraw(path(), at(2), 4, {{2, "Сидоров", "", 0}});
    appendDraw(path(), at(3), 8, {{2, "Сидоров", "", 0}});
    const std::vector<JournalDraw> journal = readJournal(path());
    // Entry i of a sheet is place i + 1. A draw matches when the sheet has its number of places
    // and all its participants stand where it put them; the newest match wins. In the first case
    // draw 3 also has Сидоров at place 2, but its 8 places rule it out for a sheet of 4, leaving
    // draw 2. Spaces after a name don't count, nor do names the draw didn't place.
    const struct {
        const char *what;
        std::vector<QString> sheet;
        int number; // 0: none
    } cases[] = {
        {"a second draw added Сидоров", {"Иванов", "Сидоров   ", "Петров", ""}, 2},
        {"Сидоров moved away: the first draw still stands", {"Иванов", "", "Петров", "Кто-то"}, 1},
        {"the sheet built anew", {"", "", "", ""}, 0},
        {"the first draw changed by hand, the second gone", {"Иванов", "", "Орлов", ""}, 0},
        {"a sheet of 8", {"", "Сидоров", "", "", "", "", "", ""}, 3},
        {"a sheet of 16", std::vector<QString>(16), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto draw = drawOnSheet(journal, c.sheet);
        // Numbers start from one, so 0 can stand for no draw.
        EXPECT_EQ(draw ? draw->number : 0, c.number);
    }
    // A missing journal file reads as no draws instead of throwing.
    EXPECT_FALSE(drawOnSheet(readJournal(dir.filePath("none.csv")), {"Иванов"}));
}
