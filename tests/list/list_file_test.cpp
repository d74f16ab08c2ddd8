// Saving and loading lists: the dialogs, round trips, loads that fail and change nothing, saves
// that fail and say so, CSV written by us and by LibreOffice Calc.
#include "command_fixture.h"
#include "list/file/list_file.h"

#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QUrl>
#include <unistd.h>
#include <variant>

using namespace lotdraw;
using namespace lotdraw::list;
using commandtest::CommandTest;
using dbf::TableState;
using testsupport::dataPath;
using testsupport::readAll;
using testsupport::writeAll;

using testsupport::cp1251;

namespace {

using Rows = std::vector<std::pair<QString, QByteArray>>;

// The first line of the message for a load that failed. Where a reason follows, the tests look for
// this text with a line break after it; a load into a closed list shows this text alone. The
// refusal to load a table the store holds open is worded differently and does not contain it.
const QString kLoadFailed = QStringLiteral("Ошибка загрузки из файла...");

// Names picked for what they do to a CSV cell: inner quotes, the separator, leading blanks, a
// comma, and no name at all. The seventh row has only its number and must still come back as a
// participant, so a full round trip gives eight rows and the next number is 9.
const Rows kEight = {{"Иванов Иван Иванович", "1"},
                     {"Петрова Анна", "2"},
                     {"Сидоренко \"Младший\"", "3"},
                     {"Ёлкин-Палкин; Фёдор", "4"},
                     {"   Отступов", "5"},
                     {"Ли, Цзин", "6"},
                     {"", "7"},
                     {"Мамедова Гюльнара Рашид кызы", "8"}};

// Puts rows into the same "name|number" form that listFileRows gives, so an expected list can be
// compared with the file directly. A row without a number ends in the bar: "Без номера|".
QStringList rowsText(const Rows &rows)
{
    QStringList out;
    for (const auto &[name, number] : rows)
        out << name + '|' + number;
    return out;
}

// What a CSV file holds, read as loading reads it: "name|number" per participant.
QStringList rowsOfCsv(const QString &path)
{
    const Participants ps = ListFile::readCsv(path);
    QStringList out;
    // The number is optional. A participant without one gives "name|", which stays distinct from a
    // stored zero, "name|0".
    for (qsizetype i = 0; i < ps.size(); ++i)
        out << ps.name(i) + '|' + (ps.place(i) ? QString::number(*ps.place(i)) : QString());
    return out;
}

// Runs the save and load commands with their dialogs answered beforehand. A load or save that
// fails is reported in ui.messages, and click still returns true; an error that escapes the
// command instead turns up in errors and makes click return false. Tests of failures therefore
// read ui.messages after calling the same helpers as tests of success.
class ListFileTest : public CommandTest {
protected:
    // Everything a failed load must leave exactly as it was.
    struct Before {
        // The raw bytes, so even a rewrite of the file that reads as the same list counts as a
        // change.
        QByteArray file;
        // Taken from the open table, not from the file: a failed load could spoil either one and
        // leave the other as it was.
        QStringList rows;
        TableState state;
        int current;
    };
    Before before() const
    {
        // The values are matched to the fields of Before by position. A field added to the struct
        // needs its value at the same place here, and a check in expectUnchanged.
        return {readAll(listPath()), names(store.AT2), store.AT2.state(), store.AT2.currentRow()};
    }
    // Uses EXPECT throughout, so one run reports each of the four parts that differ. It asks the
    // open table for its rows, state and current row, so it is meant for a list that is still
    // open.
    void expectUnchanged(const Before &b) const
    {
        EXPECT_EQ(readAll(listPath()), b.file);
        EXPECT_EQ(names(store.AT2), b.rows);
        EXPECT_EQ(store.AT2.state(), b.state);
        EXPECT_EQ(store.AT2.currentRow(), b.current);
    }
    // The default filter serves CSV paths too, because an extension in the path decides the
    // format: "список.csv" is read as CSV under kTableFilter. The ASSERT leaves only this helper
    // when it fails; the calling test goes on.
    void load(const QString &path, const QString &filter = kTableFilter)
    {
        answer(path, filter);
        ASSERT_TRUE(click([&] { loadList(store, ui); }));
    }
    // As in load, the extension outranks the filter. The filter matters for a path without an
    // extension, which is how the test of the CSV format uses it.
    void save(const QString &path, const QString &filter = kTableFilter)
    {
        answer(path, filter);
        ASSERT_TRUE(click([&] { saveList(store, ui); }));
    }
};

} // namespace

TEST_F(ListFileTest, BothDialogsAskForADbfFileNamedSaveAndOfferCsv)
{
    open();
    // No answer is prepared, so both dialogs end as cancelled, but each request is still recorded
    // in ui.requests in the order of the calls: the save first, then the load.
    saveList(store, ui);
    loadList(store, ui);
    // An ASSERT, because the lines below index both requests and would read past the end if one
    // were missing.
    ASSERT_EQ(ui.requests.size(), 2u);
    const auto &s = ui.requests[0];
    const auto &l = ui.requests[1];
    EXPECT_TRUE(s.save);
    EXPECT_FALSE(l.save);
    EXPECT_EQ(s.title, "Выберите файл для сохранения...");
    EXPECT_EQ(l.title, "Выберите файл для загрузки...");
    for (const auto *r : {&s, &l}) {
        EXPECT_EQ(r->fileName, "save.dbf");
        EXPECT_EQ(r->filters, (QStringList{"*.dbf", "CSV (*.csv)"}));
        EXPECT_EQ(r->defaultSuffix, "dbf");
    }
    // Cancelled both times: nothing was written or shown.
    EXPECT_TRUE(ui.messages.isEmpty());
    // The store's own tables lie in another folder, so an empty listing here means that neither
    // command created anything.
    EXPECT_EQ(QDir(currentDir.path()).entryList(QDir::Files), QStringList());
}

TEST_F(ListFileTest, SaveThenLoadGivesTheSameList)
{
    for (const QString &fileName : {QStringLiteral("save.dbf"), QStringLiteral("список.csv")}) {
        SCOPED_TRACE(fileName.toStdString());
        writeList(kEight);
        open();
        const QString path = currentDir.filePath(fileName);
        // Junk under the target name shows that a save replaces an existing file as a whole; any
        // of the old text left over would make the load below fail or differ.
        writeAll(path, "an older file of that name");
        save(path);
        // The list is emptied and given one stranger before loading. If loading added to the list
        // instead of replacing it, "Посторонний" would show up in the comparison below.
        clearList(store);
        store.AT2.append();
        store.AT2.setFieldText("FIO", "Посторонний");
        store.AT2.post();
        load(path);
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
        EXPECT_EQ(listFileRows(), rowsText(kEight)); // leading blanks are part of a name
        EXPECT_EQ(store.AT2.recNo(), 1);
        // Eight participants were loaded, so the row begun here shows 8 + 1 = 9. It is cancelled
        // again, as it only serves to show the number.
        store.AT2.append();
        EXPECT_EQ(numbers(store.AT2).last(), "9");
        store.AT2.cancel();
        // Both tables are closed so that the next pass can write a fresh list file and open it
        // again.
        store.AT1.close();
        store.AT2.close();
    }
}

