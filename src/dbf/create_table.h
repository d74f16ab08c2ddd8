#pragma once

#include "dbf/dbf_format.h"

#include <QDate>
#include <QString>
#include <vector>

// New table files, and the date their headers carry.
namespace lotdraw::dbf::io {

// Today's date for the header's date of last update, asked of the system at most once a second
// (every post writes it).
QDate today();

} // namespace lotdraw::dbf::io

namespace lotdraw::dbf {

// Creates an empty table file of the given fields (version 0x03, code page 866), replacing a
// file of that name. Throws lotdraw::Error when it cannot be written.
void createTableFile(const QString &path, const std::vector<FieldDescriptor> &fields);

} // namespace lotdraw::dbf
