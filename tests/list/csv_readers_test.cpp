// The two CSV readers side by side, the columns found by their titles, the seeds in CSV and in
// tables.
#include "common/error.h"
#include "dbf/dbf_builder.h"
#include "list/file/csv_readers.h"
#include "list/file/list_file.h"
#include "test_support.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <variant>

using namespace lotdraw;
using namespace lotdraw::list;

using testsupport::cp1251;

namespace {

// The three bytes of the UTF-8 byte-order mark. The readers are handed the bytes after it, so each
// caller here cuts it off first.
const QByteArray kBom = "\xEF\xBB\xBF";

// The literals pass through QString, so what comes out is well-formed UTF-8. Inputs that need
// broken bytes, such as a lone 0xBF, are written as raw byte literals instead.
QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// A participant as "name|number|team|seed", the empty parts at the end left out.
QStringList rowsOf(const Participants &ps)
{
    QStringList out;
    // Goes by position through at(), so the order of the rows counts in the comparisons as much as
    // their content.
    for (qsizetype i = 0; i < ps.size(); ++i) {
        const Participant p = ps.at(i);
        QStringList parts = {p.fio, p.place ? QString::number(*p.place) : QString(), p.team,
                             p.seed ? QString::number(*p.seed) : QString()};
        // Stops at two parts, so the name and the number keep their places even when empty: a name
        // without a number or team gives "Sidorov|". An empty part before a filled one stays too,
        // so a seed without a team gives "Ёлкин|1||2".
        while (parts.size() > 2 && parts.last().isEmpty())
            parts.removeLast();
        out << parts.join('|');
    }
    return out;
}

using Outcome = std::variant<QStringList, QString>; // the rows, or the error's message

// Turns both ends of the general reader into one comparable value: the rows, or the message of the
// Error it threw. The mark is cut off, but the reader is still told whether it was there.
Outcome generalOutcome(QByteArrayView file)
{
    const bool marked = file.startsWith(kBom);
    try {
        return rowsOf(readAnyCsv(marked ? file.sliced(kBom.size()) : file, marked));
    } catch (const Error &e) {
        return e.message();
    }
}

// An empty optional means that the quick reader declined the file, which is no error. Unlike the
// general reader, it isn't told about the byte-order mark.
std::optional<QStringList> quickOutcome(QByteArrayView file)
{
    const std::optional<Participants> ps =
        readOwnCsv(file.startsWith(kBom) ? file.sliced(kBom.size()) : file);
    return ps ? std::optional<QStringList>(rowsOf(*ps)) : std::nullopt;
}

// One file for the two readers. The name goes into the failure trace, since the bytes alone would
// be hard to tell apart there.
struct Input {
    const char *what;
    QByteArray bytes;
    bool own; // of the shapes the program writes, which the quick reader must take
};

// Built anew for each caller. The loops below bind references into the returned vector, which
// lives until the loop over it ends.
std::vector<Input> trickyInputs()
{
    // U+0416 takes two bytes in UTF-8, so 35 of them are 70 bytes. That tells a limit on
    // characters from one on bytes: 35 must be taken even with blanks after them, 36 must not.
    const QString longName = QString(35, QChar(0x0416));
    // The same for teams, whose limit is 30 characters: 30 with a blank and a tab after them are
    // taken, 31 are not.
    const QString longTeam = QString(30, QChar(0x0416));
    // The null character is added as a char, because a QByteArray made from a literal would end at
    // it. The numbers stand at the edge of a signed 32-bit integer: 2147483647 is taken as a place
    // and 2147483648 is not. In the case of three-byte characters, 33 letters and two signs make
    // 35, and the next row's 34 and two make 36, so that one row turns down the file.
    return {
        {"two columns as we write them", kBom + utf8("№;ФИО\r\n1;Иванов\r\n2;Петров\r\n"), true},
        {"three columns", kBom + utf8("№;ФИО;Команда\r\n1;Иванов;Динамо\r\n2;Петров;\r\n"), true},
        {"four columns", kBom + utf8("№;ФИО;Команда;Посев\r\n1;Иванов;Динамо;1\r\n2;Петров;;\r\n"),
         true},
        {"teams and seeds in many rows, some without",
         utf8("№;ФИО;Команда;Посев\n1;Иванов;Динамо;1\n2;Петров;ЦСКА;\n3;Ли;;4\n4;Ким;Спартак;2\n"),
         true},
        {"seeds without teams", kBom + utf8("№;ФИО;Посев\r\n1;Иванов;2\r\n2;Петров;\r\n"), true},
        {"titles in any case", utf8("n;фио;КОМАНДА;посев\n1;Иванов;Динамо;3\n"), true},
        {"no byte-order mark, LF", utf8("№;ФИО\n1;Иванов\n2;Петров\n"), true},
        {"CR alone and CR CR LF", utf8("№;ФИО\r1;Иванов\r\r\n2;Петров"), true},
        {"no line end at the end", utf8("№;ФИО;Команда\r\n1;Иванов;Динамо"), true},
        {"no titles, numbers and names", utf8("1;Иванов\n2;Петров\n"), true},
        {"no titles, a team in some rows", utf8("1;Иванов\n2;Петров;ЦСКА\n3;Ли\n"), true},
        {"no titles, the first row of three", utf8("1;;Динамо\n2;Ли\n"), true},
        {"blank lines and rows of blanks", utf8("№;ФИО\n\n \t \n1;Иванов\n;;\n\n2;Петров\n"), true},
        {"blanks and tabs around cells", utf8("№;ФИО;Команда\n\t1 ; Иванов Иван \t; Динамо \n"),
         true},
        {"empty cells", utf8("№;ФИО;Команда;Посев\n;Иванов\n5;\n;;ЦСКА\n;;;7\n6;Ли;;\n"), true},
        {"empty cells after the last column", utf8("№;ФИО\n1;Иванов;;\n2;Петров; ;\n"), true},
        {"a quoted name among plain ones",
         utf8("№;ФИО\n1;Иванов\n2;\"Ёлкин; Фёдор\"\n3;\"Сидоренко \"\"Младший\"\"\"\n4;\"\"\n"),
         true},
        {"quoted teams, numbers and seeds",
         utf8("№;ФИО;Команда;Посев\n\"1\";Ли;\"Спартак; \"\"М\"\"\";\"2\"\n"), true},
        {"a quote inside a plain name", utf8("№;ФИО\n1;Ли \"Цзин\"\n"), true},
        {"a line break in a quoted name", utf8("№;ФИО\n1;\"Ли\nЦзин\"\n"), false},
        {"a quote left open", utf8("№;ФИО\n1;Иванов\n2;\"Петров\n"), false},
        {"a quote left open in the first row", utf8("\"№;ФИО\n1;Иванов\n"), false},
        {"names and teams of the longest length",
         utf8("№;ФИО;Команда\n1;" + longName + "   ;" + longTeam + " \t\n"), true},
        {"a name too long", utf8("№;ФИО\n1;" + longName + "Ж\n"), false},
        {"a team too long", utf8("№;ФИО;Команда\n1;a;" + longTeam + "Ж\n"), false},
        {"three-byte characters at the limit",
         utf8("№;ФИО\n1;" + QString(33, QChar(0x0416)) + "№√\n2;" + QString(34, QChar(0x0416)) +
              "№√\n"),
         false},
        {"characters of three bytes", utf8("1;Ёлкин №5 ─ √;Клуб №1\n"), true},
        {"a character of four bytes", utf8("№;ФИО\n1;Пётр 😀\n"), false},
        {"a character outside code page 866", utf8("№;ФИО;Команда\n1;Ли;Дина€мо\n"), false},
        {"a tab inside a name", utf8("№;ФИО\n1;Иван\tов\n"), false},
        {"a null character", QByteArray("1;Иван") + '\0' + "ов\n", false},
        {"numbers with signs and leading zeros", utf8("+5;a\n-3;b\n007;c\n2147483647;d\n"), true},
        {"a number past any place", utf8("1;a\n2147483648;b\n"), false},
        {"a number with letters", utf8("№;ФИО\n5a;b\n"), false},
        {"seeds at their edges", utf8("№;ФИО;Посев\n1;a;0\n2;b;99\n3;c;+7\n4;d;007\n"), true},
        {"a seed too large", utf8("№;ФИО;Посев\n1;a;100\n"), false},
        {"a negative seed", utf8("№;ФИО;Посев\n1;a;-1\n"), false},
        {"a seed that is no number", utf8("№;ФИО;Посев\n1;a;первый\n"), false},
        {"a row wider than the titles", utf8("№;ФИО\n1;Иванов;Динамо\n"), false},
        {"four columns without titles", utf8("1;Иванов;Динамо;лишнее\n"), false},
        {"an extra column of another program", utf8("№;ФИО;Город\n1;Иванов;Москва\n"), false},
        {"columns in another order", utf8("ФИО;№;Посев;Команда\nИванов;1;2;Динамо\n"), false},
        {"titles without numbers", utf8("ФИО;Команда\nИванов;Динамо\n"), false},
        {"names then numbers", utf8("ФИО;Номер\nИванов;2\nПетров;1\n"), false},
        {"one column with titles", utf8("ФИО\nИванов\nПетров, Пётр\n"), false},
        {"one column without titles", utf8("Иванов\nПетров\n"), false},
        {"a lone row of name and number", utf8("Иванов;3\n"), false},
        {"a lone number", utf8("5\n"), false},
        {"numbers that are names", "1;2\n2;10\n", true},
        {"a first row of a number and a title", utf8("1;ФИО\n2;Петров\n"), true},
        {"a first row that names no column", utf8("Номер участника;Имя\n1;Иванов\n"), false},
        {"a titled row with a number", utf8("№;ФИО;2024\n1;Иванов\n"), false},
        {"titles only", utf8("№;ФИО;Команда;Посев\r\n"), true},
        {"empty", QByteArray(), false},
        {"a byte-order mark alone", kBom, false},
        {"code page 1251 with titles", cp1251("№;ФИО;Команда\n1;Ёлкин;Динамо\n"), false},
        {"code page 1251 without titles", cp1251("1;Иванов\n2;Ёлкин\n"), false},
        {"a byte-order mark over code page 1251", kBom + cp1251("№;ФИО\n1;Ёлкин\n"), false},
        {"titles in code page 1251 over ASCII names", cp1251("№;ФИО\n") + "1;Smith\n", false},
        {"commas", utf8("№,ФИО,Команда\n1,\"Ли, Цзин\",Динамо\n"), false},
        {"tabs", utf8("№\tФИО\tПосев\n1\tИванов\t3\n"), false},
        {"a lead byte cut off at the end", "1;Ivanov\n2;Ivan\xD0", false},
        {"a continuation byte alone", "1;Ivanov\n2;Ivan\xBFov\n", false},
    };
}

} // namespace

