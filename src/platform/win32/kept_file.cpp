#include "platform/kept_file.h"

#include <windows.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr const char* kStateFolder = "indexcon";

// The folders of `path` below its drive, the file's own folder last.
std::vector<std::string> foldersOf(const std::string& path) {
    std::vector<std::string> folders;
    for (std::size_t slash = path.find('\\', 3); slash != std::string::npos;
         slash = path.find('\\', slash + 1)) {
        folders.push_back(path.substr(0, slash));
    }
    return folders;
}

}  // namespace

std::string stateFilePath(std::string_view fileName) {
    const char* local = std::getenv("LOCALAPPDATA");
    if (local == nullptr || local[0] == '\0') return {};
    return std::string(local) + "\\" + kStateFolder + "\\" + std::string(fileName);
}

KeptFile::KeptFile(std::string path)
    : path_(std::move(path)),
      temporary_(path_ + "." + std::to_string(GetCurrentProcessId()) + ".partial"),
      folders_(foldersOf(path_)),
      notice_("indexcon: the program in memory, not saved, is kept in " + path_ + "\n") {}

int KeptFile::writeWhole(const char* bytes, std::size_t size) const noexcept {
    for (const std::string& folder : folders_) {
        if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return static_cast<int>(GetLastError());
        }
    }
    HANDLE file = CreateFileA(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    DWORD written = 0;
    bool ok = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) &&
              written == size && FlushFileBuffers(file);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (ok && !MoveFileExA(temporary_.c_str(), path_.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) {
        DeleteFileA(temporary_.c_str());
        return error != 0 ? static_cast<int>(error) : 1;
    }
    return 0;
}

bool KeptFile::write(std::string_view bytes, std::string& reason) const {
    if (path_.empty()) {
        reason = "no folder to keep it in (LOCALAPPDATA is not set)";
        return false;
    }
    if (const int error = writeWhole(bytes.data(), bytes.size()); error != 0) {
        reason = "Windows error " + std::to_string(error);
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