// Teams go where the list can hold them: a file with teams saved from a list with them gives
// them back; a file without them loads with empty teams; a list without the field takes the names.
TEST_F(ListFileTest, TeamsGoThroughSavesAndLoadsWhereTheListHoldsThem)
{
    struct Case {
        const char *name;
        bool savedWithTeams; // the list the file is saved from
        const char *file;
        bool loadedWithTeams; // the list it is loaded into
        QStringList expected; // of the list file after the load: "name|number[|team]"
    };
    // The second participant has no team and the third needs quoting in both the name and the
    // team, so the CSV cases cover an empty last cell as well as doubled quotes.
    const std::vector<std::pair<QString, QString>> teams = {
        {"Иванов", "Динамо"}, {"Петров", ""}, {"Ли; Цзин", "Спартак; \"М\""}};
    // The three results a load can have. With a TEAM field each row has a second bar even when the
    // team is empty, "Петров|2|"; without the field there is just one, "Петров|2".
    const QStringList withTeams = {"Иванов|1|Динамо", "Петров|2|", "Ли; Цзин|3|Спартак; \"М\""};
    const QStringList emptyTeams = {"Иванов|1|", "Петров|2|", "Ли; Цзин|3|"};
    const QStringList namesOnly = {"Иванов|1", "Петров|2", "Ли; Цзин|3"};
    const std::vector<Case> cases = {
        {"table with teams", true, "teams.dbf", true, withTeams},
        {"CSV with teams", true, "teams.csv", true, withTeams},
        {"table without teams", false, "plain.dbf", true, emptyTeams},
        {"two-column CSV", false, "plain.csv", true, emptyTeams},
        {"table with teams into a list without", true, "teams.dbf", false, namesOnly},
        {"CSV with teams into a list without", true, "teams.csv", false, namesOnly},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Inside this loop the local list hides the fixture's names() helper, so the rows of the
        // table cannot be asked for by that name here.
        QStringList names;
        for (const auto &[name, team] : teams)
            names << name;
        writeAll(listPath(),
                 c.savedWithTeams ? dbftest::teamListFile(teams) : dbftest::listFile(names));
        open();
        const QString path = currentDir.filePath(c.file);
        save(path);
        // The list is closed before its file is replaced. The second list may have another
        // structure than the first, and the store learns of it only by opening the file again.
        store.AT1.close();
        store.AT2.close();
        // The list loaded into starts with a participant and, where it has the field, a team of
        // its own. Neither may survive the load, so an old team cannot pass for a loaded one.
        writeAll(listPath(), c.loadedWithTeams ? dbftest::teamListFile({{"Прежний", "Старая"}})
                                               : dbftest::listFile({"Прежний"}));
        open();
        ui.messages.clear();
        load(path);
        // Teams that the list has no room for are told of; the names are loaded.
        const QStringList told =
            c.savedWithTeams && !c.loadedWithTeams
                ? QStringList{"Команды из файла " + path +
                              " не загружены: в таблице name.dbf нет поля TEAM. Участники "
                              "загружены без команд."}
                : QStringList{};
        EXPECT_EQ(ui.messages, told);
        EXPECT_EQ(fileRowsWithTeams(listPath()), c.expected);
        // The saved file follows the list it came from: a list with TEAM gives a third CSV column
        // or a TEAM field in the table, even though one of the teams is empty. Splitting at the
        // line feed leaves the carriage return on the header, which is why the expected text ends
        // with it.
        if (QFileInfo(path).suffix() == "csv") {
            const QString head = c.savedWithTeams ? "№;ФИО;Команда\r" : "№;ФИО\r";
            EXPECT_EQ(readAll(path).split('\n').first(), "\xEF\xBB\xBF" + head.toUtf8());
        } else {
            EXPECT_EQ(dbf::TableSnapshot::read(path).fieldIndex("TEAM") >= 0, c.savedWithTeams);
        }
        store.AT1.close();
        store.AT2.close();
    }
}

// Seeds go with the names through a table and a CSV into a list that holds them; a list without
// the field takes the names and says that the seeds were left.
TEST_F(ListFileTest, SeedsGoThroughSavesAndLoadsWhereTheListHoldsThem)
{
    const std::vector<dbftest::SeededRow> seeded = {
        {"Иванов", "Динамо", 1}, {"Петров", "", 0}, {"Ли", "Спартак", 12}};
    for (const char *file : {"seeds.dbf", "seeds.csv"}) {
        for (const bool intoSeeded : {true, false}) {
            SCOPED_TRACE(std::string(file) +
                         (intoSeeded ? " into a seeded list" : " into one without"));
            writeAll(listPath(), dbftest::seedListFile(seeded));
            open();
            const QString path = currentDir.filePath(file);
            save(path);
            if (QFileInfo(path).suffix() == "csv") {
                EXPECT_EQ(readAll(path).split('\n').first(), "\xEF\xBB\xBF№;ФИО;Команда;Посев\r");
            }
            store.AT1.close();
            store.AT2.close();
            writeAll(listPath(), intoSeeded ? dbftest::seedListFile({{"Прежний", "", 5}})
                                            : dbftest::teamListFile({{"Прежний", ""}}));
            open();
            ui.messages.clear();
            load(path);
            if (intoSeeded) {
                EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
                EXPECT_EQ(fileSeeds(listPath()), (QStringList{"Иванов:1", "Петров:", "Ли:12"}));
            } else {
                EXPECT_EQ(ui.messages,
                          QStringList{"Посев из файла " + path +
                                      " не загружен: в таблице name.dbf нет поля SEED. "
                                      "Участники загружены без посева."});
                EXPECT_EQ(fileRowsWithTeams(listPath()),
                          (QStringList{"Иванов|1|Динамо", "Петров|2|", "Ли|3|Спартак"}));
            }
            store.AT1.close();
            store.AT2.close();
        }
    }
}

TEST_F(ListFileTest, SavingWritesTheRowBeingEditedFirstAndLeavesAnUntouchedNewRowAlone)
{
    writeList(Rows{{"Первый", "1"}, {"Второй", "2"}});
    open();
    store.AT2.go(2);
    store.AT2.edit();
    // The change is typed but not posted. Saving has to post it first, or the file would still
    // hold "Второй"; the state checked below is Browse for the same reason.
    store.AT2.setFieldText("FIO", "Второй исправленный");
    save(currentDir.filePath("edited.dbf"));
    EXPECT_EQ(fileRows(currentDir.filePath("edited.dbf")),
              (QStringList{"Первый|1", "Второй исправленный|2"}));
    EXPECT_EQ(store.AT2.state(), TableState::Browse);

    // Here the row has been begun but nothing typed. Posting it would add a nameless participant,
    // so the saved file must hold two participants, not three, while the row stays open.
    store.AT2.append();
    save(currentDir.filePath("begun.csv"));
    EXPECT_EQ(store.AT2.state(), TableState::Insert) << "the operator may still type into it";
    EXPECT_EQ(ListFile::readCsv(currentDir.filePath("begun.csv")).size(), 2u);
}

TEST_F(ListFileTest, CsvIsUtf8WithAByteOrderMarkAHeaderAndSemicolons)
{
    // One row for each rule of writing: a plain name stays bare; a separator, a quote or leading
    // blanks put the cell in quotes, with inner quotes doubled; a missing number becomes an empty
    // cell, not a zero.
    writeList(Rows{{"Иванов", "1"},
                   {"Петрова; Анна", "2"},
                   {"Сидоренко \"Младший\"", "3"},
                   {"  Отступов", "4"},
                   {"Без номера", ""}});
    open();
    save(currentDir.filePath("list.csv"));
    EXPECT_EQ(readAll(currentDir.filePath("list.csv")),
              QByteArray("\xEF\xBB\xBF") + QStringLiteral("№;ФИО\r\n"
                                                          "1;Иванов\r\n"
                                                          "2;\"Петрова; Анна\"\r\n"
                                                          "3;\"Сидоренко \"\"Младший\"\"\"\r\n"
                                                          "4;\"  Отступов\"\r\n"
                                                          ";Без номера\r\n")
                                               .toUtf8());
    // A name without an extension goes by the type chosen in the dialog, under the name given.
    save(currentDir.filePath("no-extension"), kCsvFilter);
    EXPECT_TRUE(readAll(currentDir.filePath("no-extension")).startsWith("\xEF\xBB\xBF"));
    // The same sort of name under the default table filter comes out as a table, so with no
    // extension the filter alone makes the difference.
    save(currentDir.filePath("table-anyway"));
    EXPECT_EQ(fileRows(currentDir.filePath("table-anyway")).size(), 5);
}

// A save while a row is being begun or edited without a change: the new row is left out and
// the rows after it keep their places; the record being edited is written as its fields show
// it.
TEST_F(ListFileTest, CsvOfAListWithARowBeingBegunOrEditedHoldsTheRecordsInOrder)
{
    writeList(Rows{{"Иванов", "1"}, {"Петрова", "2"}, {"Сидоренко", ""}});
    open();
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") + QStringLiteral("№;ФИО\r\n"
                                                                            "1;Иванов\r\n"
                                                                            "2;Петрова\r\n"
                                                                            ";Сидоренко\r\n")
                                                                 .toUtf8();
    const QString path = currentDir.filePath("list.csv");
    for (const int row : {1, 2, 3}) {
        SCOPED_TRACE(row);
        store.AT2.go(row);
        store.AT2.insert(); // a new row before it, untouched
        save(path);
        EXPECT_EQ(readAll(path), expected);
        store.AT2.cancel();
        store.AT2.go(row);
        store.AT2.edit();
        save(path);
        EXPECT_EQ(readAll(path), expected);
        store.AT2.cancel();
    }
    // Without participants: the titles alone.
    clearList(store);
    save(path);
    EXPECT_EQ(readAll(path), QByteArray("\xEF\xBB\xBF") + QStringLiteral("№;ФИО\r\n").toUtf8());
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
}