// The quick reader takes the program's own files and gives what the general reader gives of
// them; of any other file it gives nothing or the same. Every prefix of every input too, which
// cuts rows, cells, quotes and characters at every byte.
TEST(CsvReaders, TheQuickReaderGivesWhatTheGeneralOneGives)
{
    for (const Input &input : trickyInputs()) {
        SCOPED_TRACE(input.what);
        const std::optional<QStringList> quick = quickOutcome(input.bytes);
        // Checks both ways: a file marked as own has to be taken, and one not marked has to be
        // declined as a whole, even where the general reader could read it.
        EXPECT_EQ(quick.has_value(), input.own);
        if (quick) {
            // Wrapped as an Outcome, the rows can't equal an error message, so this also fails if
            // the general reader throws on a file the quick one took.
            EXPECT_EQ(Outcome(*quick), generalOutcome(input.bytes));
        }
        // Stops one byte short of the full size, which was compared above. Size 0 gives the empty
        // prefix.
        for (qsizetype size = 0; size < input.bytes.size(); ++size) {
            const QByteArray prefix = input.bytes.first(size);
            // The own flag speaks of the whole input and not of its prefixes, so a declined prefix
            // is passed over and only rows actually given are compared.
            if (const auto cut = quickOutcome(prefix)) {
                // An ASSERT leaves the whole test at the first prefix that differs, rather than
                // reporting the same fault again for each longer one.
                ASSERT_EQ(Outcome(*cut), generalOutcome(prefix)) << prefix.toStdString();
            }
        }
    }
}

