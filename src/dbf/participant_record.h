#pragma once

#include "dbf/dbf_format.h"
#include "dbf/dbf_table.h"

#include <QString>
#include <vector>

// The participant record: the fields that both tables of the program, the draw sheet and the
// participant list, hold and bind by name. Whatever names one of them, creates a table file or
// binds a table takes it from here.
namespace lotdraw::dbf::participant {

// The participant's name: the occupant of a place on the sheet, a participant in the list.
inline const QString kFio = QStringLiteral("FIO");
// The place number on the sheet, the sequence number in the list.
inline const QString kPlace = QStringLiteral("PLACE");
// The participant's team or club, which the draw keeps apart. A table may do without it: it is
// bound only when the file has it.
inline const QString kTeam = QStringLiteral("TEAM");

// The width of FIO, so the longest name; a table that declares another width is refused.
constexpr int kFioWidth = 35;
// The width of PLACE in the files the program creates; a table binds any width of 1 to 4.
constexpr int kPlaceWidth = 4;
// The width of TEAM, so the longest team; a table that declares another width is refused.
constexpr int kTeamWidth = 30;

// One field of the record: how a new file declares it and how a table binds it.
struct RecordField {
    FieldDescriptor descriptor;
    BoundField binding;
};

// The record's fields, in the order of a new file.
const std::vector<RecordField> &recordFields();

// Whether a new table file holds the team.
enum class Team { Without, With };

// The descriptors of a new table file of the record, for createTableFile: FIO and PLACE, and
// TEAM after them when asked for.
std::vector<FieldDescriptor> fileFields(Team team = Team::Without);

// Declares the record's fields on a closed table that has none yet, as the store's tables and
// every other table of the record bind them: FIO a String of kFioWidth, PLACE a SmallInt that
// views may not change (the program's own writes go through), and TEAM a String of kTeamWidth
// when the file has it.
void bindFields(DbfTable &table);

} // namespace lotdraw::dbf::participant
