#include "platform/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Reads `fd` to its end; false with `error` set on a read error or once the
// content passes `cap`.
bool readAll(int fd, std::size_t cap, std::string& content, std::string& error) {
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        if (content.size() + static_cast<std::size_t>(got) > cap) {
            error = tooLargeText(cap);
            return false;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::string tooLargeText(std::size_t cap) {
    return "larger than " + std::to_string(cap >> 20) + " MiB";
}

FileBytes readRegularFile(const std::string& path, std::size_t cap) {
    FileBytes result;
    // O_NONBLOCK: a FIFO or device must not hold us in open(); only a
    // regular file is read, and reading one never blocks.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    struct stat info {};
    std::string content;
    if (::fstat(fd, &info) != 0) {
        result.error = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        result.error = "is a directory";
    } else if (!S_ISREG(info.st_mode)) {
        result.error = "not a regular file";
    } else if (static_cast<std::uint64_t>(info.st_size) > cap) {
        result.error = tooLargeText(cap);
    } else {
        // Room for the whole file at once: a growing string would hold up
        // to twice its size while it grows.
        content.reserve(static_cast<std::size_t>(info.st_size));
        if (readAll(fd, cap, content, result.error)) result.bytes = std::move(content);
    }
    ::close(fd);
    return result;
}

FileBytes readStandardInput(std::size_t cap) {
    FileBytes result;
    std::string content;
    if (readAll(STDIN_FILENO, cap, content, result.error)) result.bytes = std::move(content);
    return result;
}

}  // namespace platform