// Read a piece at a time, as a file is, the quick reader gives what it gives of the whole: pieces
// of one byte and more cut rows, cells, line ends and characters anywhere, and the rows read in
// batches of their own (of a row or a few) are joined as one list, teams and seeds in their
// places.
TEST(CsvReaders, TheQuickReaderGivesTheSameInPieces)
{
    for (const Input &input : trickyInputs()) {
        SCOPED_TRACE(input.what);
        // A view without the mark, so the pieces are cut from the same bytes that the whole read
        // gets. It points into the input and copies nothing.
        const QByteArrayView bytes = QByteArrayView(input.bytes).startsWith(kBom)
                                         ? QByteArrayView(input.bytes).sliced(kBom.size())
                                         : QByteArrayView(input.bytes);
        const std::optional<Participants> whole = readOwnCsv(bytes);
        // Pieces of one byte split each multi-byte character and each CR LF. Pieces of 64 hold the
        // shorter inputs whole, so the single-call path is covered too.
        for (const qsizetype piece : {1, 2, 3, 5, 8, 13, 64}) {
            for (const qsizetype batch : {qsizetype(0), qsizetype(1), qsizetype(20)}) {
                // The reader carries its state from one take to the next, so each pair of sizes
                // needs a fresh one. It is told the total number of bytes beforehand.
                OwnCsvReader reader(bytes.size(), batch);
                bool taken = true;
                // Ends as soon as a piece is refused. The last piece may be shorter: 10 bytes in
                // pieces of 3 go in as 3, 3, 3 and 1.
                for (qsizetype at = 0; at < bytes.size() && taken; at += piece)
                    taken = reader.take(bytes.sliced(at, std::min(piece, bytes.size() - at)));
                // finish is called only if no piece was refused. With an empty input the loop
                // above never runs, so there the refusal has to come from finish itself.
                const std::optional<Participants> pieces =
                    taken ? reader.finish() : std::optional<Participants>();
                ASSERT_EQ(pieces.has_value(), whole.has_value()) << piece << " " << batch;
                if (whole) {
                    EXPECT_EQ(rowsOf(*pieces), rowsOf(*whole)) << piece << " " << batch;
                    // Compares the lists themselves, besides the text rows above, which serve to
                    // show the difference when there is one.
                    EXPECT_TRUE(*pieces == *whole) << piece << " " << batch;
                }
            }
        }
    }
}

