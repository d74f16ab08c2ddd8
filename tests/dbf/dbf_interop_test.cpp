// Tables written here are read by other programs, and tables written by them are read here.
#include "dbf/create_table.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "test_support.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

using namespace lotdraw::dbf;

namespace {

// Debian's own interpreter: python3-dbf and python3-dbfread are installed for it.
const QString kPython = QStringLiteral("/usr/bin/python3");

// Tries the import in a separate interpreter and takes exit code 0 as success. A missing
// interpreter, a failed start or a crash all give false, so the tests that ask are skipped rather
// than failed.
bool havePythonModule(const char *module)
{
    if (!QFile::exists(kPython))
        return false;
    return QProcess::execute(kPython, {"-c", QStringLiteral("import %1").arg(module)}) == 0;
}

// Returns the program's standard output decoded as UTF-8. A failed start, a run longer than 60
// seconds or a nonzero exit code is recorded as a test failure with the program's stderr. That
// failure does not stop the caller, which goes on with an empty string.
QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

void bind(DbfTable &t)
{
    participant::bindFields(t);
}

// Order matters here: writeOurTable deletes record 3 and expectedRows drops index 2, so both must
// follow if the names are rearranged.
const QStringList kNames = {"Иванов Иван Иванович", "Ёлкина Анна", "  Щукин-Шаров №2", "Дорофеев Ъ",
                            "Эльдар Юсупов"};

// A list written the way the program writes it: appended, one deleted and packed away, renumbered.
QString writeOurTable(const QTemporaryDir &dir)
{
    // The path is good only while the caller's temporary folder exists.
    const QString path = dir.filePath("ours.dbf");
    createTableFile(path, participant::fileFields());
    DbfTable t;
    bind(t);
    t.setTableName(path);
    // deleteRecord refuses to work on a table that was not opened exclusively.
    t.setExclusive(true);
    t.open();
    for (const QString &n : kNames + QStringList{"Удалённый"}) {
        t.append();
        t.setFieldText("FIO", n);
        // The row being added is not counted until post, so the first one gets 0 + 1 = 1.
        t.setFieldInt("PLACE", t.recordCount() + 1);
        t.post();
    }
    // Six records numbered 1 to 6 stand here. Deleting the third leaves five, which
    // packAndRenumber numbers 1 to 5, as no afterDelete handler is set to do it.
    t.go(3);
    t.deleteRecord();
    t.packAndRenumber("PLACE");
    // The last record, number 5, is changed in place and then deleted, which leaves 1 to 4 without
    // another renumbering. Its text must not turn up in what the other programs read.
    t.goBottom();
    t.edit();
    t.setFieldText("FIO", "Удалённый последний");
    t.post();
    t.deleteRecord();
    t.pack();
    return path;
}

QStringList expectedRows()
{
    // The third was deleted, then the last; numbers follow the list order.
    QStringList names = kNames;
    // Index 2 is record 3 of the file, since go counts from 1. The extra last name is not in
    // kNames, so one removal is enough: "Дорофеев Ъ" moves up to number 3 and "Эльдар Юсупов" to
    // 4.
    names.removeAt(2);
    QStringList rows;
    for (int i = 0; i < names.size(); ++i)
        rows << QStringLiteral("%1|%2").arg(names[i]).arg(i + 1);
    return rows;
}

} // namespace

TEST(Interop, DbfreadReadsOurTables)
{
    if (!havePythonModule("dbfread"))
        GTEST_SKIP() << "python3-dbfread is not installed";
    QTemporaryDir dir;
    const QString path = writeOurTable(dir);
    const QString out = run(kPython, {"-c",
                                      "import sys, dbfread\n"
                                      "for r in dbfread.DBF(sys.argv[1], encoding='cp866'):\n"
                                      "    print('%s|%s' % (r['FIO'], r['PLACE']))\n",
                                      path});
    // The final newline would otherwise give an empty last row.
    EXPECT_EQ(out.split('\n', Qt::SkipEmptyParts), expectedRows());
}

TEST(Interop, PgdbfReadsOurTables)
{
    if (!testsupport::haveProgram("pgdbf"))
        GTEST_SKIP() << "pgdbf is not installed";
    QTemporaryDir dir;
    const QString path = writeOurTable(dir);
    const QString sql = run("pgdbf", {"-s", "cp866", "-P", path});
    // The rows stand between the COPY line and the "\." that ends it, separated by tabs.
    const QStringList lines = sql.split('\n');
    // indexOf gives -1 when no line matches, so from becomes 0 and the assertion below catches it.
    // The pattern accepts COPY with or without a leading backslash.
    const int from = lines.indexOf(QRegularExpression("^\\\\?COPY .*")) + 1;
    const int to = lines.indexOf("\\.", from);
    ASSERT_GT(from, 0);
    // Fails both when the end line is absent (-1) and when no row stands before it.
    ASSERT_GT(to, from);
    QStringList rows;
    for (int i = from; i < to; ++i) {
        const QStringList cells = lines[i].split('\t');
        ASSERT_EQ(cells.size(), 2);
        // Going through an integer drops padding around the number; text that is no number becomes
        // 0, which matches no expected row.
        rows << cells[0] + "|" + QString::number(cells[1].toInt());
    }
    EXPECT_EQ(rows, expectedRows());
}

