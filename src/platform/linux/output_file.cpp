/*
 * Output goes into a uniquely named temporary in the target's folder and is renamed over the
 * target on commit(), so a failed run leaves an earlier file of that name as it was. open() sets
 * up the handle and both names, write() remembers its first error, and commit() then renames or
 * removes the temporary; discard() drops whatever was not committed. openLogFile() stands apart:
 * it empties an existing file in place, so its checks are stricter.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/file_writing.h"

namespace platform {

namespace {

std::string wordsFor(int error) { return std::strerror(error); }

// Why a name that exists may not be written over, or empty when it may:
// a regular file, or a link to one (which the rename replaces).
std::string refusalOf(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (S_ISFIFO(info.st_mode)) return "it is a FIFO, not a regular file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "it is a device, not a regular file";
    return "it is not a regular file";
}

// The folder part of `path` with its separator ("" for a name alone).
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Why the log open as `fd` may not be emptied, or empty when it may: only
// a regular file of the user's own with no other name.
std::string logRefusal(int fd) {
    // Asks the descriptor, not the path, so the answer holds for the very file that is emptied
    // afterwards.
    struct stat info {};
    if (::fstat(fd, &info) != 0) return wordsFor(errno);
    if (std::string refusal = refusalOf(info); !refusal.empty()) return refusal;
    if (info.st_uid != ::geteuid()) return "it belongs to another user";
    if (info.st_nlink > 1) return "it has other names (hard links), which would be emptied with it";
    return {};
}

}  // namespace

OutputFile::~OutputFile() { discard(); }

bool OutputFile::open(const std::string& target, const std::string& ending, std::string& error) {
    discard();
    struct stat info {};
    // stat() follows links, so a link is judged by what it leads to; a dangling one gives ENOENT
    // and counts as a new name.
    if (::stat(target.c_str(), &info) == 0) {
        if (std::string refusal = refusalOf(info); !refusal.empty()) {
            error = refusal;
            return false;
        }
    } else if (errno != ENOENT) {
        error = wordsFor(errno);
        return false;
    }
    // Reached by names that do not exist: "" and "new/" both give ENOENT above, yet neither leaves
    // a file name to rename to.
    if (target.empty() || target.back() == '/') {
        error = "it is a folder";
        return false;
    }
    const std::string folder = folderOf(target);
    const int folderFd = folder.empty() ? AT_FDCWD : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0 && !folder.empty()) {
        error = wordsFor(errno);
        return false;
    }
    char name[64];
    const int fd = createUniqueFile(folderFd, ".indexcon-", ending.c_str(), 0666, name, sizeof name);
    // Saved because the close() below may overwrite errno.
    const int openError = errno;
    if (folderFd != AT_FDCWD) ::close(folderFd);
    if (fd < 0) {
        error = wordsFor(openError);
        return false;
    }
    target_ = target;
    temporary_ = folder + name;
    handle_ = fd;
    writeError_.clear();
    return true;
}

bool OutputFile::write(const char* bytes, std::size_t size) {
    // After one failure nothing more is written, so commit() reports the original cause.
    if (handle_ == kNone || !writeError_.empty()) return false;
    if (writeAll(static_cast<int>(handle_), bytes, size)) return true;
    writeError_ = wordsFor(errno);
    return false;
}

std::FILE* OutputFile::separateStream() {
    if (handle_ == kNone) return nullptr;
    // The copy shares the file offset with handle_ but is closed on its own. Errors on the stream
    // never reach writeError_, so the caller must flush and check it before commit().
    const int copy = ::fcntl(static_cast<int>(handle_), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    std::FILE* stream = ::fdopen(copy, "wb");
    if (stream == nullptr) ::close(copy);
    return stream;
}

bool OutputFile::commit(std::string& error) {
    if (handle_ == kNone) {
        error = "it was not opened";
        return false;
    }
    // close() can report a delayed write error; it counts unless an earlier one is already kept.
    if (::close(static_cast<int>(handle_)) != 0 && writeError_.empty()) writeError_ = wordsFor(errno);
    handle_ = kNone;
    if (writeError_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        writeError_ = wordsFor(errno);
    }
    if (writeError_.empty()) {
        // The name is forgotten so that a later discard(), also from the destructor, has nothing
        // to unlink.
        temporary_.clear();
        return true;
    }
    error = writeError_;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    return false;
}

void OutputFile::discard() {
    if (handle_ != kNone) ::close(static_cast<int>(handle_));
    handle_ = kNone;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

int openLogFile(const std::string& path, std::string& error) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            error = "it is a symbolic link, which is not followed";
            return -1;
        }
        if (std::string refusal = refusalOf(info); !refusal.empty()) {
            error = refusal;
            return -1;
        }
    }
    // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO put there since the look
    // above is neither followed nor waited on.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    // A FIFO without a reader fails here with ENXIO; one with a reader opens and is refused by
    // logRefusal().
    if (fd < 0) {
        error = errno == ELOOP ? "it is a symbolic link, which is not followed" : wordsFor(errno);
        return -1;
    }
    std::string refusal = logRefusal(fd);
    // Emptied here rather than with O_TRUNC, which would wipe the file before logRefusal() had
    // judged it. O_NONBLOCK served the open alone and is taken off again.
    if (refusal.empty() && (::ftruncate(fd, 0) != 0 ||
                            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)) {
        refusal = wordsFor(errno);
    }
    if (refusal.empty()) return fd;
    ::close(fd);
    error = refusal;
    return -1;
}

}  // namespace platform
