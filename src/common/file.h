#pragma once

#include "common/os_file.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <functional>
#include <future>
#include <memory>

class QFile;

// The one boundary through which the program reads and writes files: whole files read, whole
// files written beside themselves and renamed into place, and reads and writes at an offset of an
// open file. Every failure throws lotdraw::Error with the caller's text for it. Tests can make
// reads come back short and the disk fill up, and fuzzers can keep every file in memory.
namespace lotdraw::files {

// The texts of the errors, given by the caller: "%1" stands for the path as the caller gave it,
// "%2" for the reason; a text may leave either out.
struct Texts {
    QString missing = QStringLiteral("Файл %1 не найден");
    QString cannotOpen = QStringLiteral("Не удалось открыть файл %1: %2");
    QString cannotRead = QStringLiteral("Не удалось прочитать файл %1: %2");
    QString cannotCreate = QStringLiteral("Не удалось создать файл %1: %2");
    QString cannotWrite = QStringLiteral("Не удалось записать файл %1: %2");
};

// The pieces of a file being written, one per call, in order; an empty piece ends the file. A
// piece stays valid until the next call. A producer that throws abandons the write.
using Pieces = std::function<QByteArrayView()>;

enum class Lock { None, Shared, Exclusive };

enum class Replace {
    Beside, // only ever through a new file beside the target, renamed over it
    // In place when the folder takes no new file but the file itself is writable: the old content
    // is read first, and a write that fails at any point puts it back (as far as the disk lets
    // it), cut to its old length. Only a crash half way leaves the file torn.
    BesideOrInPlace,
};

// Reads a whole file. A read that ends before the file's size is an error.
QByteArray readFile(const QString &path, const Texts &texts);
// The same a piece at a time, for a reader that need not hold the whole file: `take` is given
// each piece in order, at most `pieceSize` bytes, valid until it returns; false stops the read.
void readPieces(const QString &path, const Texts &texts, qsizetype pieceSize,
                const std::function<bool(QByteArrayView)> &take);

// Writes a whole new file at `path`: into a new file beside it (beside the file that a link at
// `path` points to), flushed to the disk, then renamed over it in one step. A failure leaves an
// existing file as it was and nothing beside it. A replaced file keeps its permissions.
void writeFile(const QString &path, QByteArrayView bytes, const Texts &texts,
               Replace how = Replace::Beside);
void writeFile(const QString &path, const Pieces &pieces, const Texts &texts,
               Replace how = Replace::Beside);

// An open file, read and written at offsets.
class File {
public:
    // Opens an existing file for reading and writing, with the lock asked for. Throws
    // texts.missing when there is no such file, texts.cannotOpen when it cannot be opened (a
    // folder, no access, or another open holds a conflicting lock).
    static std::unique_ptr<File> open(const QString &path, Lock lock, const Texts &texts);
    // Writes a new file in place of `path` as writeFile does, locked as asked before it takes the
    // name, and returns it open; the caller then closes the old one. Written in place (which only
    // Replace::BesideOrInPlace allows), it returns nothing.
    static std::unique_ptr<File> replace(const QString &path, const Pieces &pieces, Lock lock,
                                         const Texts &texts, Replace how = Replace::Beside);
    // Closes `file` on a thread of its own: for one whose name a new file has taken, whose last
    // close drops its pages from the cache (a while, for a long file). The future waits for it.
    static std::future<void> closeAside(std::unique_ptr<File> file);
    ~File();
    File(const File &) = delete;
    File &operator=(const File &) = delete;

    const QString &path() const { return m_path; }
    qint64 size() const;
    // Reads exactly `size` bytes at `offset`; throws texts.cannotRead when the file ends first or
    // the read fails.
    void readAt(qint64 offset, char *data, qint64 size) const;
    // Writes all of `bytes` at `offset`; throws texts.cannotWrite with the system's reason.
    void writeAt(qint64 offset, QByteArrayView bytes);
    // The same without throwing: false with the reason.
    bool tryWriteAt(qint64 offset, QByteArrayView bytes, QString *reason);
    // Puts back bytes that the file held before a write that failed; a full disk takes these,
    // so the write budget of tests does not count them. False when even that fails.
    bool repairAt(qint64 offset, QByteArrayView bytes);
    // Cuts or extends the file; throws texts.cannotWrite.
    void resize(qint64 size);
    bool tryResize(qint64 size, QString *reason);
    os::FileIdentity identity() const;

    struct Memory; // a file of the MemoryDisk

private:
    File(QString path, const Texts &texts);

    QString m_path;
    Texts m_texts;
    std::unique_ptr<QFile> m_disk;
    std::shared_ptr<Memory> m_memory;
};

// The identity of the file that `path` names, links followed; invalid when there is none.
os::FileIdentity identityOf(const QString &path);

// `path` with every symbolic link in its last part followed: the file a rewrite replaces.
QString resolveLinks(const QString &path);

// Removes the temporary files that writes of this boundary leave beside `path`, and beside the
// file that a link there points to, when they are interrupted: only names of the boundary's own
// pattern, "." + the file's name + "." + 12 hexadecimal digits. For a file no write of this
// program can be under way to: a table it holds locked exclusively, or the header text and a
// saved list, which it writes only within one command.
void removeLeftovers(const QString &path);

// True when `name` is how this boundary names a temporary file beside `target`'s file name.
bool isLeftoverName(const QString &name, const QString &target);

namespace faults {
// For tests of failing disks. Once `bytes` more bytes have been read, every read comes back short,
// as from a file that another program cut; a negative value lifts the limit.
void failReadsAfter(qint64 bytes);
// Once `bytes` more bytes have been written, writes fail as on a full disk.
void failWritesAfter(qint64 bytes);
// While on, no new file can be made beside a target, as in a folder without write access.
void refuseNewFiles(bool refuse);
} // namespace faults

// For fuzzers and tests: while one exists, every file the boundary is given lives in memory under
// its path, nothing touches the disk, and locks always succeed.
class MemoryDisk {
public:
    MemoryDisk();
    ~MemoryDisk();
    MemoryDisk(const MemoryDisk &) = delete;
    MemoryDisk &operator=(const MemoryDisk &) = delete;

    void put(const QString &path, QByteArrayView bytes);
    bool exists(const QString &path) const;
    QByteArray bytes(const QString &path) const;
    void clear();
};

} // namespace lotdraw::files