// A list longer than a piece of the file is written as the list's own CSV writer writes it
// whole; one that cannot be read past its first pieces writes nothing.
TEST_F(ListFileTest, ALongListIsSavedAsCsvAsItWouldBeWrittenWhole)
{
    const int count = 40000; // two pieces of the file
    QStringList many;
    for (int i = 1; i <= count; ++i) {
        many << (i % 997 == 0 ? QStringLiteral("Семья; \"%1\"").arg(i)
                              : QStringLiteral("Участник %1").arg(i));
    }
    const QString path = currentDir.filePath("long.csv");
    writeList(many);
    open();
    writeAll(path, "the old file");
    ASSERT_TRUE(QFile::resize(listPath(), 32 * 3 + 1 + 40 * 38000));
    save(path);
    EXPECT_EQ(ui.messages, QStringList{"Список не сохранён в файл " + path +
                                       ".\nНе удалось прочитать файл таблицы " + listPath() +
                                       ": файл короче, чем ожидалось"});
    EXPECT_EQ(readAll(path), "the old file");
    ui.messages.clear();
    store.AT2.close();

    writeList(many);
    open();
    ASSERT_LT(store.AT2.fieldIndex("TEAM"), 0);
    Participants expected;
    const dbf::Cp866 &cp = dbf::Cp866::instance();
    for (int i = 0; i < count; ++i) {
        const QString place = store.AT2.rowText(i, store.AT2.fieldIndex("PLACE"));
        expected.append(cp.encode(many[i]),
                        place.isEmpty() ? std::nullopt : std::optional<int>(place.toInt()));
    }
    save(path);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    EXPECT_EQ(readAll(path), ListFile::csvBytes(expected));
}

TEST_F(ListFileTest, LoadKeepsTheNumbersOfTheFile)
{
    writeAll(currentDir.filePath("even.dbf"),
             commandtest::numberedListFile({{"Два", "2"}, {"Четыре", "4"}, {"Шесть", "6"}}));
    writeList(Rows{{"Старый", "1"}});
    open();
    load(currentDir.filePath("even.dbf"));
    EXPECT_EQ(numbers(store.AT2), (QStringList{"2", "4", "6"}));
    // The new number is the count plus one, 3 + 1 = 4, and not the highest plus one, which would
    // be 7. Loaded numbers are not consulted, so 4 may appear twice until something renumbers the
    // list.
    store.AT2.append();
    EXPECT_EQ(numbers(store.AT2).last(), "4");
    store.AT2.cancel();
    // The first deletion ends the loaded numbering: with "Четыре" gone, 2 and 6 become 1 and 2 in
    // list order.
    store.AT2.go(2);
    store.AT2.deleteRecord();
    EXPECT_EQ(listFileRows(), (QStringList{"Два|1", "Шесть|2"}));
}

// A table of another structure: fields found by name in any case and order, text decoded by the
// file's language byte, deleted records left out, PLACE optional.
TEST_F(ListFileTest, ATableOfAnotherStructureIsLoadedByFieldName)
{
    struct Case {
        const char *name;
        quint8 language;
        std::vector<dbftest::Field> fields;
        // Builds the bytes of one record, with each field at its full width and in the order of
        // fields. A plain function pointer is enough, as the lambdas below capture nothing.
        QByteArray (*record)(const QString &fio, int n);
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"1251, other order and case, extra field",
         0xC9,
         {{"place", 'N', 5, 0}, {"NOTE", 'C', 10, 0}, {"fio", 'C', 40, 0}},
         [](const QString &fio, int n) {
             // Fields are laid out in the file's own order, number first: 5 + 10 + 40 bytes. The
             // name is padded by the length of its encoded bytes, so a wrong count would shift the
             // following record.
             QStringEncoder enc("windows-1251");
             QByteArray f = enc.encode(fio);
             return QByteArray::number(n).rightJustified(5, ' ') + QByteArray("note      ") + f +
                    QByteArray(40 - f.size(), ' ');
         },
         {"Ёлкин №1|10", "Петров|20"}},
        {"866 by language 0x26, no PLACE",
         0x26,
         {{"FIO", 'C', 35, 0}},
         [](const QString &fio, int) {
             // This structure has no number field at all, and each participant is then loaded with
             // 0 rather than with a blank number or a position in the list.
             QStringEncoder enc("IBM866");
             QByteArray f = enc.encode(fio);
             return f + QByteArray(35 - f.size(), ' ');
         },
         {"Ёлкин №1|0", "Петров|0"}},
        {"866 by language 0, numbers with decimals and text",
         0x00,
         {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 6, 2}},
         [](const QString &fio, int n) {
             // The first record carries 3.75, which is cut to 3 and not rounded to 4. The other
             // carries letters in a numeric field, which count as 0 and do not stop the load.
             QStringEncoder enc("IBM866");
             QByteArray f = enc.encode(fio);
             return f + QByteArray(35 - f.size(), ' ') +
                    (n == 10 ? QByteArray("  3.75") : QByteArray("  abc "));
         },
         {"Ёлкин №1|3", "Петров|0"}},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dbftest::Table t;
        t.language = c.language;
        t.fields = c.fields;
        t.records = {c.record("Ёлкин №1", 10), c.record("Удалённый", 15), c.record("Петров", 20)};
        // The middle record is sound apart from its mark, so its absence from the expected rows
        // can only come from the mark.
        t.deleted = {false, true, false};
        writeAll(currentDir.filePath("other.dbf"), t.bytes());
        load(currentDir.filePath("other.dbf"));
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
        EXPECT_EQ(listFileRows(), c.expected);
    }
}

namespace {

// A file that loading must refuse, with a part of the message it must give. The name becomes part
// of the test's name, so it has to be unique and made of letters, digits or underscores. The
// extension of fileName decides whether the bytes are read as a table or as CSV.
struct BadFile {
    const char *name;
    QByteArray bytes; // empty: no file at all
    const char *fileName;
    const char *reason; // what the message says after kLoadFailed
};

// Makes a table of one raw record. With no fields given, the structure stays that of the helper's
// default, 35 bytes of name and 4 of number, so the record must then be 39 bytes long. Nothing is
// checked, which lets the cases store what the list itself would refuse.
dbftest::Table oneRecord(const QByteArray &fio, std::vector<dbftest::Field> fields = {})
{
    dbftest::Table t;
    if (!fields.empty())
        t.fields = std::move(fields);
    t.records = {fio};
    return t;
}

std::vector<BadFile> badFiles()
{
    QStringEncoder enc866("IBM866");
    QStringEncoder enc1251("windows-1251");
    const QByteArray good = dbftest::listFile({"Иванов", "Петров"});
    dbftest::Table tooLong =
        oneRecord(QByteArray(enc866.encode(QString(36, QChar(u'Ж')))) + QByteArray(4, ' ') + "   1",
                  {{"FIO", 'C', 40, 0}, {"PLACE", 'N', 4, 0}});
    dbftest::Table euro = oneRecord(QByteArray(enc1251.encode(QStringLiteral("Евро €"))) +
                                    QByteArray(29, ' ') + "   1");
    euro.language = 0xC9;
    dbftest::Table control = oneRecord(QByteArray("Tab\there") + QByteArray(27, ' ') + "   1");
    dbftest::Table noFio = oneRecord(QByteArray("Иванов").leftJustified(35, ' ') + "   1",
                                     {{"NAME", 'C', 35, 0}, {"PLACE", 'N', 4, 0}});
    dbftest::Table numericFio = oneRecord("  12   1", {{"FIO", 'N', 4, 0}, {"PLACE", 'N', 4, 0}});
    // A team field wider than the list's, with a team that fills it.
    dbftest::Table teamTooLong;
    teamTooLong.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 4, 0}, {"TEAM", 'C', 31, 0}};
    teamTooLong.records.push_back(dbftest::Table::record("Иванов", "1") + QByteArray(31, 'x'));
    return {
        {"MissingFile", {}, "save.dbf", "save.dbf не найден"},
        {"EmptyFile", QByteArray(), "empty.dbf",
         "Повреждённый файл таблицы: файл короче заголовка"},
        {"NotATable", "this is not a table at all, just some text", "text.dbf",
         "Не поддерживается версия файла 0x74"},
        {"TruncatedRecords", good.left(good.size() - 20), "cut.dbf",
         "Повреждённый файл таблицы: записей (2) больше, чем помещается в файле"},
        {"NameTooLong", tooLong.bytes(), "long.dbf",
         "участник 1: имя «ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ» длиннее 35 символов"},
        {"CharacterOutside866", euro.bytes(), "euro.dbf",
         "участник 1: Символ «€» (U+20AC) нельзя сохранить в таблице: его нет в кодовой странице "
         "866"},
        {"ControlCharacter", control.bytes(), "tab.dbf",
         "Управляющий символ U+0009 нельзя сохранить в таблице"},
        {"NoFioField", noFio.bytes(), "nofio.dbf", "nofio.dbf нет поля FIO"},
        {"FioNotCharacter", numericFio.bytes(), "numeric.dbf", "numeric.dbf не символьное"},
        {"CsvNameTooLong", "1;" + QString(36, QChar(u'Ж')).toUtf8() + "\n", "long.csv",
         "long.csv: участник 1: имя «ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ» длиннее 35 символов"},
        {"CsvOutside866", QStringLiteral("1;Танака 田中\n").toUtf8(), "kanji.csv",
         "kanji.csv: участник 1: Символ «田» (U+7530) нельзя сохранить в таблице"},
        {"CsvFourColumns", "1;Иванов;Динамо;лишнее\n", "four.csv",
         "four.csv: строки файла не похожи на список"},
        {"CsvTeamTooLong", "1;Иванов;" + QString(31, QChar(u'Ж')).toUtf8() + "\n", "team.csv",
         "team.csv: участник 1: команда «ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ» длиннее 30 символов"},
        {"TeamTooLong", teamTooLong.bytes(), "team.dbf",
         "участник 1: команда «xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx» длиннее 30 символов"},
        {"CsvQuoteLeftOpen", "1;\"Иванов\n2;Петров\n", "open.csv",
         "open.csv: кавычка в конце файла не закрыта"},
        {"CsvBadUtf8AfterBom",
         "\xEF\xBB\xBF"
         "1;\xC0\xC1\n",
         "bom.csv", "bom.csv: файл помечен как UTF-8, но содержит неверные байты"},
        {"CsvNullCharacter", QByteArray("1;Иван") + QByteArray(1, '\0') + "ов\n", "nul.csv",
         "nul.csv: участник 1: Управляющий символ U+0000 нельзя сохранить в таблице"},
        // A lone row that names no column is a participant, here of no list's shape; it was
        // taken for titles, and the list emptied without a word.
        {"CsvALoneRowOfNameAndTeam", QStringLiteral("Иванов;Динамо\n").toUtf8(), "one.csv",
         "one.csv: строки файла не похожи на список"},
        {"CsvALoneRowInLatinLetters", "Smith;Dynamo\r\n", "one.csv",
         "one.csv: строки файла не похожи на список"},
    };
}