// What the writer makes of a list the quick reader takes back as it was: every character that
// code page 866 holds, in names and teams, with and without the optional columns.
TEST(CsvReaders, TheQuickReaderTakesBackWhatTheWriterWrites)
{
    // The bytes 0x20 to 0xFF without 0x7F, 223 in all, leaving out the control characters. They
    // are used as stored bytes, not as UTF-8.
    QByteArray all;
    // The counter is an int, because a byte could never reach 0x100 and the loop would not end.
    for (int b = 0x20; b < 0x100; ++b) {
        if (b != 0x7F)
            all.append(char(b));
    }
    Participants ps;
    // Steps of 7 run from 0 to 217, which makes 32 rounds of two participants each, one with a
    // team and a seed and one without a number, team or seed.
    for (qsizetype at = 0; at < all.size(); at += 7) {
        ps.append(all.mid(at, kFioWidth), int(at));
        // Takes the teams from the end backwards, 7 bytes at a time. In the last round the
        // position is 223 - 217 - 7 = -1, and mid then gives the 6 bytes left at the start, so the
        // teams together hold each byte once.
        ps.appendTeam(all.mid(all.size() - at - 7, 7));
        // The first round gives 0, which counts as no seed. Later ones wrap at 100, so 105 gives
        // 5.
        ps.appendSeed(int(at % 100));
        ps.append(" " + all.mid(at, 5) + "\"", std::nullopt); // a blank first, a quote last
    }
    // A participant with nothing but a seed. Whether its row is blank depends on the seed column,
    // which the loop below has to allow for.
    ps.append("", std::nullopt);
    ps.appendSeed(kLargestSeed);
    using Teams = ListFile::Teams;
    using Seeds = ListFile::Seeds;
    for (const Teams teams : {Teams::Without, Teams::With}) {
        for (const Seeds seeds : {Seeds::Without, Seeds::With}) {
            SCOPED_TRACE(int(teams) * 2 + int(seeds));
            Participants expected;
            // Builds what should come back for this choice of columns. The last participant is
            // dropped without seeds, where its row is only separators, and kept with them, where
            // the row ends in its seed. Teams need no such check, since that participant has none.
            for (qsizetype i = 0; i < ps.size(); ++i) {
                // A row of nothing but its separators is a blank row.
                if (ps.storedName(i).isEmpty() && !ps.place(i) &&
                    (seeds == Seeds::Without || !ps.seed(i)))
                    continue;
                expected.append(ps.storedName(i), ps.place(i));
                if (teams == Teams::With)
                    expected.appendTeam(ps.storedTeam(i));
                if (seeds == Seeds::With)
                    expected.appendSeed(ps.seed(i));
            }
            const QByteArray file = ListFile::csvBytes(ps, teams, seeds);
            // csvBytes puts the mark first, and the quick reader expects the bytes after it.
            const std::optional<Participants> quick = readOwnCsv(file.sliced(kBom.size()));
            // An ASSERT, because the lines below dereference the result.
            ASSERT_TRUE(quick.has_value());
            EXPECT_EQ(rowsOf(*quick), rowsOf(expected));
            EXPECT_TRUE(*quick == expected);
        }
    }
}

