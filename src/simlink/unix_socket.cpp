#include "simlink/unix_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace simlink {

namespace {

constexpr int kBacklog = 16;

bool addressOf(const std::string& path, sockaddr_un& address, std::string& message) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        message = "socket path '" + path + "' is empty or longer than " +
                  std::to_string(sizeof(address.sun_path) - 1) + " bytes";
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int newSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Binds with mode 0600 from the start: no moment in which others may connect.
bool bindPrivately(int fd, const sockaddr_un& address) {
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int bindErrno = errno;
    ::umask(previous);
    errno = bindErrno;
    return bound == 0;
}

// The process that accepts connections at the socket file `address` names:
// its pid (from the peer credentials of a probe connection), -1 for a live
// listener whose queue is full, 0 when nobody serves it.
long probeServer(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return 0;
    long pid = 0;
    if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        ucred peer{};
        socklen_t size = sizeof(peer);
        pid = ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0
                  ? peer.pid
                  : -1;
    } else if (errno == EAGAIN) {
        pid = -1;
    }
    ::close(probe);
    return pid;
}

// A socket file already at `path`: replaced (and `fd` bound there) when
// nobody serves it; a live one or a file of another kind is left alone.
bool replaceStale(const std::string& path, const sockaddr_un& address, int fd,
                  ListenRefusal& why, std::string& message) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        message = path + " exists and is not a socket; it is left alone";
        return false;
    }
    if (const long holder = probeServer(address); holder != 0) {
        why = ListenRefusal::InUse;
        message = path + " is served by a running console" +
                  (holder > 0 ? " (process " + std::to_string(holder) + ")" : std::string()) +
                  "; it is left alone";
        return false;
    }
    if (::unlink(path.c_str()) != 0 || !bindPrivately(fd, address)) {
        message = systemError("cannot replace the stale socket", path);
        return false;
    }
    return true;
}

}  // namespace

std::string defaultSocketPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] != '\0') {
        return std::string(runtime) + "/indexcon-sim.sock";
    }
    return "/tmp/indexcon-sim-" + std::to_string(::getuid()) + ".sock";
}

int listenAt(const std::string& path, ListenRefusal& why, std::string& message) {
    why = ListenRefusal::Failed;
    sockaddr_un address;
    if (!addressOf(path, address, message)) return -1;
    const int fd = newSocket();
    if (fd < 0) {
        message = systemError("cannot make a socket for", path);
        return -1;
    }
    const bool bound = bindPrivately(fd, address) ||
                       (errno == EADDRINUSE && replaceStale(path, address, fd, why, message));
    if (!bound) {
        if (message.empty()) message = systemError("cannot listen at", path);
        ::close(fd);
        return -1;
    }
    if (::listen(fd, kBacklog) != 0) {
        message = systemError("cannot listen at", path);
        ::close(fd);
        return -1;
    }
    why = ListenRefusal::None;
    return fd;
}

int connectTo(const std::string& path, std::string& message) {
    sockaddr_un address;
    if (!addressOf(path, address, message)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        message = systemError("cannot connect to", path);
        if (fd >= 0) ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

long servingProcess(const std::string& path) {
    sockaddr_un address;
    std::string message;
    return addressOf(path, address, message) ? probeServer(address) : 0;
}

bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

}  // namespace simlink