class FailingLoad : public ListFileTest, public ::testing::WithParamInterface<BadFile> {};

} // namespace

TEST_P(FailingLoad, ShowsTheMessageAndChangesNothing)
{
    const BadFile &f = GetParam();
    const QString path = currentDir.filePath(f.fileName);
    // MissingFile and EmptyFile both carry no bytes, so the case's name tells them apart: the
    // first is never written, the second is written with a length of zero, and they must give
    // different reasons.
    if (std::string(f.name) != "MissingFile")
        writeAll(path, f.bytes);
    writeList(kEight);
    open();
    // An edit in progress survives a failed load as well.
    store.AT2.go(3);
    store.AT2.edit();
    store.AT2.setFieldText("FIO", "Правка");
    // Taken after the typing, so the state compared later is that of an edit under way on the
    // third record, not of a list at rest.
    const Before b = before();
    load(path, QFileInfo(path).suffix() == "csv" ? kCsvFilter : kTableFilter);
    // The operator is told why, so the file can be put right.
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith(kLoadFailed + "\n")) << ui.messages[0].toStdString();
    EXPECT_TRUE(ui.messages[0].contains(QString::fromUtf8(f.reason)))
        << ui.messages[0].toStdString();
    // The failure is shown by the command itself; nothing may reach the handler of unexpected
    // errors besides.
    EXPECT_TRUE(errors.isEmpty());
    expectUnchanged(b);
    // The typed text is not yet in the file, so comparing the file's bytes could not show its
    // loss.
    EXPECT_EQ(store.AT2.fieldText("FIO"), "Правка");
}

INSTANTIATE_TEST_SUITE_P(Files, FailingLoad, ::testing::ValuesIn(badFiles()),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(ListFileTest, LoadingADirectoryOrIntoAClosedListFails)
{
    writeList(kEight);
    open();
    const Before b = before();
    load(currentDir.path());
    expectUnchanged(b);
    // The file loaded next is a good one, which leaves the closed list as the only cause of the
    // second failure.
    store.AT2.close();
    writeAll(currentDir.filePath("good.dbf"), dbftest::listFile({"Иванов"}));
    load(currentDir.filePath("good.dbf"));
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_TRUE(ui.messages[0].startsWith(kLoadFailed + "\n")) << "a directory is no list";
    EXPECT_EQ(ui.messages[1], kLoadFailed) << "a closed list: the message alone";
    // Compared by hand, since expectUnchanged would ask the table, which is closed by now, for its
    // rows and state.
    EXPECT_EQ(readAll(listPath()), b.file);
}

TEST_F(ListFileTest, ASuccessfulLoadDropsTheRowBeingEdited)
{
    writeAll(currentDir.filePath("good.dbf"), dbftest::listFile({"Новый"}));
    writeList(kEight);
    open();
    // The begun row has a typed name, so moving off it would write it. A load that did so would
    // leave "Недописанный" in the file; the expected list has only the loaded participant.
    store.AT2.append();
    store.AT2.setFieldText("FIO", "Недописанный");
    load(currentDir.filePath("good.dbf"));
    EXPECT_EQ(store.AT2.state(), TableState::Browse);
    EXPECT_EQ(listFileRows(), QStringList{"Новый|1"});
}

// Every prefix of a good list file, table or CSV, either loads or fails with the message and
// leaves the list as it was.
TEST_F(ListFileTest, EveryPrefixOfAGoodFileLoadsOrFailsCleanly)
{
    writeList(kEight);
    open();
    save(currentDir.filePath("whole.dbf"));
    save(currentDir.filePath("whole.csv"));
    for (const QString &name : {QStringLiteral("whole.dbf"), QStringLiteral("whole.csv")}) {
        const QByteArray whole = readAll(currentDir.filePath(name));
        const QString cut = currentDir.filePath("cut." + QFileInfo(name).suffix());
        // Runs from 0 up to and including the full length. The last pass loads the whole file, so
        // the row count checked after the loop is that of a complete load.
        for (qsizetype n = 0; n <= whole.size(); ++n) {
            writeAll(cut, whole.left(n));
            const QByteArray list = readAll(listPath());
            ui.messages.clear();
            load(cut);
            // Both outcomes are allowed, because a CSV cut at the end of a row is a shorter but
            // proper list. What is not allowed is a failure that has already touched the list's
            // file.
            if (!ui.messages.isEmpty()) {
                ASSERT_EQ(ui.messages.size(), 1) << n;
                ASSERT_TRUE(ui.messages[0].startsWith(kLoadFailed + "\n")) << n;
                ASSERT_EQ(readAll(listPath()), list) << n;
            }
            // A shorter prefix has replaced the list, so the eight participants are loaded again
            // and the next cut starts from the full list.
            if (ui.messages.isEmpty()) { // a good prefix: put the whole list back
                writeAll(cut, whole);
                load(cut);
            }
        }
        EXPECT_EQ(listFileRows().size(), 8);
    }
    EXPECT_TRUE(errors.isEmpty());
}

// ---- failing saves -------------------------------------------------------------------------

TEST_F(ListFileTest, ASaveIntoAReadOnlyFolderSaysSoAndLeavesTheOldFile)
{
    QTemporaryDir target;
    const QString path = target.filePath("save.dbf");
    writeAll(path, "the old file");
    // Without the write permission no file can be created or replaced in the folder, while its
    // contents can still be listed and read for the checks below.
    QFile::setPermissions(target.path(), QFile::ReadOwner | QFile::ExeOwner);
    // Permissions do not bind every user, root for one. A probe file shows whether they do here;
    // if it can be created the test proves nothing and is skipped, with the permission given back
    // first so the folder can be removed.
    const bool writable = QFile(target.filePath("probe")).open(QIODevice::WriteOnly);
    if (writable) {
        QFile::setPermissions(target.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        GTEST_SKIP() << "this user may write into read-only folders";
    }
    writeList(kEight);
    open();
    save(path);
    save(target.filePath("save.csv"));
    // Given back before the first ASSERT: a failure there leaves the test at once, and the
    // temporary folder could then not be cleaned up.
    QFile::setPermissions(target.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_TRUE(ui.messages[0].startsWith("Список не сохранён в файл " + path));
    EXPECT_TRUE(ui.messages[1].contains(target.filePath("save.csv")));
    EXPECT_EQ(readAll(path), "the old file");
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"save.dbf"});
}

// The disk fills up half way: the message names the file and the reason, the old file stays
// whole and nothing is left beside it.
TEST_F(ListFileTest, ASaveThatFailsHalfWayLeavesTheOldFileWhole)
{
    writeList(kEight);
    open();
    for (const QString &name : {QStringLiteral("save.dbf"), QStringLiteral("save.csv")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = currentDir.filePath(name);
        writeAll(path, "the old file");
        ui.messages.clear();
        {
            // The limit on writing ends with this block, so the test's own file work afterwards is
            // not held by it. It is large enough for the save to begin and too small for it to
            // finish.
            const testsupport::WriteBudget diskFull(100);
            save(path);
        }
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].startsWith("Список не сохранён в файл " + path + ".\n"));
        // The system's own reason, as a full disk gives it.
        EXPECT_TRUE(ui.messages[0].contains("No space left on device"))
            << ui.messages[0].toStdString();
        EXPECT_EQ(readAll(path), "the old file");
        EXPECT_EQ(QDir(currentDir.path()).entryList({"save*"}, QDir::Files | QDir::Hidden),
                  QStringList{name});
        // The next pass lists files by "save*", which would also match the one left from this
        // pass.
        QFile::remove(path);
    }
}

