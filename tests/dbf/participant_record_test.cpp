// The participant as one row: written into tables of every shape the record allows and read back,
// both by the record and by the snapshot reader, which knows nothing of the record.
#include "dbf/create_table.h"
#include "dbf/dbf_table.h"
#include "dbf/participant_record.h"
#include "dbf/table_snapshot.h"
#include "dbf_builder.h"
#include "test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lotdraw::dbf;
using testsupport::errorOf;

namespace {

// Between them the rows cover a missing place, an empty team, a missing seed, a two-digit seed and
// an empty name. Tests refer to rows by index, and the write test relies on the second row having
// place 2, so reordering them changes what is checked.
const std::vector<ParticipantRow> kRows = {
    {"Иванов Иван", 1, "Динамо", 1},
    {"Петров", 2, "", std::nullopt},
    {"Ёлкина Анна", std::nullopt, "Спартак", 12},
    {"", 4, "", std::nullopt},
};

// A table of the record with the optional fields asked for, opened as the store opens it.
struct Shape {
    // Becomes the suffix of the test's name, so googletest needs it unique and made of letters,
    // digits or underscores.
    const char *name;
    participant::OptionalFields optional;
};

class RecordShapes : public ::testing::TestWithParam<Shape> {
protected:
    // The order of these members matters: path is built from dir, and table, declared last, is
    // destroyed first, before the temporary directory is removed.
    QTemporaryDir dir;
    QString path = dir.filePath("t.dbf");
    DbfTable table;

