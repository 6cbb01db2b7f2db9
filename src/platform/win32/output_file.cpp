/*
 * Writes an output file under a temporary name and gives it its real name only on commit. open()
 * creates the temporary beside the target, write() and the separate stream fill it, and commit()
 * closes and renames it; discard(), also run by the destructor and by a new open(), deletes it.
 * The first error of write() is remembered and makes commit() fail. openLogFile() stands apart: it
 * empties the named file itself and returns a descriptor.
 */
#include "platform/output_file.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <string_view>

#include "platform/win32/win32_text.h"

namespace platform {

namespace {

using win32::toWide;

std::string lastErrorWords() { return win32::errorText(GetLastError()); }

HANDLE handleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Why a name that exists may not be written over, or empty when it may:
// only a file on a disk is (NUL, CON, COM1 and pipes are not).
std::string refusalOf(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "it is a folder";
    }
    // A device's name (CON, NUL.csv, COM1) is made into its device path.
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    if (length > 0 && length < MAX_PATH && std::wstring_view(full, length).starts_with(L"\\\\.\\")) {
        return "it is a device, not a regular file";
    }
    // Opened for no access at all, to ask what it is.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    // Mostly a name that does not exist yet. One that cannot be opened for another reason is not
    // refused here either; the later create or move reports its own error.
    if (file == INVALID_HANDLE_VALUE) return {};
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    if (type == FILE_TYPE_DISK) return {};
    return type == FILE_TYPE_PIPE ? "it is a pipe, not a regular file" : "it is a device, not a regular file";
}

// The folder part of `path` with its separator ("" for a name alone).
std::string folderOf(const std::string& path) {
    // Keeping the separator lets open() append the temporary's name directly: out/plot.csv gives
    // out/, and C:plot.csv gives C:, the drive's current directory.
    const std::size_t end = path.find_last_of("/\\:");
    return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& target, const std::string& ending, std::string& error) {
    discard();
    if (target.empty() || target.find_last_of("/\\:") == target.size() - 1) {
        error = "it is a folder";
        return false;
    }
    if (std::string refusal = refusalOf(toWide(target)); !refusal.empty()) {
        error = refusal;
        return false;
    }
    // The temporary shares the target's folder so that commit() can rename it; MoveFileExW is not
    // asked there to copy across volumes.
    const std::string folder = folderOf(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temporary = folder + ".indexcon-" + win32::randomDigits() + ending;
        // Shared for writing: gnuplot draws into the plot's by name.
        HANDLE file = CreateFileW(toWide(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            // The state changes only once the file exists, so after a failed open() the object
            // stays closed. discard() does not clear writeError_, so an error of the previous file
            // is dropped here.
            target_ = target;
            temporary_ = temporary;
            handle_ = reinterpret_cast<std::intptr_t>(file);
            writeError_.clear();
            return true;
        }
        // Only a taken name is worth another number; a missing folder, for one, would fail the
        // same way each time.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    error = lastErrorWords();
    return false;
}

bool OutputFile::write(const char* bytes, std::size_t size) {
    // Once a write has failed, later pieces are refused, since they would follow a gap in the
    // content.
    if (handle_ == kNone || !writeError_.empty()) return false;
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(handleOf(handle_), bytes, chunk, &written, nullptr) || written == 0) {
            writeError_ = written == 0 && GetLastError() == ERROR_SUCCESS ? "nothing was written" : lastErrorWords();
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// Gives a C stream on a duplicate of the handle, so fclose() leaves handle_ open; both share one
// file position. The caller owns the stream and must close it before commit(): until then bytes
// may sit in its buffer, and its handle keeps the file, not shared for deletion, from being moved.
std::FILE* OutputFile::separateStream() {
    if (handle_ == kNone) return nullptr;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), handleOf(handle_), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(copy), _O_BINARY | _O_WRONLY);
    if (descriptor < 0) {
        CloseHandle(copy);
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, "wb");
    // The descriptor owns the duplicate by now, so _close() releases both.
    if (stream == nullptr) _close(descriptor);
    return stream;
}

bool OutputFile::commit(std::string& error) {
    if (handle_ == kNone) {
        error = "it was not opened";
        return false;
    }
    // The close runs in any case, but its error does not replace an earlier write error.
    if (!CloseHandle(handleOf(handle_)) && writeError_.empty()) writeError_ = lastErrorWords();
    handle_ = kNone;
    const std::wstring temporary = toWide(temporary_);
    if (writeError_.empty() &&
        !MoveFileExW(temporary.c_str(), toWide(target_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        writeError_ = lastErrorWords();
    }
    temporary_.clear();
    if (writeError_.empty()) return true;
    error = writeError_;
    DeleteFileW(temporary.c_str());
    return false;
}

void OutputFile::discard() {
    if (handle_ != kNone) CloseHandle(handleOf(handle_));
    handle_ = kNone;
    // Comes after the close, because a file not shared for deletion cannot be deleted while the
    // handle is open.
    if (!temporary_.empty()) DeleteFileW(toWide(temporary_).c_str());
    temporary_.clear();
}

int openLogFile(const std::string& path, std::string& error) {
    const std::wstring wide = toWide(path);
    if (std::string refusal = refusalOf(wide); !refusal.empty()) {
        error = refusal;
        return -1;
    }
    // The link itself is opened, not what it names, and then refused.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = lastErrorWords();
        return -1;
    }
    // OPEN_ALWAYS leaves an existing file's content alone, so the checks can run on the open
    // handle first; only the last branch, reached when they have passed, cuts the file to nothing.
    BY_HANDLE_FILE_INFORMATION info{};
    std::string refusal;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        refusal = "it is a device, not a regular file";
    } else if (!GetFileInformationByHandle(file, &info)) {
        refusal = lastErrorWords();
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        refusal = "it is a symbolic link, which is not followed";
    } else if (info.nNumberOfLinks > 1) {
        refusal = "it has other names (hard links), which would be emptied with it";
    } else if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file)) {
        refusal = lastErrorWords();
    }
    if (!refusal.empty()) {
        CloseHandle(file);
        error = refusal;
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
    // On failure the handle still has to be closed here; on success the descriptor owns it, and
    // closing the descriptor closes both.
    if (fd < 0) {
        CloseHandle(file);
        error = "no file descriptor is left";
    }
    return fd;
}

}  // namespace platform