// Python writes the same four records for each language byte, marks the second deleted and then
// patches byte 29 of the header, so the two files differ in how they declare their language. NOTE
// comes first and is not among the fields checked through DbfTable, and PLACE is 3 wide instead of
// our 4: fields must be found by name and take the file's width.
TEST(Interop, WeReadTablesOfPythonDbf)
{
    if (!havePythonModule("dbf"))
        GTEST_SKIP() << "python3-dbf is not installed";
    QTemporaryDir dir;
    for (const char *language : {"26", "65"}) {
        const QString path = dir.filePath(QStringLiteral("py%1.dbf").arg(language));
        run(kPython, {"-c",
                      "import sys, dbf\n"
                      "t = dbf.Table(sys.argv[1], 'NOTE C(10); FIO C(35); PLACE N(3,0)', "
                      "codepage='cp866')\n"
                      "t.open(dbf.READ_WRITE)\n"
                      "for i, n in enumerate(['Иванов', 'Петров', 'Сидоров', 'Яшин']):\n"
                      "    t.append(('заметка', n, i + 1))\n"
                      "dbf.delete(t[1])\n"
                      "t.close()\n"
                      "data = bytearray(open(sys.argv[1], 'rb').read())\n"
                      "data[29] = int(sys.argv[2], 16)\n"
                      "open(sys.argv[1], 'wb').write(data)\n",
                      path, language});
        DbfTable t;
        bind(t);
        t.setTableName(path);
        t.setExclusive(true);
        ASSERT_NO_THROW(t.open()) << language;
        // The record python3-dbf marked deleted is no record here, as for python3-dbf itself.
        EXPECT_EQ(t.recordCount(), 3);
        EXPECT_EQ(t.markedCount(), 1);
        QStringList rows;
        for (t.goTop(); !t.eof(); t.skip(1))
            rows << t.fieldText("FIO") + "|" + t.fieldText("PLACE");
        // The numbers keep their gap at 2, because neither reading nor pack renumbers.
        EXPECT_EQ(rows, (QStringList{"Иванов|1", "Сидоров|3", "Яшин|4"}));
        t.pack();
        EXPECT_EQ(t.recordCount(), 3);
        EXPECT_EQ(t.markedCount(), 0);
        // Ends the exclusive hold before python3-dbf opens the file.
        t.close();
        // What we wrote back is still a table python3-dbf reads.
        const QString back =
            run(kPython, {"-c",
                          "import sys, dbf\n"
                          "t = dbf.Table(sys.argv[1], codepage='cp866')\n"
                          "t.open()\n"
                          "for r in t:\n"
                          "    print('%s|%s|%s' % (r.note.strip(), r.fio.strip(), r.place))\n",
                          path});
        // The NOTE text must survive the rewrite by pack, though this table never set it.
        EXPECT_EQ(back.split('\n', Qt::SkipEmptyParts),
                  (QStringList{"заметка|Иванов|1", "заметка|Сидоров|3", "заметка|Яшин|4"}));
    }
}

// Checks names, types and widths of the columns as well as the rows, for a new table with teams
// and for the two shipped tables.
TEST(Interop, DbfreadReadsTheTeamsOfOurTablesAndTheShippedOnes)
{
    if (!havePythonModule("dbfread"))
        GTEST_SKIP() << "python3-dbfread is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("teams.dbf");
    createTableFile(path, participant::fileFields({participant::kTeam}));
    DbfTable t;
    bind(t);
    t.setTableName(path);
    t.setExclusive(true);
    t.open();
    // Without this column in the file the TEAM values below would have nowhere to go.
    ASSERT_GE(t.fieldIndex("TEAM"), 0);
    const std::vector<std::pair<QString, QString>> rows = {{"Иванов", "Динамо"}, {"Петров", ""}};
    for (const auto &[name, team] : rows) {
        t.append();
        t.setFieldText("FIO", name);
        t.setFieldInt("PLACE", t.recordCount() + 1);
        t.setFieldText("TEAM", team);
        t.post();
    }
    // The table is still in scope when the reader starts, so it is closed by hand.
    t.close();
    const QString script = "import sys, dbfread\n"
                           "for p in sys.argv[1:]:\n"
                           "    t = dbfread.DBF(p, encoding='cp866')\n"
                           "    print(','.join('%s%s%d' % (f.name, f.type, f.length)"
                           " for f in t.fields))\n"
                           "    for r in t:\n"
                           "        print('%s|%s|%s' % (r['FIO'], r['PLACE'], r['TEAM']))\n";
    const QString out = run(kPython, {"-c", script, path, testsupport::shippedPath("name.dbf"),
                                      testsupport::shippedPath("sort.dbf")});
    const QString fields = "FIOC35,PLACEN4,TEAMC30";
    // A blank team reads back as empty text, hence the trailing bar after Петров. The shipped
    // tables give a line of fields and no rows: they must have the same layout and hold no
    // records.
    EXPECT_EQ(out.split('\n', Qt::SkipEmptyParts),
              (QStringList{fields, "Иванов|1|Динамо", "Петров|2|", fields, fields}));
}