    void openNew()
    {
        createTableFile(path, participant::fileFields(GetParam().optional));
        openAgain();
    }
    // Closing and opening again makes later reads come from the file. The fields are bound just
    // when the table has none, so a table that still has its bindings is not bound twice.
    void openAgain()
    {
        table.close();
        if (table.boundFields().empty())
            participant::bindFields(table);
        table.setTableName(path);
        table.setExclusive(true);
        table.open();
    }
    bool has(const QString &field) const
    {
        // An exact comparison is enough here because the shapes below are built from the same
        // constants that the tests ask about.
        for (const QString &f : GetParam().optional)
            if (f == field)
                return true;
        return false;
    }
    // The row as a table of this shape keeps it: a field it does without reads empty.
    ParticipantRow kept(ParticipantRow row) const
    {
        if (!has(participant::kTeam))
            row.team.clear();
        if (!has(participant::kSeed))
            row.seed.reset();
        return row;
    }
    // What the file holds, read without the record: field names, and per row every field.
    QStringList fileRows() const
    {
        // Goes by the file's path and not through the table, so a mistake that the record makes
        // the same way in writing and reading still shows.
        const TableSnapshot s = TableSnapshot::read(path);
        QStringList out;
        for (int r = 0; r < s.rowCount(); ++r) {
            QStringList cells;
            // Walks the header in file order, so an extra, missing or misplaced field changes the
            // string. A blank number leaves nothing after the sign: the third row with a seed but
            // no team gives "FIO=Ёлкина Анна|PLACE=|SEED=12".
            for (const FieldDescriptor &f : s.header().fields) {
                const int at = s.fieldIndex(f.name);
                if (f.type == 'N') {
                    const auto n = s.number(r, at);
                    cells << f.name + '=' + (n ? QString::number(*n) : QString());
                } else {
                    cells << f.name + '=' + s.text(r, at);
                }
            }
            out << cells.join('|');
        }
        return out;
    }
    // The order of the fields is written out by hand here and must match the order in which
    // fileFields lays them out.
    QString expectedFileRow(const ParticipantRow &row) const
    {
        const auto number = [](std::optional<int> n) { return n ? QString::number(*n) : ""; };
        QString out = "FIO=" + row.fio + "|PLACE=" + number(row.place);
        if (has(participant::kTeam))
            out += "|TEAM=" + row.team;
        if (has(participant::kSeed))
            out += "|SEED=" + number(row.seed);
        return out;
    }
};

// Writes the rows, compares them through the record and through the snapshot, then writes them
// again from encoded bytes and compares the two files.
TEST_P(RecordShapes, RowsMadeIntoRecordsReadBackAsTheyWereAndTheFileHoldsExactlyThem)
{
    openNew();
    const participant::BoundRecord record(table);
    EXPECT_EQ(record.holds(participant::kTeam), has(participant::kTeam));
    EXPECT_EQ(record.holds(participant::kSeed), has(participant::kSeed));
    table.replaceRecords(qsizetype(kRows.size()), [&](qsizetype i, RecordMaker &maker) {
        record.make(maker, kRows[size_t(i)]);
    });
    // Read while the table is still open, so the comparison at the end also requires that
    // replaceRecords has put everything into the file by the time it returns.
    const QByteArray written = testsupport::readAll(path);

    openAgain();
    const participant::BoundRecord reopened(table);
    QStringList expectedFile;
    for (size_t r = 0; r < kRows.size(); ++r) {
        EXPECT_EQ(reopened.read(int(r)), kept(kRows[r])) << r;
        expectedFile << expectedFileRow(kept(kRows[r]));
    }
    EXPECT_EQ(fileRows(), expectedFile);
    // go counts records from 1 and read from 0, so record 3 is kRows[2], the row without a place.
    table.go(3);
    EXPECT_EQ(reopened.current(), kept(kRows[2]));

    // Names already in code page 866 make the same records, to the byte.
    const Cp866 &cp = Cp866::instance();
    // Two entries per row, name then team: row i has its name at 2 * i and its team at 2 * i + 1,
    // so row 2 uses entries 4 and 5. The vector has to outlive the replaceRecords call that reads
    // through the views.
    std::vector<QByteArray> stored; // the bytes the views below point into
    for (const ParticipantRow &row : kRows) {
        stored.push_back(cp.encode(row.fio));
        stored.push_back(cp.encode(row.team));
    }
    table.replaceRecords(qsizetype(kRows.size()), [&](qsizetype i, RecordMaker &maker) {
        const ParticipantRow &row = kRows[size_t(i)];
        reopened.make(maker, StoredParticipantRow{stored[size_t(2 * i)], row.place,
                                                  stored[size_t(2 * i + 1)], row.seed});
    });
    table.close();
    const QByteArray again = testsupport::readAll(path);
    // The date of last update may differ; every byte after the header's first 4 is compared.
    EXPECT_EQ(again.mid(4), written.mid(4));
}

TEST_P(RecordShapes, AWriteIntoARecordCarriesTheParticipantAndLeavesThePlaceUnlessAsked)
{
    openNew();
    const participant::BoundRecord record(table);
    table.replaceRecords(qsizetype(kRows.size()), [&](qsizetype i, RecordMaker &maker) {
        record.make(maker, kRows[size_t(i)]);
    });
    // Place 77 differs from the places 2 and 4 already in the two records, so a place wrongly
    // written or wrongly left shows up.
    const ParticipantRow mover{"Сидоров", 77, "ЦСКА", 3};
    table.go(2);
    table.edit();
    record.write(table, mover);
    table.post();
    table.go(4);
    table.edit();
    // The third argument asks for the place as well; without it, as for record 2 above, the place
    // stays.
    record.write(table, mover, true);
    table.post();

    openAgain();
    const participant::BoundRecord reopened(table);
    // Records 2 and 4 of the edits are read back as 1 and 3. The first keeps its old place 2, the
    // second takes 77.
    ParticipantRow placeKept = kept(mover);
    placeKept.place = 2;
    EXPECT_EQ(reopened.read(1), placeKept);
    EXPECT_EQ(reopened.read(3), kept(mover));
    EXPECT_EQ(reopened.read(0), kept(kRows[0])) << "the other records are as they were";
}

// The four shapes are all the combinations of the two optional fields.
INSTANTIATE_TEST_SUITE_P(
    Record, RecordShapes,
    ::testing::Values(Shape{"NameAndPlace", {}}, Shape{"WithTeam", {participant::kTeam}},
                      Shape{"WithSeed", {participant::kSeed}},
                      Shape{"WithTeamAndSeed", {participant::kTeam, participant::kSeed}}),
    [](const ::testing::TestParamInfo<Shape> &shape) { return std::string(shape.param.name); });

// A file of another program: its fields in another order, one the record does not know, the
// seed among them.
QByteArray foreignFile(const std::vector<QByteArray> &seeds)
{
    dbftest::Table t;
    t.fields = {
        {"SEED", 'N', 2, 0}, {"NOTE", 'C', 5, 0}, {"FIO", 'C', 35, 0}, {"PLACE", 'N', 4, 0}};
    int place = 0;
    for (const QByteArray &seed : seeds) {
        ++place;
        // The bytes must follow the field list above: 2 for SEED, 5 for NOTE, then name and place.
        // A seed "1" is padded to " 1", while "12" and "-3" fill the width.
        t.records.push_back(
            seed.rightJustified(2, ' ') + QByteArray("xxxxx") +
            dbftest::Table::record(QStringLiteral("Имя %1").arg(place), QByteArray::number(place)));
    }
    return t.bytes();
}

TEST(RecordSeed, ABlankSeedOrNoPositiveNumberIsNoSeedAndFieldsAreFoundByName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("foreign.dbf");
    testsupport::writeAll(path, foreignFile({"1", "  ", "0", "12", "-3"}));
    DbfTable table;
    participant::bindFields(table);
    table.setTableName(path);
    table.open();
    const participant::BoundRecord record(table);
    EXPECT_TRUE(record.holds(participant::kSeed));
    EXPECT_FALSE(record.holds(participant::kTeam));
    // One entry per seed text in the file: blank, "0" and "-3" all read as no seed, while 1 and 12
    // come back as numbers.
    const std::vector<std::optional<int>> seeds = {1, std::nullopt, std::nullopt, 12, std::nullopt};
    for (int r = 0; r < 5; ++r) {
        const ParticipantRow row = record.read(r);
        EXPECT_EQ(row.seed, seeds[size_t(r)]) << r;
        EXPECT_EQ(row.fio, QStringLiteral("Имя %1").arg(r + 1));
        EXPECT_EQ(row.place, r + 1);
    }
}

TEST(RecordSeed, ASeedTheFieldCannotHoldIsRefusedAndTheRecordStaysAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.dbf");
    createTableFile(path, participant::fileFields({participant::kSeed}));
    DbfTable table;
    participant::bindFields(table);
    table.setTableName(path);
    table.setExclusive(true);
    table.open();
    const participant::BoundRecord record(table);
    // 100 needs three digits and SEED is two wide, so 99 is the largest that fits. The test asks
    // for some error, not for a particular text.
    EXPECT_NE(errorOf([&] {
                  table.replaceRecords(1, [&](qsizetype, RecordMaker &maker) {
                      record.make(maker, ParticipantRow{"Иванов", 1, "", 100});
                  });
              }),
              "<no error>");
    // The new table had no records, so a count of 0 shows that the refused row was not added.
    EXPECT_EQ(table.recordCount(), 0);
}

TEST(RecordFields, NewFilesHoldTheFieldsAskedForInTheRecordsOrder)
{
    auto names = [](const participant::OptionalFields &optional) {
        QStringList out;
        for (const FieldDescriptor &d : participant::fileFields(optional))
            out << d.name + ':' + d.type + QString::number(d.width);
        return out;
    };
    EXPECT_EQ(names({}), (QStringList{"FIO:C35", "PLACE:N4"}));
    // Asked for seed first, yet TEAM comes before SEED: the order of the request does not matter.
    EXPECT_EQ(names({participant::kSeed, participant::kTeam}),
              (QStringList{"FIO:C35", "PLACE:N4", "TEAM:C30", "SEED:N2"}));
    EXPECT_EQ(names({"seed"}), (QStringList{"FIO:C35", "PLACE:N4", "SEED:N2"}))
        << "names are compared without regard to letter case";
}

} // namespace
