/*
 * Implements positioned file access, locking, replacement and file identity on POSIX calls,
 * working on the descriptor inside an open QFile or on a path. Reads and writes take explicit
 * offsets and loop over short transfers, so that the QFile's own position stays untouched.
 * Failures come back as return values, with the system's text for errno where the function has a
 * place for it.
 */
#include "common/os_file.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lotdraw::os {

namespace {

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A descriptor of a const QFile: the positioned calls below do not change the file's state.
int fdOf(const QFile &file)
{
    return const_cast<QFile &>(file).handle();
}

FileIdentity identityOfStat(const struct stat &st)
{
    FileIdentity id;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    // Uses the inode change time, as one count of nanoseconds: 2 s and 5 ns give 2000000005.
    id.changeTimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return id;
}

} // namespace

bool lockFile(QFile &file, bool exclusive)
{
    const int fd = file.handle();
    if (fd < 0)
        return false;
    int rc;
    // LOCK_NB makes a conflict fail at once; only a call broken off by a signal is repeated.
    do {
        rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return false;
    // Zeroing the struct also leaves l_pid at 0, which the F_OFD commands require.
    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET; // the whole file: start 0, length 0
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    // Both locks or neither: without this release a refused caller would go on holding the flock
    // lock until the file is closed.
    if (rc != 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return true;
}

qint64 readAt(const QFile &file, qint64 offset, char *data, qint64 size, QString *error)
{
    const int fd = fdOf(file);
    if (fd < 0) {
        *error = errnoText(EBADF);
        return -1;
    }
    // pread may return less than asked, so each turn continues at offset + done; a result below
    // size therefore means the file ended.
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errnoText(errno);
            return -1;
        }
        if (n == 0)
            break; // the end of the file
        done += n;
    }
    return done;
}

bool writeAt(QFile &file, qint64 offset, const char *data, qint64 size, QString *error)
{
    const int fd = file.handle();
    if (fd < 0) {
        *error = errnoText(EBADF);
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errnoText(errno);
            return false;
        }
        if (n == 0) { // nothing written and no reason given: the disk is full
            *error = diskFullText();
            return false;
        }
        // After 4096 of 10000 bytes, the next turn writes the remaining 5904 from 4096 further on.
        data += n;
        offset += n;
        size -= n;
    }
    return true;
}

bool syncFile(QFile &file, QString *error)
{
    const int fd = file.handle();
    // errno is meaningful only after fsync ran; a file without a descriptor is reported as EBADF
    // instead.
    if (fd < 0 || ::fsync(fd) != 0) {
        *error = errnoText(fd < 0 ? EBADF : errno);
        return false;
    }
    return true;
}

bool replaceFile(const QString &from, const QString &to, QString *error)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::rename(src.constData(), dst.constData()) != 0) {
        if (error)
            *error = errnoText(errno);
        return false;
    }
    // Make the new directory entry durable too.
    const QByteArray dir = QFile::encodeName(QFileInfo(to).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

FileIdentity identityOf(const QFile &file)
{
    struct stat st = {};
    const int fd = fdOf(file);
    // An empty identity keeps size -1, so valid() is false and sameFile never matches it.
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return {};
    return identityOfStat(st);
}

FileIdentity identityOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return identityOfStat(st);
}

QString diskFullText()
{
    return errnoText(ENOSPC);
}

QString accessDeniedText()
{
    return errnoText(EACCES);
}

} // namespace lotdraw::os
