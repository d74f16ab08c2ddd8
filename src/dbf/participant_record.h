#pragma once

#include "dbf/dbf_format.h"
#include "dbf/dbf_table.h"

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

// The participant record: the fields that both tables of the program, the draw sheet and the
// participant list, hold and bind by name, and the row they make. Whatever names one of them,
// creates a table file, binds a table, or reads or writes a participant takes it from here.
namespace lotdraw::dbf {

// One participant with every field of the record. `Text` is QString for a participant as the
// program works with it, and QByteArrayView for names already in code page 866 as a table stores
// them (the bulk write of a list read from a file).
template <typename Text> struct ParticipantOf {
    Text fio;
    std::optional<int> place; // nothing when the number is blank
    Text team;                // empty for none
    std::optional<int> seed;  // nothing for an unseeded participant

    bool operator==(const ParticipantOf &) const = default;
};
using ParticipantRow = ParticipantOf<QString>;
using StoredParticipantRow = ParticipantOf<QByteArrayView>;

} // namespace lotdraw::dbf

namespace lotdraw::dbf::participant {

// The participant's name: the occupant of a place on the sheet, a participant in the list.
inline const QString kFio = QStringLiteral("FIO");
// The place number on the sheet, the sequence number in the list.
inline const QString kPlace = QStringLiteral("PLACE");
// The participant's team or club, which the draw keeps apart.
inline const QString kTeam = QStringLiteral("TEAM");
// The participant's seed, 1 for the strongest; blank or 0 for none.
inline const QString kSeed = QStringLiteral("SEED");

// The width of FIO, so the longest name; a table that declares another width is refused.
constexpr int kFioWidth = 35;
// The width of PLACE in the files the program creates; a table binds any width of 1 to 4.
constexpr int kPlaceWidth = 4;
// The width of TEAM, so the longest team; a table that declares another width is refused.
constexpr int kTeamWidth = 30;
// The width of SEED in the files the program creates: seeds up to 99.
constexpr int kSeedWidth = 2;

// One field of the record: how a new file declares it, how a table binds it (an optional field
// only when the file has it), its title as a list shows it, and which member of the row it
// reads and writes (a String field a text, a SmallInt a number).
template <typename Text> struct RecordFieldOf {
    using Row = ParticipantOf<Text>;
    FieldDescriptor descriptor;
    BoundField binding;
    QString title;
    // Whether it goes with the participant to another place (a draw, a move); the place number
    // belongs to the table, not to whoever stands there.
    bool carried = true;
    Text Row::*text = nullptr;
    std::optional<int> Row::*number = nullptr;
    // A number of 0 (or below) reads as none.
    bool zeroIsNone = false;
};

// The record's fields, in the order of a new file: adding a field is a line here.
template <typename Text> const std::vector<RecordFieldOf<Text>> &recordFieldsOf()
{
    using Row = ParticipantOf<Text>;
    static const std::vector<RecordFieldOf<Text>> fields = {
        {.descriptor = {kFio, 'C', kFioWidth, 0, 0},
         .binding = {kFio, FieldKind::String, kFioWidth, false},
         .title = QStringLiteral("ФИО"),
         .text = &Row::fio},
        {.descriptor = {kPlace, 'N', kPlaceWidth, 0, 0},
         .binding = {kPlace, FieldKind::SmallInt, 0, true},
         .title = QStringLiteral("№"),
         .carried = false,
         .number = &Row::place},
        {.descriptor = {kTeam, 'C', kTeamWidth, 0, 0},
         .binding = {kTeam, FieldKind::String, kTeamWidth, false, true},
         .title = QStringLiteral("Команда"),
         .text = &Row::team},
        {.descriptor = {kSeed, 'N', kSeedWidth, 0, 0},
         .binding = {kSeed, FieldKind::SmallInt, 0, false, true},
         .title = QStringLiteral("Посев"),
         .number = &Row::seed,
         .zeroIsNone = true},
    };
    return fields;
}
using RecordField = RecordFieldOf<QString>;
inline const std::vector<RecordField> &recordFields()
{
    return recordFieldsOf<QString>();
}

// The record field of that name (compared without regard to letter case); null for none.
const RecordField *recordField(const QString &name);

// Which optional fields a new table file holds, by name; the others are always there.
using OptionalFields = std::vector<QString>;

// The descriptors of a new table file of the record, for createTableFile: the fields that are
// not optional, and those of `optional` among the others, in the record's order.
std::vector<FieldDescriptor> fileFields(const OptionalFields &optional = {});

// Declares the record's fields on a closed table that has none yet, as the store's tables and
// every other table of the record bind them: FIO a String of kFioWidth, PLACE a SmallInt that
// views may not change (the program's own writes go through), and TEAM and SEED when the file
// has them.
void bindFields(DbfTable &table);

// The record as an open table binds it: each field of the record with its index among the
// table's bound fields, or none where the file does without it. The one place that says
// whether a table holds an optional field, and the one way between its records and rows.
// Made after the open it describes; a table opened again wants a new one.
class BoundRecord {
public:
    explicit BoundRecord(const DbfTable &table);

    // Whether the table binds the field of that name.
    bool holds(const QString &name) const;

    // The row `row` as a view counts rows (DbfTable::rowText): a field the table does without
    // reads empty. Throws lotdraw::Error when the row's record cannot be read.
    ParticipantRow read(int row) const;
    // The current record, or the row being edited, as it stands.
    ParticipantRow current() const;

    // Puts the row into the record being edited: the fields that go with the participant (not
    // the place), or with `withPlace` the place too; only the fields the table binds.
    void write(DbfTable &table, const ParticipantRow &row, bool withPlace = false) const;

    // Puts the whole row into a record being made by DbfTable::replaceRecords: text already in
    // code page 866 as stored, or text to encode; a number the field cannot hold is refused.
    template <typename Text> void make(RecordMaker &record, const ParticipantOf<Text> &row) const
    {
        const auto &fields = recordFieldsOf<Text>();
        for (const Slot &slot : m_slots) {
            const RecordFieldOf<Text> &f = fields[slot.field];
            if (f.text)
                put(record, slot.at, row.*(f.text));
            else
                record.setNumber(slot.at, row.*(f.number));
        }
    }

private:
    static void put(RecordMaker &record, int at, const QString &text) { record.setText(at, text); }
    static void put(RecordMaker &record, int at, QByteArrayView stored)
    {
        // A text left unset is blank; the copy is never handed a null pointer.
        record.setStoredText(at, stored.isNull() ? QByteArrayView("", 0) : stored);
    }
    template <typename TextOf> ParticipantRow readWith(TextOf &&textOf) const;

    // A record field the table binds: its index in recordFields() and among the bound fields.
    struct Slot {
        size_t field;
        int at;
    };
    const DbfTable &m_table;
    std::vector<Slot> m_slots; // in the record's order
};

} // namespace lotdraw::dbf::participant
