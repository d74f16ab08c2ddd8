#pragma once

#include <QString>

class QFile;

// The few calls to the operating system that Qt does not wrap. Each platform has its own
// implementation file (os_file_posix.cpp here); nothing else in the program calls the OS directly.
namespace lotdraw::os {

// Takes an advisory lock on an open file without waiting: exclusive, or shared with other
// shared holders. False when another open of the file (in any process) holds a lock that
// conflicts. The lock lasts until the file is closed.
bool lockFile(QFile &file, bool exclusive);

// Writes all of `size` bytes at `offset` of an open file in one call of the system's positioned
// write, leaving the file's position alone. False on any failure.
bool writeAt(QFile &file, qint64 offset, const char *data, qint64 size);

// Forces what was written to the file onto the disk.
bool syncFile(QFile &file);

// Renames `from` to `to`, replacing `to` in one step if it exists, and makes the rename durable.
// On failure returns false with the system's reason in `error`; both files are left as they were.
bool replaceFile(const QString &from, const QString &to, QString *error);

} // namespace lotdraw::os
