#include "platform/file_reading.h"

#include <windows.h>

#include <cstdint>

#include "platform/win32/win32_text.h"

namespace platform {

namespace {

// Reads `file` to its end; false with `error` set on a read error or once
// the content passes `cap`.
bool readAll(HANDLE file, std::size_t cap, std::string& content, std::string& error) {
    char buffer[8192];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            // The writer of a pipe closing is its end.
            if (GetLastError() == ERROR_BROKEN_PIPE) return true;
            error = win32::errorText(GetLastError());
            return false;
        }
        if (got == 0) return true;
        if (content.size() + got > cap) {
            error = tooLargeText(cap);
            return false;
        }
        content.append(buffer, got);
    }
}

// A handle read to its end, in pieces; closed with the source when it is
// its own.
class HandleSource final : public ByteSource {
public:
    HandleSource(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
    ~HandleSource() override {
        if (owned_) CloseHandle(handle_);
    }
    HandleSource(const HandleSource&) = delete;
    HandleSource& operator=(const HandleSource&) = delete;

    std::optional<std::size_t> read(char* into, std::size_t size) override {
        DWORD got = 0;
        constexpr DWORD kLargestRead = DWORD{1} << 30;
        const DWORD asked = size > kLargestRead ? kLargestRead : static_cast<DWORD>(size);
        if (ReadFile(handle_, into, asked, &got, nullptr)) return got;
        // The writer of a pipe closing is its end.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        error_ = GetLastError();
        return std::nullopt;
    }
    std::string errorText() const override { return win32::errorText(error_); }

private:
    HANDLE handle_;
    bool owned_;
    DWORD error_ = 0;
};

// Opens the regular file at `path` for reading: its handle and size, or
// INVALID_HANDLE_VALUE with `error` set.
HANDLE openGuarded(const std::string& path, std::uint64_t& size, std::string& error) {
    const std::wstring wide = win32::toWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "is a directory";
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = win32::errorText(GetLastError());
        return INVALID_HANDLE_VALUE;
    }
    LARGE_INTEGER length;
    // A device of that name (NUL.TX6 is the null device) is no file.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        error = "not a regular file";
    } else if (!GetFileSizeEx(file, &length) || length.QuadPart < 0) {
        error = win32::errorText(GetLastError());
    } else {
        size = static_cast<std::uint64_t>(length.QuadPart);
        return file;
    }
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

std::string tooLargeText(std::size_t cap) {
    return "larger than " + std::to_string(cap >> 20) + " MiB";
}

FileBytes readRegularFile(const std::string& path, std::size_t cap) {
    FileBytes result;
    std::uint64_t size = 0;
    HANDLE file = openGuarded(path, size, result.error);
    if (file == INVALID_HANDLE_VALUE) return result;
    std::string content;
    if (size > cap) {
        result.error = tooLargeText(cap);
    } else {
        // Room for the whole file at once: a growing string would hold up
        // to twice its size while it grows.
        content.reserve(static_cast<std::size_t>(size));
        if (readAll(file, cap, content, result.error)) result.bytes = std::move(content);
    }
    CloseHandle(file);
    return result;
}

OpenedFile openRegularFile(const std::string& path) {
    OpenedFile opened;
    std::uint64_t size = 0;
    HANDLE file = openGuarded(path, size, opened.error);
    if (file != INVALID_HANDLE_VALUE) opened.source = std::make_unique<HandleSource>(file, true);
    return opened;
}

std::unique_ptr<ByteSource> standardInput() {
    return std::make_unique<HandleSource>(GetStdHandle(STD_INPUT_HANDLE), false);
}

FileBytes readStandardInput(std::size_t cap) {
    FileBytes result;
    std::string content;
    if (readAll(GetStdHandle(STD_INPUT_HANDLE), cap, content, result.error)) {
        result.bytes = std::move(content);
    }
    return result;
}

}  // namespace platform
