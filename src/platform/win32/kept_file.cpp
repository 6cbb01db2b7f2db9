/*
 * Keeps bytes in one file, at a path fixed at construction, by way of a partial file that is
 * flushed and then moved over the old one. The constructor derives the folders and messages from
 * the path, so they are ready when a write needs them. An empty path, which stateFilePath() gives
 * without LOCALAPPDATA, makes write() fail with a reason. The two signal functions do nothing
 * here.
 */
#include "platform/kept_file.h"

#include <windows.h>

#include "platform/win32/win32_text.h"

namespace platform {

namespace {

using win32::toWide;

constexpr const char* kStateFolder = "indexcon";

// The folders of `path` below its drive, the file's own folder last.
std::vector<std::string> foldersOf(const std::string& path) {
    // The search starts at 3 to skip the drive's own backslash: C:\a\b\f gives C:\a, then C:\a\b.
    // Parents come first because writeWhole() creates the folders in this order.
    std::vector<std::string> folders;
    for (std::size_t slash = path.find('\\', 3); slash != std::string::npos;
         slash = path.find('\\', slash + 1)) {
        folders.push_back(path.substr(0, slash));
    }
    return folders;
}

std::string nameIn(const std::string& path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The environment variable `name` as UTF-8 (the C library's getenv would
// give it in the ANSI code page); empty when unset.
std::string environmentVariable(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        // The result counts the terminator only when the buffer is too small: a value of 300
        // characters first gives 301, then 300 in the enlarged buffer. Looping covers a value that
        // grows between the calls.
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return {};
        if (length < value.size()) {
            value.resize(length);
            return win32::toUtf8(value);
        }
        value.resize(length);
    }
}

}  // namespace

std::string stateFilePath(std::string_view fileName) {
    const std::string local = environmentVariable(L"LOCALAPPDATA");
    if (local.empty()) return {};
    return local + "\\" + kStateFolder + "\\" + std::string(fileName);
}

// The later members read path_ and not the parameter, which has been moved from, so the class must
// declare path_ before them.
KeptFile::KeptFile(std::string path)
    : path_(std::move(path)),
      fileName_(nameIn(path_)),
      temporaryPrefix_(path_ + "."),
      folders_(foldersOf(path_)),
      notice_("indexcon: the program in memory, not saved, is kept in " + path_ + "\n"),
      failurePrefix_("indexcon: the program in memory was not saved and could not be kept" +
                     (path_.empty() ? std::string() : " in " + path_) + ": ") {}

int KeptFile::writeWhole(const char* bytes, std::size_t size) const noexcept {
    for (const std::string& folder : folders_) {
        if (!CreateDirectoryW(toWide(folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return static_cast<int>(GetLastError());
        }
    }
    const std::wstring temporary = toWide(temporaryPrefix_ + win32::randomDigits() + ".partial");
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    DWORD written = 0;
    // A size beyond a DWORD is cut by the cast and then fails the comparison with written, so a
    // part never passes for the whole.
    bool ok = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size &&
              FlushFileBuffers(file);
    // Read before CloseHandle can change it. The handle has to be closed before the move, as the
    // file was opened unshared.
    DWORD error = GetLastError();
    CloseHandle(file);
    if (ok && !MoveFileExW(temporary.c_str(), toWide(path_).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temporary.c_str());
        // 0 means success to write(), so a failure for which Windows left no code is given one.
        return error != 0 ? static_cast<int>(error) : ERROR_WRITE_FAULT;
    }
    return 0;
}

KeptFile::Reason KeptFile::reasonOf(int) const noexcept { return {}; }

std::string KeptFile::failureNotice(std::string_view reason) const {
    return failurePrefix_ + std::string(reason) + "\n";
}

bool KeptFile::write(std::string_view bytes, std::string& reason) const {
    if (path_.empty()) {
        reason = "no folder to keep it in (LOCALAPPDATA is not set)";
        return false;
    }
    if (const int error = writeWhole(bytes.data(), bytes.size()); error != 0) {
        reason = win32::errorText(static_cast<unsigned long>(error));
        return false;
    }
    return true;
}

// Windows ends the console on Ctrl+C or a closed window from a thread of its
// own, where the program cannot be written safely: the bytes are kept only
// for the exit keys there.
void KeptFile::holdReady(const std::optional<std::string>&) {}

void KeptFile::writeAfterSignal(void*) noexcept {}

}  // namespace platform
