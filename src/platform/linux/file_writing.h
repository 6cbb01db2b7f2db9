// Writing a file whole, for the folder's saves, the kept program and the
// terminal. Only system calls a signal handler may make, so the kept
// program can be written from one.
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

}  // namespace platform
