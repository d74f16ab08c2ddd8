#pragma once

#include <QString>

class QFile;

// The few calls to the operating system that Qt does not wrap. Each platform has its own
// implementation file (os_file_posix.cpp here); nothing else in the program calls the OS directly.
namespace lotdraw::os {

// Takes an advisory lock on an open file without waiting: exclusive, or shared with other
// shared holders. Both kinds of lock that other programs take are taken (flock and an
// open-file-description lock, which conflicts with fcntl and lockf locks), so either kind held
// elsewhere refuses it and outside programs that lock see it. False when another open of the
// file (in any process) holds a lock that conflicts. The lock lasts until the file is closed.
bool lockFile(QFile &file, bool exclusive);

// Reads up to `size` bytes at `offset` of an open file, leaving the file's position alone.
// Returns the bytes read (fewer only at the end of the file), or -1 with the reason in `error`.
qint64 readAt(const QFile &file, qint64 offset, char *data, qint64 size, QString *error);

// Writes all of `size` bytes at `offset` of an open file, leaving the file's position alone. A
// write that comes back short is tried again for the rest, so that a full disk gives its reason.
// False with the system's reason in `error` on any failure.
bool writeAt(QFile &file, qint64 offset, const char *data, qint64 size, QString *error);

// Forces what was written to the file onto the disk.
bool syncFile(QFile &file, QString *error);

// Renames `from` to `to`, replacing `to` in one step if it exists, and makes the rename durable.
// On failure returns false with the system's reason in `error`; both files are left as they were.
bool replaceFile(const QString &from, const QString &to, QString *error);

// What tells one file from another, and whether it changed: the same device and inode are the
// same file under any name; size and change time change with every write to it.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 changeTimeNs = 0;

    bool valid() const { return size >= 0; }
    bool sameFile(const FileIdentity &other) const
    {
        return valid() && other.valid() && device == other.device && inode == other.inode;
    }
    bool operator==(const FileIdentity &) const = default;
};

// The identity of an open file, or of the file a path names (links followed); invalid when there
// is none.
FileIdentity identityOf(const QFile &file);
FileIdentity identityOf(const QString &path);

// The system's text for "no space left on device", as a full disk reports it.
QString diskFullText();
// The system's text for "permission denied", as a folder without write access reports it.
QString accessDeniedText();

} // namespace lotdraw::os
