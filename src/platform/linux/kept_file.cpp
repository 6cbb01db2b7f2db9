#include "platform/kept_file.h"

#include "platform/linux/file_writing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr const char* kStateFolder = "indexcon";

// The failures of writeWhole() that are no system error: the folder found
// is refused.
constexpr int kFolderIsLink = -1;
constexpr int kFolderNotOwn = -2;
constexpr int kFolderOpenToOthers = -3;
constexpr int kNoFolder = -4;  // no home to keep it in

bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// The folders of `path` from the top down, the file's own folder last.
std::vector<std::string> foldersOf(const std::string& path) {
    std::vector<std::string> folders;
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        folders.push_back(path.substr(0, slash));
    }
    return folders;
}

std::string nameIn(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opens the kept file's own folder, made with mode 0700 if missing; the
// descriptor, or -1 with `failure` set (an errno or a refusal above). A
// link is not followed, and only a folder of the user's own that nobody
// else may enter is taken.
int openPrivateFolder(const char* folder, int& failure) noexcept {
    if (::mkdir(folder, 0700) != 0 && errno != EEXIST) {
        failure = errno;
        return -1;
    }
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        failure = errno;
        // A link is refused as ELOOP or, with O_DIRECTORY, as ENOTDIR.
        struct stat link {};
        if (::lstat(folder, &link) == 0 && S_ISLNK(link.st_mode)) failure = kFolderIsLink;
        return -1;
    }
    struct stat info {};
    failure = ::fstat(fd, &info) != 0         ? errno
              : info.st_uid != ::geteuid()    ? kFolderNotOwn
              : (info.st_mode & 077) != 0     ? kFolderOpenToOthers
                                              : 0;
    if (failure == 0) return fd;
    ::close(fd);
    return -1;
}

}  // namespace

std::string stateFilePath(std::string_view fileName) {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string folder;
    if (absolute(state)) {
        folder = state;
    } else if (const char* home = std::getenv("HOME"); absolute(home)) {
        folder = std::string(home) + "/.local/state";
    } else {
        return {};
    }
    return folder + "/" + kStateFolder + "/" + std::string(fileName);
}

KeptFile::KeptFile(std::string path)
    : path_(std::move(path)),
      fileName_(nameIn(path_)),
      temporaryPrefix_(fileName_ + "."),
      folders_(foldersOf(path_)),
      notice_("indexcon: the program in memory, not saved, is kept in " + path_ + "\n"),
      failurePrefix_("indexcon: the program in memory was not saved and could not be kept" +
                     (path_.empty() ? std::string() : " in " + path_) + ": ") {}

int KeptFile::writeWhole(const char* bytes, std::size_t size) const noexcept {
    if (path_.empty() || path_[0] != '/' || folders_.empty()) return kNoFolder;
    for (std::size_t i = 0; i + 1 < folders_.size(); ++i) {
        if (::mkdir(folders_[i].c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    int failure = 0;
    const int folder = openPrivateFolder(folders_.back().c_str(), failure);
    if (folder < 0) return failure;
    char temporary[256];
    const int fd = createUniqueFile(folder, temporaryPrefix_.c_str(), ".partial", 0600, temporary,
                                    sizeof temporary);
    if (fd < 0) {
        failure = errno;
    } else {
        failure = writeAll(fd, bytes, size) ? 0 : errno;
        if (failure == 0 && ::fsync(fd) != 0) failure = errno;
        if (::close(fd) != 0 && failure == 0) failure = errno;
        // The rename puts a new name in place: a link at the file's name is
        // replaced, never written through.
        if (failure == 0 && ::renameat(folder, temporary, folder, fileName_.c_str()) != 0) failure = errno;
        if (failure != 0) {
            ::unlinkat(folder, temporary, 0);
        } else {
            ::fsync(folder);
        }
    }
    ::close(folder);
    return failure;
}

KeptFile::Reason KeptFile::reasonOf(int failure) const noexcept {
    Reason reason;
    const char* folder = folders_.empty() ? "" : folders_.back().c_str();
    // "the folder FOLDER WHAT", in pieces a signal handler may write.
    const auto folderReason = [](const char* name, const char* what) noexcept {
        Reason about;
        about.pieces[0] = "the folder ";
        about.pieces[1] = name;
        about.pieces[2] = what;
        return about;
    };
    switch (failure) {
        case kNoFolder:
            reason.pieces[0] = "no folder to keep it in (neither XDG_STATE_HOME nor HOME is set)";
            break;
        case kFolderIsLink: return folderReason(folder, " is a symbolic link, which is not followed");
        case kFolderNotOwn: return folderReason(folder, " belongs to another user");
        case kFolderOpenToOthers:
            return folderReason(folder, " is open to other users (it must have mode 0700)");
        default:
            // The C library's table of words, which takes no lock and
            // allocates nothing, unlike strerror().
            reason.pieces[0] = ::strerrordesc_np(failure);
            if (reason.pieces[0] == nullptr) reason.pieces[0] = "unknown error";
    }
    return reason;
}

std::string KeptFile::failureNotice(std::string_view reason) const {
    return failurePrefix_ + std::string(reason) + "\n";
}

bool KeptFile::write(std::string_view bytes, std::string& reason) const {
    if (const int failure = writeWhole(bytes.data(), bytes.size()); failure != 0) {
        reason.clear();
        for (const char* piece : reasonOf(failure).pieces) {
            if (piece != nullptr) reason += piece;
        }
        return false;
    }
    return true;
}

void KeptFile::holdReady(const std::optional<std::string>& bytes) {
    if (!bytes) {
        readyIndex_.store(-1);
        return;
    }
    // The buffer a handler is not reading: the one not held ready.
    const int spare = readyIndex_.load() == 0 ? 1 : 0;
    ready_[spare] = *bytes;
    readyIndex_.store(spare);
}

void KeptFile::writeAfterSignal(void* keptFile) noexcept {
    const auto* self = static_cast<const KeptFile*>(keptFile);
    const int index = self->readyIndex_.load();
    if (index < 0) return;
    const std::string& bytes = self->ready_[index];
    const int failure = self->writeWhole(bytes.data(), bytes.size());
    if (failure == 0) {
        writeAll(STDERR_FILENO, self->notice_.data(), self->notice_.size());
        return;
    }
    writeAll(STDERR_FILENO, self->failurePrefix_.data(), self->failurePrefix_.size());
    for (const char* piece : self->reasonOf(failure).pieces) {
        if (piece != nullptr) writeAll(STDERR_FILENO, piece, std::strlen(piece));
    }
    writeAll(STDERR_FILENO, "\n", 1);
}

}  // namespace platform
