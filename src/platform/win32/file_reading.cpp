#include "platform/file_reading.h"

#include <windows.h>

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

}  // namespace

std::string tooLargeText(std::size_t cap) {
    return "larger than " + std::to_string(cap >> 20) + " MiB";
}

FileBytes readRegularFile(const std::string& path, std::size_t cap) {
    FileBytes result;
    const std::wstring wide = win32::toWide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result.error = "is a directory";
        return result;
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        result.error = win32::errorText(GetLastError());
        return result;
    }
    LARGE_INTEGER size;
    std::string content;
    // A device of that name (NUL.TX6 is the null device) is no file.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        result.error = "not a regular file";
    } else if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) {
        result.error = win32::errorText(GetLastError());
    } else if (static_cast<std::uint64_t>(size.QuadPart) > cap) {
        result.error = tooLargeText(cap);
    } else {
        // Room for the whole file at once: a growing string would hold up
        // to twice its size while it grows.
        content.reserve(static_cast<std::size_t>(size.QuadPart));
        if (readAll(file, cap, content, result.error)) result.bytes = std::move(content);
    }
    CloseHandle(file);
    return result;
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
