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

// The width of FIO, so the longest name; a table that declares another width is refused.
constexpr int kFioWidth = 35;
// The width of PLACE in the files the program creates; a table binds any width of 1 to 4.
constexpr int kPlaceWidth = 4;

// One field of the record: how a new file declares it and how a table binds it.
struct RecordField {
    FieldDescriptor descriptor;
    BoundField binding;
};

// The record's fields, in the order of a new file.
const std::vector<RecordField> &recordFields();

// The descriptors of a new table file of the record, for createTableFile.
std::vector<FieldDescriptor> fileFields();

// Declares the record's fields on a closed table that has none yet, as the store's tables and
// every other table of the record bind them: FIO a String of kFioWidth, PLACE a SmallInt that
// views may not change (the program's own writes go through).
void bindFields(DbfTable &table);

} // namespace lotdraw::dbf::participant
