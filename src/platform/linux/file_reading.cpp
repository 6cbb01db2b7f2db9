#include "platform/file_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// A descriptor read to its end, in pieces; closed with the source when it
// is its own.
class DescriptorSource final : public ByteSource {
public:
    DescriptorSource(int fd, bool owned) : fd_(fd), owned_(owned) {}
    ~DescriptorSource() override {
        if (owned_) ::close(fd_);
    }
    DescriptorSource(const DescriptorSource&) = delete;
    DescriptorSource& operator=(const DescriptorSource&) = delete;

    std::optional<std::size_t> read(char* into, std::size_t size) override {
        for (;;) {
            const ssize_t got = ::read(fd_, into, size);
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno == EINTR) continue;
            error_ = errno;
            return std::nullopt;
        }
    }
    std::string errorText() const override { return std::strerror(error_); }

private:
    int fd_;
    bool owned_;
    int error_ = 0;
};

// Opens the regular file at `path` for reading: its descriptor and size,
// or -1 with `error` set.
int openGuarded(const std::string& path, std::uint64_t& size, std::string& error) {
    // O_NONBLOCK: a FIFO or device must not hold us in open(); only a
    // regular file is read, and reading one never blocks.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
    } else if (S_ISDIR(info.st_mode)) {
        error = "is a directory";
    } else if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
    } else {
        size = static_cast<std::uint64_t>(info.st_size);
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

std::string tooLargeText(std::size_t cap) {
    return "larger than " + std::to_string(cap >> 20) + " MiB";
}

FileBytes readRegularFile(const std::string& path, std::size_t cap) {
    FileBytes result;
    std::uint64_t size = 0;
    const int fd = openGuarded(path, size, result.error);
    if (fd < 0) return result;
    std::string content;
    if (size > cap) {
        result.error = tooLargeText(cap);
    } else {
        // Room for the whole file at once: a growing string would hold up
        // to twice its size while it grows.
        content.reserve(static_cast<std::size_t>(size));
        if (readAll(fd, cap, content, result.error)) result.bytes = std::move(content);
    }
    ::close(fd);
    return result;
}

OpenedFile openRegularFile(const std::string& path) {
    OpenedFile opened;
    std::uint64_t size = 0;
    const int fd = openGuarded(path, size, opened.error);
    if (fd >= 0) opened.source = std::make_unique<DescriptorSource>(fd, true);
    return opened;
}

std::unique_ptr<ByteSource> standardInput() {
    return std::make_unique<DescriptorSource>(STDIN_FILENO, false);
}

FileBytes readStandardInput(std::size_t cap) {
    FileBytes result;
    std::string content;
    if (readAll(STDIN_FILENO, cap, content, result.error)) result.bytes = std::move(content);
    return result;
}

}  // namespace platform