// The list's records cannot all be read, its file cut short by another program while it is
// open (records 1,639 to 2,000 gone) or its reads coming back short: a save of either kind is
// refused with the reason, and nothing is written, not even the rows that could be read.
TEST_F(ListFileTest, ASaveOfAListThatCannotBeReadWholeIsRefusedAndWritesNothing)
{
    QStringList many;
    for (int i = 1; i <= 2000; ++i)
        many << QStringLiteral("Участник %1").arg(i);
    struct Case {
        const char *name;
        bool cut; // else the reads come back short
        QString file;
        QString filter;
    };
    const Case cases[] = {
        {"cut, CSV", true, "save.csv", kCsvFilter},
        {"cut, table", true, "save.dbf", kTableFilter},
        {"short reads, CSV", false, "save.csv", kCsvFilter},
        {"short reads, table", false, "save.dbf", kTableFilter},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeList(many);
        open();
        const QString path = currentDir.filePath(c.file);
        writeAll(path, "the old file");
        const qint64 headerLength = 32 * 3 + 1;
        if (c.cut) {
            ASSERT_TRUE(QFile::resize(listPath(), headerLength + 40 * 1638 + 20));
        }
        {
            const testsupport::ReadBudget shortReads(c.cut ? -1 : 40000);
            save(path, c.filter);
        }
        EXPECT_EQ(ui.messages, QStringList{"Список не сохранён в файл " + path +
                                           ".\nНе удалось прочитать файл таблицы " + listPath() +
                                           ": файл короче, чем ожидалось"});
        EXPECT_EQ(readAll(path), "the old file");
        EXPECT_EQ(QDir(currentDir.path()).entryList({"*save*"}, QDir::Files | QDir::Hidden),
                  QStringList{c.file});
        ui.messages.clear();
        store.AT2.close();
        QFile::remove(path);
    }
}

// A save cut short by a crash leaves its temporary file beside the target: the next save to that
// file removes it before it writes, and nothing of other files or other namings.
TEST_F(ListFileTest, ASaveRemovesTheLeftoversOfEarlierSavesToItsFile)
{
    writeList(kEight);
    open();
    for (const QString &target : {QStringLiteral("out.dbf"), QStringLiteral("out.csv")}) {
        SCOPED_TRACE(target.toStdString());
        QTemporaryDir folder;
        const QStringList others = {".out.dbf.0123456789AB", ".out.dbf.0123456789a",
                                    "out.dbf.0123456789ab", ".out.txt.0123456789ab",
                                    ".out.csv.tmp"};
        const QString own = "." + target + ".0123456789ab";
        for (const QString &name : others + QStringList{own, ".out.dbf.abcdef012345"})
            writeAll(folder.filePath(name), "leftover");
        save(folder.filePath(target), target.endsWith(".csv") ? kCsvFilter : kTableFilter);
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
        QStringList kept = others + QStringList{target};
        if (target != "out.dbf")
            kept << ".out.dbf.abcdef012345"; // another file's
        kept.sort();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), kept);
    }
}

TEST_F(ListFileTest, SavingOverTheListItselfOrWithTheListClosedSaysSo)
{
    writeList(kEight);
    open();
    const QByteArray list = readAll(listPath());
    // The list is both source and target here. Its bytes are compared afterwards, because
    // replacing the file under the open table would harm the very data being saved.
    save(listPath());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith("Список не сохранён в файл " + listPath()));
    EXPECT_EQ(readAll(listPath()), list);
    // With the list closed there is nothing to save. The operator gets a message, and no empty
    // file may appear under the chosen name.
    store.AT2.close();
    save(currentDir.filePath("closed.dbf"));
    ASSERT_EQ(ui.messages.size(), 2);
    EXPECT_FALSE(QFile::exists(currentDir.filePath("closed.dbf")));
}

// A table of the list's own fields is copied record for record, another one goes through the
// names one by one: both read the same participants out of the same values.
TEST_F(ListFileTest, ATableOfTheListsOwnKindLoadsAsAnyOther)
{
    QStringEncoder enc("IBM866");
    // Pads by the length of the encoded bytes to the 35 of the field. The pad can be NUL, as some
    // writers use, and must be dropped from the name just as blanks are.
    auto name = [&](const QString &text, char pad) {
        QByteArray b = enc.encode(text);
        return b + QByteArray(35 - b.size(), pad);
    };
    // The number column covers alignment to either side, text, nothing, a sign and leading zeros.
    // They are read as 12, 12, 0, no number, -3 and 7; only the all-blank field gives no number,
    // while "abc" gives zero.
    const std::vector<std::pair<QByteArray, QByteArray>> records = {
        {name("Нулями добит", '\0'), "  12"}, {name("Слева", ' '), "12  "},
        {name("Не число", ' '), "abc "},      {name("Без номера", ' '), "    "},
        {name("  Отступ", ' '), "  -3"},      {name("Ёлкин №5", ' '), "0007"},
    };
    dbftest::Table own;
    dbftest::Table other;
    // The extra field between name and number is what makes this structure differ from the list's;
    // its three bytes are filled with "abc", which would show up in a name or number read from the
    // wrong place.
    other.fields = {{"FIO", 'C', 35, 0}, {"NOTE", 'C', 3, 0}, {"PLACE", 'N', 4, 0}};
    for (const auto &[fio, place] : records) {
        own.records.push_back(fio + place);
        other.records.push_back(fio + "abc" + place);
    }
    writeAll(currentDir.filePath("own.dbf"), own.bytes());
    writeAll(currentDir.filePath("other.dbf"), other.bytes());
    open();
    load(currentDir.filePath("own.dbf"));
    // Kept before the second load replaces the list, so the results of the two ways can be
    // compared with each other and then with the expected values.
    const QStringList copied = listFileRows();
    load(currentDir.filePath("other.dbf"));
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    EXPECT_EQ(copied, listFileRows());
    EXPECT_EQ(copied, (QStringList{"Нулями добит|12", "Слева|12", "Не число|0", "Без номера|",
                                   "  Отступ|-3", "Ёлкин №5|7"}));
    // No NUL of the padding reaches the list's records.
    load(currentDir.filePath("own.dbf"));
    // Skips the header, where zero bytes are normal: 32 bytes, two field descriptors of 32 each
    // and the closing byte make 97, and the records start there.
    EXPECT_FALSE(readAll(listPath()).mid(32 + 64 + 1).contains('\0'));
}

// The store's own tables cannot be saved over or loaded from, under any name: the sheet, the
// list, a hard link, a symbolic link, another spelling of the path.
TEST_F(ListFileTest, AFileTheStoreHoldsOpenIsRefusedUnderAnyName)
{
    writeList(kEight);
    writeSheet({"Иванов", "", "", ""});
    open();
    const QString hard = currentDir.filePath("hard.dbf");
    const QString soft = currentDir.filePath("soft.dbf");
    // A hard link has a path of its own and no trace of the other name, so comparing paths, even
    // resolved ones, could not tell that it is the open list.
    ASSERT_EQ(
        ::link(QFile::encodeName(listPath()).constData(), QFile::encodeName(hard).constData()), 0);
    ASSERT_TRUE(QFile::link(sheetPath(), soft));
    // Each path is paired with the table the message must name. For a link that is the store's
    // table, not the link's own file name, so the operator learns what is really in the way.
    const std::vector<std::pair<QString, QString>> names = {
        {sheetPath(), "sort.dbf"},
        {listPath(), "name.dbf"},
        {hard, "name.dbf"},
        {soft, "sort.dbf"},
        {programDir.path() + "/./sort.dbf", "sort.dbf"},
    };
    const QByteArray list = readAll(listPath());
    const QByteArray sheet = readAll(sheetPath());
    for (const auto &[path, table] : names) {
        SCOPED_TRACE(path.toStdString());
        // The refusal comes before the format matters, so it must be the same for both filters.
        for (const QString &filter : {kTableFilter, kCsvFilter}) {
            ui.messages.clear();
            save(path, filter);
            ASSERT_EQ(ui.messages.size(), 1);
            EXPECT_EQ(ui.messages[0], "Список не сохранён в файл " + path + ".\nЭто таблица " +
                                          table + ", которую программа держит открытой.");
        }
        ui.messages.clear();
        load(path);
        EXPECT_EQ(ui.messages, QStringList{"Список не загружен: файл " + path + " — это таблица " +
                                           table + ", которую программа держит открытой."});
        EXPECT_EQ(readAll(listPath()), list);
        EXPECT_EQ(readAll(sheetPath()), sheet);
        EXPECT_EQ(store.AT2.recordCount(), 8);
    }
    // A save that put a new file in place of the old would have turned the link into an ordinary
    // file, even with the sheet itself untouched.
    EXPECT_TRUE(QFileInfo(soft).isSymLink());
    EXPECT_TRUE(errors.isEmpty());
}

