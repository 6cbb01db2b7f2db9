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
      temporary_(path_ + "." + std::to_string(::getpid()) + ".partial"),
      folders_(foldersOf(path_)),
      notice_("indexcon: the program in memory, not saved, is kept in " + path_ + "\n") {}

int KeptFile::writeWhole(const char* bytes, std::size_t size) const noexcept {
    for (const std::string& folder : folders_) {
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
    const int fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    const bool written = writeAll(fd, bytes, size);
    if (const int error = replaceWith(fd, written, written ? 0 : errno, temporary_.c_str(),
                                      path_.c_str());
        error != 0) {
        return error;
    }
    if (!folders_.empty()) {
        const int folder = ::open(folders_.back().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::fsync(folder);
            ::close(folder);
        }
    }
    return 0;
}

bool KeptFile::write(std::string_view bytes, std::string& reason) const {
    if (path_.empty() || path_[0] != '/') {
        reason = "no folder to keep it in (neither XDG_STATE_HOME nor HOME is set)";
        return false;
    }
    if (const int error = writeWhole(bytes.data(), bytes.size()); error != 0) {
        reason = std::strerror(error);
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
    if (index < 0 || self->path_.empty() || self->path_[0] != '/') return;
    const std::string& bytes = self->ready_[index];
    if (self->writeWhole(bytes.data(), bytes.size()) == 0) {
        writeAll(STDERR_FILENO, self->notice_.data(), self->notice_.size());
    }
}

}  // namespace platform