namespace {

struct TitledCase {
    // Becomes part of the test's name, so it has to be unique and made of letters and digits,
    // without blanks.
    const char *name;
    QByteArray bytes;
    QStringList expected; // "name|number|team|seed"
};

// Has no state of its own and only carries the parameter to the test.
class TitledCsv : public ::testing::TestWithParam<TitledCase> {};

} // namespace

TEST_P(TitledCsv, FindsTheColumnsByTheirTitles)
{
    // Goes through parseCsv with the bytes as they are, so the encoding, the separator and the
    // mark are left for it to find out, unlike in the tests of the single readers above.
    EXPECT_EQ(rowsOf(ListFile::parseCsv(GetParam().bytes)), GetParam().expected);
}

// Numbers are given in order where no title for them is found, so the row of "Ёлкин" gets 1. A row
// that fills just an unknown column, as ";;Москва" does, adds nobody. A seed of 0 reads as none
// and is no error.
INSTANTIATE_TEST_SUITE_P(
    Files, TitledCsv,
    ::testing::Values(
        TitledCase{"AnExtraColumnIsLeftOut",
                   utf8("№;ФИО;Город;Команда\n1;Иванов;Москва;Динамо\n2;Петров;Тула\n"),
                   {"Иванов|1|Динамо", "Петров|2"}},
        TitledCase{"ColumnsInAnyOrder",
                   utf8("Посев;Команда;ФИО;№\n3;Динамо;Иванов;1\n;;Петров;2\n"),
                   {"Иванов|1|Динамо|3", "Петров|2"}},
        TitledCase{"WithoutNumbersTheyAreGivenInOrder",
                   utf8("Город;ФИО\nМосква;Иванов\n;Петров\nТула\n"),
                   {"Иванов|1", "Петров|2"}},
        TitledCase{"AnotherProgramsExportByTabs",
                   utf8("id\tФамилия Имя Отчество\tДата рождения\tTEAM\tSeed\n"
                        "17\tИванов\t01.02.2003\tЦСКА\t4\n"),
                   {"Иванов|1|ЦСКА|4"}}, // "id" is no title of ours: numbered in order
        TitledCase{"CommasAndQuotes",
                   utf8("\"ФИО\",\"Город\",\"№\"\n\"Ли, Цзин\",\"Москва, центр\",7\n"),
                   {"Ли, Цзин|7"}},
        TitledCase{"TitlesIn1251", cp1251("Город;Фио;Посев\nОрёл;Ёлкин;2\n"), {"Ёлкин|1||2"}},
        TitledCase{"SeedZeroOrBlankIsNone",
                   utf8("№;ФИО;Посев\n1;a;0\n2;b;\n3;c;12\n"),
                   {"a|1", "b|2", "c|3||12"}},
        TitledCase{
            "TheFirstOfTwoAlikeIsTheOne", utf8("№;ФИО;ФИО\n1;Иванов;Петров\n"), {"Иванов|1"}},
        TitledCase{"ARowOfOtherColumnsAloneIsNoParticipant",
                   utf8("№;ФИО;Город\n1;Иванов\n;;Москва\n2;Петров\n"),
                   {"Иванов|1", "Петров|2"}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(TitledCsvErrors, SayWhichParticipantAndWhy)
{
    struct Case {
        QByteArray bytes;
        QString message;
    };
    // The participant in a message is counted from 1 and the title row is left out, so a bad
    // number in the third line is reported for participant 2. Seeds of 100 and -1 lie just outside
    // what is accepted.
    const Case cases[] = {
        {utf8("№;ФИО\n1;Иванов\nабв;Петров\n"), "участник 2: номер «абв» — не число"},
        {utf8("№;ФИО;Посев\n1;Иванов;100\n"), "участник 1: посев «100» — не число от 1 до 99"},
        {utf8("№;ФИО;Посев\n1;Иванов;-1\n"), "участник 1: посев «-1» — не число от 1 до 99"},
        {utf8("ФИО;Посев\nИванов;первый\n"), "участник 1: посев «первый» — не число от 1 до 99"},
        {utf8("№;ФИО\n1;Иванов\n2;Петров;Динамо\n"),
         "участник 2: в строке больше ячеек, чем заголовков"},
        {utf8("Город;ФИО\nМосква;Ёлкин 😀\n"),
         "участник 1: Символ за пределами кодовой страницы 866 нельзя сохранить в таблице"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toStdString());
        try {
            // Has to throw. If it returns, the next line records a failure and the loop goes on
            // with the other cases.
            ListFile::parseCsv(c.bytes);
            ADD_FAILURE() << "taken";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(CsvSeeds, AreWrittenUnderTheirTitleAndReadBack)
{
    // appendTeam and appendSeed belong to the participant appended last, so they must follow its
    // append. Petrov gets neither, which leaves empty cells, and Sidorov has no number.
    Participants ps;
    ps.append("Ivanov", 1);
    ps.appendTeam("Dinamo");
    ps.appendSeed(2);
    ps.append("Petrov", 2);
    ps.append("Sidorov", std::nullopt);
    ps.appendSeed(99);
    EXPECT_EQ(ListFile::csvBytes(ps, ListFile::Teams::With, ListFile::Seeds::With),
              kBom + utf8("№;ФИО;Команда;Посев\r\n1;Ivanov;Dinamo;2\r\n2;Petrov;;\r\n"
                          ";Sidorov;;99\r\n"));
    EXPECT_EQ(ListFile::csvBytes(ps, ListFile::Teams::Without, ListFile::Seeds::With),
              kBom + utf8("№;ФИО;Посев\r\n1;Ivanov;2\r\n2;Petrov;\r\n;Sidorov;99\r\n"));
    // Without the column the seeds stay out of the file.
    EXPECT_EQ(ListFile::csvBytes(ps, ListFile::Teams::With),
              kBom + utf8("№;ФИО;Команда\r\n1;Ivanov;Dinamo\r\n2;Petrov;\r\n;Sidorov;\r\n"));
    // Also shows that a missing number stays missing when the file has a column for numbers:
    // Sidorov is not given 3 on the way back.
    EXPECT_TRUE(ListFile::parseCsv(
                    ListFile::csvBytes(ps, ListFile::Teams::With, ListFile::Seeds::With)) == ps);
}

TEST(ParticipantSeeds, AreKeptOnlyAsFarAsTheLastOneWithASeed)
{
    Participants ps;
    ps.append("a", 1);
    // Neither no value nor 0 makes the list count as having seeds.
    ps.appendSeed(std::nullopt);
    ps.append("b", 2);
    ps.appendSeed(0); // none
    EXPECT_FALSE(ps.hasSeeds());
    EXPECT_EQ(ps.seed(1), std::nullopt);
    ps.append("c", 3);
    // The first real seed comes at the third participant, so the two before it must still read as
    // none and not shift the 5 to another row.
    ps.appendSeed(5);
    // Gets no appendSeed at all. Asking for its seed, past the last one kept, must give none.
    ps.append("d", 4);
    EXPECT_TRUE(ps.hasSeeds());
    EXPECT_EQ(ps.seed(0), std::nullopt);
    EXPECT_EQ(ps.seed(2), 5);
    EXPECT_EQ(ps.seed(3), std::nullopt);
    EXPECT_EQ(ps.at(2), (Participant{"c", 3, QString(), 5}));
}

TEST(TableSeeds, AreReadFromTheSeedFieldWhereTheFileHasIt)
{
    QTemporaryDir dir;
    // Adds the seed as the last field of a fixed-width record, padded on the left: "3" becomes "
    // 3" and "" two blanks. The width has to match the field's declared length, so the case with
    // "150" passes 3.
    auto record = [](const char *fio, const char *place, const char *seed, int seedWidth = 2) {
        return dbftest::Table::record(QString::fromUtf8(fio), place) +
               QByteArray(seed).rightJustified(seedWidth, ' ');
    };
    struct Case {
        const char *name;
        dbftest::Field seed;
        std::vector<QByteArray> records;
        std::variant<QStringList, QString> expected;
    };
    // In a numeric field, blanks, 0 and text such as "ab" all read as no seed, while in CSV text
    // there is an error. Numbers outside the range are errors in both. The field's name matches in
    // any letter case, but a field of type C is passed over even when it holds a number.
    const Case cases[] = {
        {"N2 with blanks, 0 and text",
         {"SEED", 'N', 2, 0},
         {record("Ivanov", "1", "3"), record("Petrov", "2", ""), record("Sidorov", "3", "0"),
          record("Li", "4", "ab"), record("Orlov", "5", "99")},
         QStringList{"Ivanov|1||3", "Petrov|2", "Sidorov|3", "Li|4", "Orlov|5||99"}},
        {"in another letter case",
         {"seed", 'N', 2, 0},
         {record("Ivanov", "1", "7")},
         QStringList{"Ivanov|1||7"}},
        {"a seed past the largest",
         {"SEED", 'N', 3, 0},
         {record("Ivanov", "1", "150", 3)},
         QString("участник 1: посев «150» — не число от 1 до 99")},
        {"a negative seed",
         {"SEED", 'N', 2, 0},
         {record("Ivanov", "1", "-2")},
         QString("участник 1: посев «-2» — не число от 1 до 99")},
        {"a seed field of text is another program's",
         {"SEED", 'C', 2, 0},
         {record("Ivanov", "1", "3")},
         QStringList{"Ivanov|1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dbftest::Table t;
        // Put after the table's own fields, in the same order as the record helper appends the
        // seed's bytes.
        t.fields.push_back(c.seed);
        t.records = c.records;
        // The cases share one path, so each writes its table just before reading it. The directory
        // is removed when the test ends.
        const QString path = dir.filePath("seeds.dbf");
        testsupport::writeAll(path, t.bytes());
        std::variant<QStringList, QString> got;
        try {
            got = rowsOf(ListFile::readTable(path));
        } catch (const Error &e) {
            got = e.message();
        }
        // The variants are equal only if both hold rows or both hold a message, so an unexpected
        // error fails here with its text.
        EXPECT_EQ(got, c.expected);
    }
}
