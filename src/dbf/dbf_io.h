#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

class QFile;
class QIODevice;

// Writing of the table layer: one place that every byte goes through, so that tests can make
// the disk fail.
namespace lotdraw::dbf::io {

// Writes all of `bytes` at the device's position; false on any failure.
bool write(QIODevice &device, const QByteArray &bytes);
// Writes all of `bytes` at `offset` of an open file; false on any failure.
bool writeAt(QFile &file, qint64 offset, const QByteArray &bytes);

// Today's date for the header's date of last update, asked of the system at most once a second
// (every post writes it).
QDate today();

// Writes a whole new file at `path` (beside it first, then renamed into place). Throws
// lotdraw::Error naming the file and the reason; an existing file is then left whole.
void writeWholeFile(const QString &path, const QByteArray &bytes);

} // namespace lotdraw::dbf::io

#include "dbf/dbf_format.h"

namespace lotdraw::dbf {

// Creates an empty table file of the given fields (version 0x03, code page 866), replacing a
// file of that name. Throws lotdraw::Error when it cannot be written.
void createTableFile(const QString &path, const std::vector<FieldDescriptor> &fields);

} // namespace lotdraw::dbf