// The four-digit number holds 9999 at most: a longer list is said to be so before it is written,
// and loaded whole; its first deletion says nothing more.
TEST_F(ListFileTest, AListPastTheNumberLimitIsToldBeforeItIsWritten)
{
    QByteArray csv;
    // Rows of a single column have no numbers of their own and are numbered by position, which
    // runs past 9999 here: participants 10000 and 10001 get none.
    for (int i = 1; i <= 10001; ++i)
        csv += "Участник " + QByteArray::number(i) + "\n";
    const QString path = currentDir.filePath("long.csv");
    writeAll(path, csv);
    writeList(kEight);
    open();
    const QString told = "Номер участника в списке не может быть больше 9999, а в файле 10001 "
                         "участников: участники после 9999-го останутся без новых номеров.";
    const QByteArray before = readAll(listPath());
    {
        // With no room to write at all, the load fails after the warning. The order of the two
        // messages is the point, so they are compared as one list.
        const testsupport::WriteBudget diskFull(0);
        load(path, kCsvFilter);
    }
    EXPECT_EQ(ui.messages, (QStringList{told, kLoadFailed + "\nОшибка записи в файл таблицы " +
                                                  listPath() + ": No space left on device"}))
        << "told before the write failed";
    EXPECT_EQ(readAll(listPath()), before);
    ui.messages.clear();
    load(path, kCsvFilter);
    EXPECT_EQ(ui.messages, QStringList{told});
    EXPECT_EQ(store.AT2.recordCount(), 10001);
    EXPECT_EQ(listFileRows().last(), "Участник 10001|") << "numbered as far as the field goes";
    // Deleting the third of 10001 leaves 10000, and each later participant moves up by one:
    // "Участник 10000" stands at index 9998 and takes 9999, the last number that fits.
    store.AT2.go(3);
    EXPECT_TRUE(click([&] { store.AT2.deleteRecord(); }));
    EXPECT_TRUE(errors.isEmpty()) << "the load has told it already";
    EXPECT_EQ(listFileRows()[9998], "Участник 10000|9999");
}

