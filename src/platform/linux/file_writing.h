// Writing a file whole, for the folder's saves, the kept program, the
// terminal and the named outputs. Only system calls a signal handler may
// make, so the kept program can be written from one.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Writes every byte, going on after EINTR. false with errno set (EIO for a
// write that took nothing) when the system refuses.
bool writeAll(int fd, const char* bytes, std::size_t size) noexcept;
inline bool writeAll(int fd, std::string_view bytes) noexcept {
    return writeAll(fd, bytes.data(), bytes.size());
}

// Ends the write of `temporary` through `fd` (which it closes): syncs it
// and renames it over `target`, so `target` holds either its old bytes or
// all of the new ones. `written` says whether the bytes went in whole;
// `error` is the errno of that write otherwise. 0, or the errno of the
// first step that failed; on failure the temporary file is gone.
int replaceWith(int fd, bool written, int error, const char* temporary,
                const char* target) noexcept;

// The number of random hexadecimal digits in a temporary file's name.
inline constexpr std::size_t kRandomDigits = 16;
// Fills `digits` with kRandomDigits random hexadecimal digits (no NUL) from
// the kernel's random source, for a name nobody can guess.
void randomDigits(char* digits) noexcept;

// Creates, exclusively and without following a link, a file in the folder
// open as `folderFd` (or AT_FDCWD) named `prefix`, random digits and
// `ending`, into `name` (a buffer of `capacity` bytes, NUL-terminated).
// The descriptor, or -1 with errno set. Async-signal-safe.
int createUniqueFile(int folderFd, const char* prefix, const char* ending, int mode, char* name,
                     std::size_t capacity) noexcept;

}  // namespace platform
