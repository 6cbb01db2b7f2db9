#include "platform/directory_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/file_names.h"
#include "platform/file_reading.h"
#include "platform/linux/file_writing.h"

namespace platform {

namespace {

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    }
    return true;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view ending) {
    return name.size() >= ending.size() &&
           sameIgnoringCase(name.substr(name.size() - ending.size()), ending);
}

// A name that stays inside the directory: no separator, no NUL, not . or ..
bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string errorText(int error) { return std::strerror(error); }

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Owns an open directory stream for one scan.
class DirectoryScan {
public:
    explicit DirectoryScan(const std::string& path) : dir_(::opendir(path.c_str())) {}
    ~DirectoryScan() {
        if (dir_) ::closedir(dir_);
    }
    DirectoryScan(const DirectoryScan&) = delete;
    DirectoryScan& operator=(const DirectoryScan&) = delete;

    bool open() const { return dir_ != nullptr; }
    // The next entry's name; nullopt at the end.
    std::optional<std::string> next() {
        while (dirent* entry = ::readdir(dir_)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") return name;
        }
        return std::nullopt;
    }

private:
    DIR* dir_;
};

// Flushes the directory so the rename itself survives a power loss; a file
// system that cannot do that still has the new file in place.
void syncDirectory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A file the user may not write keeps its content, owner and mode: the
// rename that puts a new file in place needs only the directory's write
// permission, so the file's own protection is asked before anything is
// written. A file with no write permission bit at all is read-only for
// everyone, the superuser included (for whom access() always grants it); a
// read-only file system also counts as write-protected.
bool isWriteProtected(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return (info.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// Creates a fresh hidden temporary file in the directory; -1 on failure.
int createTemporary(const std::string& directory, std::string& path) {
    std::random_device entropy;
    for (int attempt = 0; attempt < 8; ++attempt) {
        path = directory + "/.indexcon-" + std::to_string(entropy()) + ".tmp";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::string pathOf(const std::string& directory, std::string_view name) {
    return directory + "/" + std::string(name);
}

// The name on disk that matches `fileName` without regard to case.
std::optional<std::string> findEntry(const std::string& directory, std::string_view fileName) {
    DirectoryScan scan(directory);
    if (!scan.open()) return std::nullopt;
    std::optional<std::string> found;
    while (std::optional<std::string> name = scan.next()) {
        if (*name == fileName) return name;
        if (!found && sameIgnoringCase(*name, fileName)) found = std::move(name);
    }
    return found;
}

}  // namespace

DirectoryFolder::DirectoryFolder(std::string directory) : directory_(std::move(directory)) {}

std::optional<FolderListing> DirectoryFolder::list(std::string_view extension) {
    DirectoryScan scan(directory_);
    if (!scan.open()) return std::nullopt;
    FolderListing listing;
    while (std::optional<std::string> name = scan.next()) {
        // A name that is only the extension cannot be asked for by name.
        if (name->size() > extension.size() && endsWithIgnoringCase(*name, extension) &&
            isRegularFile(pathOf(directory_, *name))) {
            listing.names.push_back(consoleFileName(*name));
        }
    }
    struct statvfs space {};
    if (::statvfs(directory_.c_str(), &space) == 0) {
        listing.freeBytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    }
    return listing;
}

std::optional<std::string> DirectoryFolder::read(std::string_view shownName) {
    const std::string fileName = diskFileName(shownName);
    if (!isPlainName(fileName)) return std::nullopt;
    std::optional<std::string> entry = findEntry(directory_, fileName);
    if (!entry) return std::nullopt;
    // A pipe or device of that name must not hold the console, nor a huge
    // file fill its memory: the guards of every whole-file read.
    return readRegularFile(pathOf(directory_, *entry), kMaxFileBytes).bytes;
}

bool DirectoryFolder::replace(std::string_view shownName, std::string_view bytes,
                              std::string& reason) {
    const std::string fileName = diskFileName(shownName);
    if (!isPlainName(fileName)) {
        reason = "invalid file name";
        return false;
    }
    std::string target = pathOf(directory_, findEntry(directory_, fileName).value_or(fileName));
    if (isWriteProtected(target)) {
        reason = kWriteProtected;
        return false;
    }
    std::string temporary;
    int fd = createTemporary(directory_, temporary);
    if (fd < 0) {
        reason = errorText(errno);
        return false;
    }
    // A replaced file keeps its permissions; a new one gets the usual ones.
    struct stat old {};
    const bool written = (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode) ||
                          ::fchmod(fd, old.st_mode & 07777) == 0) &&
                         writeAll(fd, bytes);
    if (const int error =
            replaceWith(fd, written, written ? 0 : errno, temporary.c_str(), target.c_str());
        error != 0) {
        reason = errorText(error);
        return false;
    }
    syncDirectory(directory_);
    return true;
}

}  // namespace platform