// A numbered list whose numbers the list's field cannot hold, from a CSV or a table of another
// kind: every name is loaded, the numbers the field cannot hold are left empty, and the warning
// said first says so, in agreement with what is loaded.
TEST_F(ListFileTest, NumbersTheListCannotHoldAreLoadedEmptyAndSaidSo)
{
    QByteArray longCsv = "№;ФИО\n";
    dbftest::Table longTable;
    longTable.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 6, 0}};
    for (int i = 1; i <= 10500; ++i) {
        const QString name = QStringLiteral("Участник %1").arg(i);
        longCsv += QByteArray::number(i) + ';' + name.toUtf8() + '\n';
        longTable.records.push_back(dbftest::Table::record(name, QByteArray::number(i), 6));
    }
    dbftest::Table fiveDigits;
    fiveDigits.fields = {{"FIO", 'C', 35, 0}, {"PLACE", 'N', 5, 0}};
    fiveDigits.records = {dbftest::Table::record("Иванов", "12345", 5)};
    dbftest::Table mixedTable = longTable;
    mixedTable.records = {dbftest::Table::record("А", "1", 6),
                          dbftest::Table::record("Б", "-1000", 6),
                          dbftest::Table::record("В", "-999", 6)};
    const QString tooWide = "Номер участника в списке не может быть больше 9999; номеров, которые "
                            "список не вмещает, в файле: %1. Эти участники загружены без номеров.";
    struct Case {
        const char *name;
        QString file;
        QByteArray bytes;
        QString filter;
        QString told;
        QStringList rows; // those given: index, "name|number"
        std::vector<int> at;
    };
    const std::vector<Case> cases = {
        {"a CSV numbered 1 to 10500",
         "long.csv",
         longCsv,
         kCsvFilter,
         tooWide.arg(501),
         {"Участник 1|1", "Участник 9999|9999", "Участник 10000|", "Участник 10500|"},
         {0, 9998, 9999, 10499}},
        {"a table numbered 1 to 10500 in six digits",
         "long.dbf",
         longTable.bytes(),
         kTableFilter,
         tooWide.arg(501),
         {"Участник 1|1", "Участник 9999|9999", "Участник 10000|", "Участник 10500|"},
         {0, 9998, 9999, 10499}},
        {"a CSV with numbers too large and too small",
         "mixed.csv",
         "1;А\n20000;Б\n-5000;В\n-999;Г\n",
         kCsvFilter,
         tooWide.arg(2),
         {"А|1", "Б|", "В|", "Г|-999"},
         {0, 1, 2, 3}},
        {"a table with a number too small",
         "mixed.dbf",
         mixedTable.bytes(),
         kTableFilter,
         tooWide.arg(1),
         {"А|1", "Б|", "В|-999"},
         {0, 1, 2}},
        {"a CSV with a five-digit number",
         "wide.csv",
         "12345;Иванов\n",
         kCsvFilter,
         tooWide.arg(1),
         {"Иванов|"},
         {0}},
        {"a table whose numbers have five digits",
         "wide.dbf",
         fiveDigits.bytes(),
         kTableFilter,
         tooWide.arg(1),
         {"Иванов|"},
         {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeList(kEight);
        open();
        const QString path = currentDir.filePath(c.file);
        writeAll(path, c.bytes);
        ui.messages.clear();
        load(path, c.filter);
        EXPECT_EQ(ui.messages, QStringList{c.told});
        const QStringList rows = listFileRows();
        ASSERT_EQ(rows.size(), c.at.back() + 1);
        for (size_t i = 0; i < c.at.size(); ++i)
            EXPECT_EQ(rows[c.at[i]], c.rows[qsizetype(i)]);
        EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        store.AT1.close();
        store.AT2.close();
    }
}

// Records marked deleted by another program are no participants: not loaded, not saved.
TEST_F(ListFileTest, RecordsMarkedByAnotherProgramAreNeitherLoadedNorSaved)
{
    dbftest::Table marked;
    // All three records carry the number 1. Both saved files still show 1 twice, so a save leaves
    // out the marked record but does not renumber the others.
    for (const char *name : {"Один", "Удалённый", "Три"})
        marked.records.push_back(dbftest::Table::record(QString::fromUtf8(name), "1"));
    marked.deleted = {false, true, false};
    writeAll(listPath(), marked.bytes());
    open();
    save(currentDir.filePath("saved.dbf"));
    save(currentDir.filePath("saved.csv"));
    EXPECT_EQ(fileRows(currentDir.filePath("saved.dbf")), (QStringList{"Один|1", "Три|1"}));
    EXPECT_EQ(rowsOfCsv(currentDir.filePath("saved.csv")), (QStringList{"Один|1", "Три|1"}));
    EXPECT_TRUE(ui.messages.isEmpty());
}

// ---- CSV -----------------------------------------------------------------------------------

namespace {

struct CsvCase {
    const char *name;
    QByteArray bytes;
    QStringList expected; // "name|number"
};

// Unlike rowsOfCsv this adds the team, but only when there is one: "Иванов|1|Динамо" against
// "Петров|2". A row with a team alone reads "||ЦСКА".
QStringList rowsOf(const Participants &ps)
{
    QStringList out;
    for (qsizetype i = 0; i < ps.size(); ++i) {
        const Participant p = ps.at(i);
        out << p.fio + '|' + (p.place ? QString::number(*p.place) : QString()) +
                   (p.team.isEmpty() ? QString() : '|' + p.team);
    }
    return out;
}

// Needs neither store nor dialogs, as parseCsv works on the bytes alone.
class CsvReading : public ::testing::TestWithParam<CsvCase> {};

} // namespace

TEST_P(CsvReading, GivesTheParticipantsOfTheFile)
{
    EXPECT_EQ(rowsOf(ListFile::parseCsv(GetParam().bytes)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CsvReading,
    ::testing::Values(
        CsvCase{"SemicolonsHeaderBom",
                "\xEF\xBB\xBF" + QStringLiteral("№;ФИО\r\n1;Иванов\r\n2;Петров\r\n").toUtf8(),
                {"Иванов|1", "Петров|2"}},
        CsvCase{"CommasNoHeader",
                QStringLiteral("5,Иванов\n7,\"Ли, Цзин\"\n").toUtf8(),
                {"Иванов|5", "Ли, Цзин|7"}},
        CsvCase{
            "TabsIn1251", cp1251(QStringLiteral("№\tФИО\n3\tЁлкин; Пётр\n")), {"Ёлкин; Пётр|3"}},
        CsvCase{"NameThenNumber",
                QStringLiteral("ФИО;Номер\nИванов;2\nПетров;1\n").toUtf8(),
                {"Иванов|2", "Петров|1"}},
        CsvCase{"OneColumnWithHeader",
                QStringLiteral("ФИО\nИванов\nПетров, Пётр\n").toUtf8(),
                {"Иванов|1", "Петров, Пётр|2"}},
        CsvCase{"OneColumnWithoutHeader",
                cp1251(QStringLiteral("Иванов\r\nПетров\r\n")),
                {"Иванов|1", "Петров|2"}},
        CsvCase{"QuotesBlankLinesPadding",
                QStringLiteral("№;ФИО;;\n\n1;\"Сидоренко \"\"Младший\"\"\";;\n;;\n2;  Петров  \n"
                               "3;\"  Отступов\"\n")
                    .toUtf8(),
                {"Сидоренко \"Младший\"|1", "Петров|2", "  Отступов|3"}},
        CsvCase{"BlankNumbersAndNames",
                QStringLiteral("№;ФИО\n;Иванов\n4;\n").toUtf8(),
                {"Иванов|", "|4"}},
        CsvCase{"ALoneRowOfNameAndNumber", QStringLiteral("Иванов;3\n").toUtf8(), {"Иванов|3"}},
        CsvCase{"OnlyBlankNumbersUnderOurHeader",
                QStringLiteral("№;ФИО\n;Иванов\n;5\n").toUtf8(),
                {"Иванов|", "5|"}},
        CsvCase{"HeaderOnly", QStringLiteral("№;ФИО\r\n").toUtf8(), {}},
        CsvCase{"Empty", QByteArray(), {}},
        CsvCase{"NamesThatAreNumbers", "1;2\n2;10\n", {"2|1", "10|2"}},
        CsvCase{"NumbersAndNamesIn1251",
                cp1251(QStringLiteral("№;ФИО\n1;Иванов\n2;Ёлкин №2\n")),
                {"Иванов|1", "Ёлкин №2|2"}},
        CsvCase{"CharactersOfThreeBytesInUtf8",
                QStringLiteral("1;Ёлкин №5 ─ √\n").toUtf8(),
                {"Ёлкин №5 ─ √|1"}},
        CsvCase{
            "BlanksAndTabsAroundCellsAndLineEndsOfEveryKind",
            QStringLiteral("\t1 \t;\t Иванов Иван \t\r\n \t \r2;Петров\r\r\n3;Сидоров").toUtf8(),
            {"Иванов Иван|1", "Петров|2", "Сидоров|3"}},
        CsvCase{
            "AQuotedNameAmongPlainOnes",
            QStringLiteral("1;Иванов\n2;\"Ёлкин; Фёдор\"\n3;Петров\n4;\"\"\n5;Сидоров\n").toUtf8(),
            {"Иванов|1", "Ёлкин; Фёдор|2", "Петров|3", "|4", "Сидоров|5"}},
        CsvCase{"EmptyCellsAfterSomeRows",
                QStringLiteral("1;Иванов;;\n2;Петров\n3;Сидоров;\n").toUtf8(),
                {"Иванов|1", "Петров|2", "Сидоров|3"}},
        CsvCase{
            "NamesOfTheLongestLengthWithBlanksAfterThem",
            ("1;" + QString(35, QChar(0x0416)) + "   \n2;" + QString(34, 'x') + " \t\t\n").toUtf8(),
            {QString(35, QChar(0x0416)) + "|1", QString(34, 'x') + "|2"}},
        CsvCase{"NumbersWithSignsAndLeadingZeros",
                "+5;a\n-3;b\n007;c\n2147483647;d\n",
                {"a|5", "b|-3", "c|7", "d|2147483647"}},
        CsvCase{"NumbersAndNamesIn1251WithoutAHeader",
                cp1251(QStringLiteral("1;Иванов\n2;Ёлкин\n")),
                {"Иванов|1", "Ёлкин|2"}},
        CsvCase{"NumbersNamesAndTeamsAsWeWriteThem",
                "\xEF\xBB\xBF" +
                    QStringLiteral("№;ФИО;Команда\r\n1;Иванов;Динамо\r\n2;Петров;\r\n"
                                   "3;\"Ли; Цзин\";\"Спартак; \"\"М\"\"\"\r\n;;ЦСКА\r\n")
                        .toUtf8(),
                {"Иванов|1|Динамо", "Петров|2", "Ли; Цзин|3|Спартак; \"М\"", "||ЦСКА"}},
        CsvCase{"TeamsWithoutAHeaderByTabsIn1251",
                cp1251(QStringLiteral("1\tЁлкин\t ЦСКА  \n2\tЛи, Цзин\n")),
                {"Ёлкин|1|ЦСКА", "Ли, Цзин|2"}},
        CsvCase{"TeamsOfTheLongestLength",
                ("1;a;" + QString(30, QChar(0x0416)) + " \n").toUtf8(),
                {"a|1|" + QString(30, QChar(0x0416))}},
        CsvCase{"TeamHeaderOnly", QStringLiteral("№;ФИО;Команда\r\n").toUtf8(), {}},
        CsvCase{"TitlesInAnyCase",
                QStringLiteral("n;фио;КОМАНДА\n1;Иванов;Динамо\n").toUtf8(),
                {"Иванов|1|Динамо"}},
        CsvCase{"TitlesIn1251", cp1251(QStringLiteral("№;Фио\r\n1;Иванов\r\n")), {"Иванов|1"}},
        CsvCase{"ATitleOverTheNamesAloneNamesTheRow",
                QStringLiteral("№;Участник;Посев\n").toUtf8(),
                {}},
        CsvCase{"ALoneRowOfNumberAndName", QStringLiteral("5;Иванов\n").toUtf8(), {"Иванов|5"}},
        CsvCase{"ALoneRowOfABlankNumberAndAName", QStringLiteral(";Smith\n").toUtf8(), {"Smith|"}},
        CsvCase{"AFirstRowOfATitleAndANumberIsAParticipant",
                QStringLiteral("1;ФИО\n2;Петров\n").toUtf8(),
                {"ФИО|1", "Петров|2"}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(CsvReadingErrors, ShapesThatAreNotAListFail)
{
    const QByteArray bad[] = {
        "1;Иванов;Динамо;лишнее\n",                          // four columns
        "Иванов;Динамо;1\nПетров;ЦСКА;2\n",                  // teams, but no numbers first
        "1;Иванов;Дина€мо\n",                                // a team outside code page 866
        "1;Иванов\nПетров\n",                                // a name where a number should be
        "Иванов;Петров\nСидоров;Ёлкин\n",                    // two columns, no numbers
        "Иванов;Динамо\n",                                   // a lone row of them
        "Номер участника;Имя\n1;Иванов\n",                   // a first row that names no column
        "1;\"Иванов\n",                                      // a quote left open
        "1;Иванов\n2;\"Петров\nСидоров\"\n",                 // a line break inside a name
        QByteArray("1;Иван") + QByteArray(1, '\0') + "ов\n", // a null character
        "1;Иван\tов\n",                                      // a tab inside a name
        "1;" + QString(36, QChar(0x0416)).toUtf8() + "\n",   // a name too long
        "1;Иванов\n2;Пётр 😀\n",                              // a character of four bytes
        "1;Иванов\n99999999999;Петров\n",                    // a number past any place
        "1;Иванов\n-2147483649;Петров\n",
        "1;Иванов\n-21474836480;Петров\n",
    };
    for (const QByteArray &bytes : bad)
        EXPECT_THROW(ListFile::parseCsv(bytes), Error) << bytes.toStdString();
    // A team is refused with the reason, as a name is.
    try {
        ListFile::parseCsv("1;a\n2;b;" + QString(31, QChar(u'Ж')).toUtf8() + "\n");
        ADD_FAILURE() << "a team too long was taken";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(),
                  "участник 2: команда «" + QString(31, QChar(u'Ж')) + "» длиннее 30 символов");
    }
}

namespace {

// What a name of a ";" file should become, worked out the slow way: decoded as a whole by Qt
// (UTF-8, or code page 1251 when it is no UTF-8), checked and encoded as text; the error's
// message when it cannot be listed.
std::variant<QByteArray, QString> expectedName(const QByteArray &bytes, int participant)
{
    // Decides the encoding from the name alone, though the reader decides for a file. The two
    // agree because all the rest of the test file is ASCII and cannot change the answer.
    QString text = bytes.isValidUtf8() ? QString::fromUtf8(bytes)
                                       : QStringDecoder("windows-1251").decode(bytes);
    const auto why = [&](const QString &reason) {
        return QStringLiteral("участник %1: %2").arg(participant).arg(reason);
    };
    // The length is checked before the characters, so a name that is both too long and not
    // storable gets the message about its length. The reader must keep the same order to give
    // equal messages.
    if (text.size() > dbf::participant::kFioWidth)
        return why(QStringLiteral("имя «%1» длиннее 35 символов").arg(text));
    try {
        dbf::checkStorable(text);
    } catch (const Error &e) {
        return why(e.message());
    }
    // Names are stored without blanks at the end, since in a table they could not be told from the
    // field's padding.
    while (text.endsWith(' '))
        text.chop(1);
    return dbf::Cp866::instance().encode(text);
}

// Gives the stored bytes or the error's message in the same variant as expectedName. The two kinds
// never compare equal, so a message cannot pass for a name. The index counts from 0 here, while
// expectedName takes the number shown to the operator, which counts from 1.
std::variant<QByteArray, QString> readName(const QByteArray &file, qsizetype participant)
{
    try {
        const Participants ps = ListFile::parseCsv(file);
        // A row that was silently dropped becomes a text that no expected result holds, so the
        // comparison fails instead of reading past the end.
        if (ps.size() <= participant)
            return QStringLiteral("no participant");
        return ps.storedName(participant).toByteArray();
    } catch (const Error &e) {
        return e.message();
    }
}

// Every character code page 866 holds (ASCII but for the separator and the quote, which
// change the cell), as names of the longest length and less.
std::vector<QByteArray> everyCharacterOf866()
{
    QString all;
    for (int b = 0x21; b < 0x100; ++b) {
        if (b == ';' || b == '"' || b == 0x7F)
            continue;
        // The loop starts after the blank, so it is added here, between other characters, because
        // blanks at the ends of a plain cell are dropped. 94 codes up to 0x7E less the two left
        // out put it at index 92, which is index 22 of the third name of 35.
        if (b == 0x80)
            all += ' ';
        const char byte = char(b);
        all += dbf::Cp866::instance().decodeField(&byte, 1);
    }
    std::vector<QByteArray> names;
    for (qsizetype at = 0; at < all.size(); at += dbf::participant::kFioWidth)
        names.push_back(all.mid(at, dbf::participant::kFioWidth).toUtf8());
    // Short pieces with a two-byte letter at either end, so each character is also met inside a
    // mixed name and never at its edge, where it could be trimmed.
    for (qsizetype at = 0; at < all.size(); at += 7)
        names.push_back(("Ж" + all.mid(at, 7) + "ж").toUtf8());
    return names;
}

} // namespace

// The quick reading of a ";" file against Qt's decoding, on names that test its edges: each as
// the second row's name, ended by LF, CR LF or the end of the file.
TEST(CsvNames, AreReadAsQtDecodesAndChecksThem)
{
    const QString longest = QString(35, QChar(0x0416));
    // The limit counts characters, not bytes: 33 letters of two bytes and two signs of three make
    // 72 bytes but 35 characters, and fit; one letter more makes 36 and does not. Names that are
    // not valid UTF-8 turn the whole file into code page 1251, where each byte is a character of
    // its own.
    std::vector<QByteArray> names = {
        "Иванов Иван Иванович",
        longest.toUtf8(),
        (longest + "Ж").toUtf8(),
        QString(35, 'x').toUtf8(),
        QString(36, 'x').toUtf8(),
        (QString(34, 'x') + "Ж").toUtf8(),
        (QString(33, QChar(0x0416)) + "№√").toUtf8(), // characters of three bytes at the limit
        (QString(34, QChar(0x0416)) + "№√").toUtf8(),
        "Ёлкин ё Ђ",                      // Ђ is not in code page 866
        "Пётр 😀",                         // four bytes
        QByteArray("Иван") + '\0' + "ов", // U+0000
        "Иван\x01ов",
        "Иван\x7Fов",
        "Иван\tов",
        "Иван\xC2\x80ов", // U+0080, a control character
        "Иван\xC2\xA0ов", // no-break space, which code page 866 holds
        "Иван°·¤",
        "Иван\xD0",             // a lead byte cut off
        "Иван\xD0ов",           // ... followed by another character
        "Иван\xBFов",           // a continuation byte alone
        "Иван\xC0\xB0ов",       // an overlong form
        "Иван\xE2\x84",         // three bytes cut off
        "Иван\xED\xA0\x80ов",   // a surrogate
        "Иван\xF4\x90\x80\x80", // past U+10FFFF
        "x",
        "Ж",
        "\xD0",
        "Иван\"ов\"", // a quote inside a plain cell
    };
    for (QByteArray &name : everyCharacterOf866())
        names.push_back(std::move(name));
    for (const QByteArray &name : names) {
        for (const char *end : {"\n", "\r\n", ""}) {
            // An ASCII row first: the file may be read as code page 1251.
            const QByteArray file = "1;Petrov\r\n2;" + name + end;
            SCOPED_TRACE(file.toStdString());
            // The second row is participant 2 in a message and index 1 in the list, hence the two
            // different numbers in these calls.
            const auto expected = expectedName(name, 2);
            EXPECT_EQ(readName(file, 1), expected);
            // The same in quotes, which are read by another way.
            QByteArray quoted = name;
            // Inner quotes are doubled, as a quoted cell requires, so both spellings stand for the
            // same name and share one expected result.
            quoted.replace('"', "\"\"");
            EXPECT_EQ(readName("1;Petrov\r\n2;\"" + quoted + '"' + end, 1), expected);
        }
    }
}

// Files saved by LibreOffice Calc from tests/data/list/calc_list.fods and calc_names.fods
// (make_calc_csv.sh writes them).
TEST_F(ListFileTest, CsvWrittenByLibreOfficeCalcLoads)
{
    // The numbers are even on purpose: had the loader numbered by position instead of reading the
    // column, it would give 1 to 6 and not 2 to 12.
    const QStringList numbered = {
        "Иванов Иван Иванович|2", "Петрова; Анна|4", "Сидоренко \"Младший\" Пётр|6",
        "Ёлкин-Палкин Фёдор|8",   "Ли, Цзин|10",     "Мамедова Гюльнара Рашид кызы|12"};
    QStringList inOrder;
    // The file with names alone has no numbers to keep, so the same names are expected with their
    // positions, 1 to 6.
    for (int i = 0; i < numbered.size(); ++i)
        inOrder << numbered[i].section('|', 0, 0) + '|' + QString::number(i + 1);
    const std::pair<const char *, QStringList> files[] = {
        {"calc_list_semicolon_utf8.csv", numbered},
        {"calc_list_comma_1251.csv", numbered},
        {"calc_list_tab_utf8.csv", numbered},
        {"calc_names_semicolon_utf8.csv", inOrder},
    };
    open();
    for (const auto &[file, expected] : files) {
        SCOPED_TRACE(file);
        load(dataPath(QStringLiteral("list/") + file));
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
        EXPECT_EQ(listFileRows(), expected);
    }
}

// Our own CSV as LibreOffice Calc reads and writes it back: the same list comes home.
TEST_F(ListFileTest, CsvSurvivesARoundTripThroughLibreOfficeCalc)
{
    if (!testsupport::haveProgram("soffice"))
        GTEST_SKIP() << "soffice is not installed";
    // "007" is a name that looks like a number. Had the spreadsheet taken the cell for one, it
    // would come back as 7.
    writeList(Rows{{"Иванов Иван", "1"},
                   {"Петрова; Анна", "2"},
                   {"Сидоренко \"Младший\"", "3"},
                   {"Ли, Цзин", "4"},
                   {"007", "5"}});
    open();
    const QString ours = currentDir.filePath("ours.csv");
    save(ours);
    // A profile of its own keeps the run away from the user's settings and from an instance
    // already running under them.
    QTemporaryDir profile;
    // The converted file gets the same name as the source, so it needs another folder to keep the
    // two apart.
    QTemporaryDir out;
    QProcess soffice;
    soffice.start("soffice",
                  {"-env:UserInstallation=" + QUrl::fromLocalFile(profile.path()).toString(),
                   "--headless", "--infilter=Text - txt - csv (StarCalc):59,34,76,1,1/1/2/2",
                   "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76", "--outdir",
                   out.path(), ours});
    // False also when the program could not be started or took longer than two minutes. Whether
    // the conversion worked is then judged by the output file, with the program's own error text
    // shown if there is none.
    ASSERT_TRUE(soffice.waitForFinished(120000));
    const QString theirs = out.filePath("ours.csv");
    ASSERT_TRUE(QFile::exists(theirs)) << soffice.readAllStandardError().toStdString();
    // Read before the list is cleared, as the clearing empties the list's file and the comparison
    // needs what was saved.
    const QStringList before = listFileRows();
    clearList(store);
    load(theirs);
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('\n').toStdString();
    EXPECT_EQ(listFileRows(), before);
}
