/*
 * Fills a buffer from the system's random source in a loop, since one call may deliver only part
 * of the bytes.
 */
#include "common/os_random.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

namespace lotdraw::os {

bool randomBytes(void *data, std::size_t size, QString *error)
{
    auto *out = static_cast<unsigned char *>(data);
    while (size > 0) {
#if defined(__linux__)
        const ssize_t got = getrandom(out, size, 0);
#else
        // getentropy gives at most 256 bytes a call.
        const std::size_t want = size < 256 ? size : 256;
        const ssize_t got = getentropy(out, want) == 0 ? ssize_t(want) : -1;
#endif
        if (got < 0) {
            if (errno == EINTR)
                continue;
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        // Where a call gives at most 256 bytes, a request for 600 is filled as 256, 256 and 88.
        out += got;
        size -= std::size_t(got);
    }
    return true;
}

} // namespace lotdraw::os
