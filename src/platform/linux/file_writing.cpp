/*
 * Puts a file in place in steps: createUniqueFile() makes an exclusively created file under a
 * random name, writeAll() fills it, and replaceWith() syncs, closes and renames it over the
 * target. Failures travel through errno or as a returned errno value. Names are built in the
 * caller's buffer and nothing is allocated, which keeps the steps usable from a signal handler.
 */
#include "platform/linux/file_writing.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace platform {

bool writeAll(int fd, const char* bytes, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so the caller would otherwise read a stale
            // one.
            if (n == 0) errno = EIO;
            return false;
        }
        // A short write is normal: the loop goes on with the rest.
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
    // The descriptor is closed even after a failure, but an earlier error is kept over that of
    // close.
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
    // A failed write reported with error 0 must not look like success.
    return error != 0 ? error : EIO;
}

void randomDigits(char* digits) noexcept {
    unsigned char bytes[kRandomDigits / 2] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    // The kernel has no random source only in an early boot: a name that
    // can be guessed still is created exclusively.
    if (got < sizeof bytes) {
        // 64 bits on every build (a long is 32 on i686).
        std::uint64_t mix = static_cast<std::uint64_t>(::getpid()) * 2654435761ULL ^
                            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&mix));
        for (unsigned char& byte : bytes) {
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            byte = static_cast<unsigned char>(byte ^ (mix >> 33));
        }
    }
    constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        digits[2 * i] = kHex[bytes[i] >> 4];
        digits[2 * i + 1] = kHex[bytes[i] & 0xF];
    }
}

namespace {

// Copies `text` to `out` from `at`; false when it does not fit `capacity`.
bool put(char* out, std::size_t& at, std::size_t capacity, const char* text) noexcept {
    for (; *text != '\0'; ++text) {
        // Keeps one byte free for the NUL: a capacity of 4 takes 3 characters.
        if (at + 1 >= capacity) return false;
        out[at++] = *text;
    }
    return true;
}

}  // namespace

int createUniqueFile(int folderFd, const char* prefix, const char* ending, int mode, char* name,
                     std::size_t capacity) noexcept {
    for (int attempt = 0; attempt < 16; ++attempt) {
        // One zeroed byte more than the digits, since randomDigits() writes no NUL and put() needs
        // one.
        char digits[kRandomDigits + 1] = {};
        randomDigits(digits);
        std::size_t at = 0;
        if (!put(name, at, capacity, prefix) || !put(name, at, capacity, digits) ||
            !put(name, at, capacity, ending)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        name[at] = '\0';
        const int fd = ::openat(folderFd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Only a name already taken is worth new digits; after 16 such tries errno is still
        // EEXIST.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace platform
