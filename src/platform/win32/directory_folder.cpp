/*
 * Serves program files out of one directory: lists them by extension, reads one whole, and
 * replaces one through a temporary file beside it. Callers pass the console's names, so reading
 * and replacing first turn them into disk names and refuse any that are not plain, while listing
 * converts the other way. Replacing keeps a strict order: check, create the temporary, write,
 * flush, close, then swap. A failure once the temporary exists deletes it and returns a reason
 * text.
 */
#include "platform/directory_folder.h"

#include <windows.h>

#include <random>

#include "platform/file_names.h"
#include "platform/file_reading.h"
#include "platform/win32/win32_text.h"

namespace platform {

namespace {

using win32::errorText;
using win32::toUtf8;
using win32::toWide;

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Folds only the letters a to z, so bytes of other characters must match exactly. An ending longer
// than the name never matches, which also keeps the subtraction below from wrapping.
bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size()) return false;
    std::string_view tail = name.substr(name.size() - ending.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (upperAscii(tail[i]) != upperAscii(ending[i])) return false;
    }
    return true;
}

// A name that stays inside the directory: no separator, no drive or stream
// colon, no wildcard, not . or ..; Windows also drops trailing dots and
// blanks, which would make another name of it.
bool isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.back() == '.' || name.back() == ' ') return false;
    // The bytes are taken as unsigned: those of a non-ASCII UTF-8 character start at 0x80 and, as
    // negative chars, would fall below 0x20 and be refused.
    for (unsigned char c : name) {
        if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
            c == '<' || c == '>' || c == '|') {
            return false;
        }
    }
    return true;
}

// Owns a handle and closes it.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Closes now; false when closing reported an error.
    bool close() {
        // Having nothing left to close counts as success, so the destructor may follow an explicit
        // close. The handle is forgotten even when closing fails, so it is not closed twice.
        if (!valid()) return true;
        const bool closed = CloseHandle(handle_) != FALSE;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// Writes pieces of at most 1 MiB and goes on from wherever Windows stopped: 2.5 MiB take at least
// three calls. On false the last error tells why.
bool writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
        if (written == 0) {
            // A write that succeeds without taking a byte would loop forever, and it leaves no
            // error of its own for replace() to report.
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

// A fresh hidden temporary file in the directory, open for writing.
HANDLE createTemporary(const std::wstring& directory, std::wstring& path) {
    std::random_device entropy;
    // Only a name already taken is worth another number; other errors return at once, with the
    // last error set for the caller. CREATE_NEW fails rather than open an existing file, and share
    // mode 0 keeps others out until the handle is closed.
    for (int attempt = 0; attempt < 8; ++attempt) {
        path = directory + L"\\.indexcon-" + std::to_wstring(entropy()) + L".tmp";
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

bool isDiskFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Windows itself refuses to replace a read-only file, but not every file
// system under it does: the attribute is asked before anything is written.
bool isReadOnlyFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

std::wstring pathOf(const std::string& directory, std::string_view name) {
    return toWide(directory) + L"\\" + toWide(name);
}

}  // namespace

DirectoryFolder::DirectoryFolder(std::string directory) : directory_(std::move(directory)) {}

std::optional<FolderListing> DirectoryFolder::list(std::string_view extension) {
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((toWide(directory_) + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) {
        // A directory without matches gives a listing without names; nullopt is kept for one that
        // cannot be searched.
        if (GetLastError() != ERROR_FILE_NOT_FOUND) return std::nullopt;
        return FolderListing{};
    }
    FolderListing listing;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        std::string name = consoleFileName(toUtf8(entry.cFileName));
        // A name that is only the extension cannot be asked for by name.
        if (name.size() > extension.size() && endsWithIgnoringCase(name, extension)) {
            listing.names.push_back(std::move(name));
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    ULARGE_INTEGER freeToUser;
    if (GetDiskFreeSpaceExW(toWide(directory_).c_str(), &freeToUser, nullptr, nullptr)) {
        listing.freeBytes = freeToUser.QuadPart;
    }
    return listing;
}

std::optional<std::string> DirectoryFolder::read(std::string_view shownName) {
    const std::string fileName = diskFileName(shownName);
    // The converted name is checked, not the shown one, since it is the one that becomes part of
    // the path.
    if (!isPlainName(fileName)) return std::nullopt;
    return readRegularFile(toUtf8(pathOf(directory_, fileName)), kMaxFileBytes).bytes;
}

bool DirectoryFolder::replace(std::string_view shownName, std::string_view bytes,
                              std::string& reason) {
    const std::string fileName = diskFileName(shownName);
    if (!isPlainName(fileName)) {
        reason = "invalid file name";
        return false;
    }
    const std::wstring target = pathOf(directory_, fileName);
    if (isReadOnlyFile(target)) {
        reason = kWriteProtected;
        return false;
    }
    std::wstring temporary;
    Handle file(createTemporary(toWide(directory_), temporary));
    if (!file.valid()) {
        reason = errorText(GetLastError());
        return false;
    }
    bool ok = writeAll(file.get(), bytes) && FlushFileBuffers(file.get());
    DWORD error = GetLastError();
    // close() runs whether or not the writing went well, because the file, opened unshared, cannot
    // be moved or deleted while this handle is open. Its own error counts only if nothing failed
    // earlier.
    if (!file.close() && ok) {
        ok = false;
        error = GetLastError();
    }
    if (ok) {
        // Takes off the hidden attribute, which a new file moved into place would otherwise keep.
        SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        // ReplaceFileW keeps the old file's name, attributes and security;
        // a new file (or a file system without it) is moved into place.
        const bool replaced =
            isDiskFile(target) && ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                               REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        if (!replaced && !MoveFileExW(temporary.c_str(), target.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            ok = false;
            error = GetLastError();
        }
    }
    if (!ok) {
        DeleteFileW(temporary.c_str());
        reason = errorText(error);
        return false;
    }
    return true;
}

}  // namespace platform
