/*
 * Copies a file durably through a temporary one, and measures how far resident memory climbs while
 * a callback runs. The two jobs share no state. The rewrite throws when an open, write, flush or
 * rename fails; the measurement returns -1 when the kernel's figures cannot be read.
 */
#include "durable_floor.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

void durableRewrite(const QString &source, const QString &target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    // The temporary file lies beside the target because a rename cannot cross file systems:
    // list.dbf is written as list.dbf.floor first.
    const QByteArray temp = to + ".floor";
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw std::runtime_error("cannot open the floor's source");
    std::vector<char> bytes(size_t(QFileInfo(source).size()));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(in, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(in);
    const int out = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        throw std::runtime_error("cannot create the floor's file");
    size_t written = 0;
    while (written < done) {
        const ssize_t n = ::write(out, bytes.data() + written, done - written);
        if (n <= 0)
            throw std::runtime_error("cannot write the floor's file");
        written += size_t(n);
    }
    // The order matters: the bytes reach the disk before the name points to them, so a crash
    // leaves the target either old or complete. A failed flush or close stops the chain before the
    // rename.
    if (::fsync(out) != 0 || ::close(out) != 0 || ::rename(temp.constData(), to.constData()) != 0)
        throw std::runtime_error("cannot finish the floor's file");
    // The new name made durable too, as the program does after every replacement.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0)
        throw std::runtime_error("cannot flush the floor's folder");
    ::close(dir);
}

namespace {

// Takes the number from the first line that begins with `field`, colon included; -1 when the file
// does not open or no line matches.
long statusKilobytes(const char *field)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::char_traits<char>::length(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::char_traits<char>::compare(line, field, length) == 0) {
            std::sscanf(line + length, " %ld", &value);
            break;
        }
    }
    std::fclose(status);
    return value;
}

} // namespace

long peakMemoryAbove(const std::function<void()> &action)
{
    // Memory freed earlier is given back first, or reusing it would not show; then writing 5
    // resets the peak resident size to the present one.
    malloc_trim(0);
    if (FILE *clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    const long base = statusKilobytes("VmRSS:");
    action();
    const long peak = statusKilobytes("VmHWM:");
    // Both figures are in kilobytes: a base of 20000 and a peak of 20512 give 512 * 1024 = 524288
    // bytes.
    return base < 0 || peak < 0 ? -1 : (peak - base) * 1024;
}
