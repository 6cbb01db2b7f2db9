#include "platform/linux/file_writing.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

bool writeAll(int fd, const char* bytes, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int replaceWith(int fd, bool written, int error, const char* temporary,
                const char* target) noexcept {
    bool ok = written;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temporary, target) != 0) {
        ok = false;
        error = errno;
    }
    if (ok) return 0;
    ::unlink(temporary);
    return error != 0 ? error : EIO;
}

}  // namespace platform
