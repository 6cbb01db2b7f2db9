/*
 * Makes, connects and probes Unix-domain stream sockets, so that a path which somebody still
 * serves is not taken over. listenAt binds first and turns to replaceStale only when the address
 * is in use; that probes the path with a real connection and unlinks the file when no live
 * listener is found. connectTo and the probe share connectNow and busyError, so both judge a full
 * queue or a timeout alike. Errors travel as errno values until systemError words them, so errno
 * has to survive the calls in between. A returned descriptor belongs to the caller.
 */
#include "simlink/unix_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace simlink {

namespace {

constexpr int kBacklog = 16;

// The size test is strict because the terminating NUL needs a byte too: with Linux's 108-byte
// sun_path the longest path taken is 107 bytes.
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

// Reads errno itself, so call it before anything else can change errno, or set errno again first
// as connectTo does.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Binds with mode 0600 from the start: no moment in which others may connect.
bool bindPrivately(int fd, const sockaddr_un& address) {
    // The mask takes away everything but the owner's read and write: 0777 without 0177 is 0600. It
    // holds for the whole process, so it is put back right after the bind.
    const mode_t previous = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // listenAt tests errno for EADDRINUSE after this returns, so the value from bind is carried
    // past the umask call.
    const int bindErrno = errno;
    ::umask(previous);
    errno = bindErrno;
    return bound == 0;
}

// Whether the socket file at `path` belongs to this process's user.
bool fileOfThisUser(const std::string& path) {
    // lstat judges a symbolic link itself, not its target. When it fails, for example because the
    // file is gone, the answer is false.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::getuid();
}

// Connects the non-blocking `fd` to `address`: 0 once connected, else the
// error. A listener whose queue is full gives EAGAIN at once; a connection
// in progress is waited for at most kConnectWaitMs (then ETIMEDOUT).
int connectNow(int fd, const sockaddr_un& address) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return 0;
    // An interrupted connect goes on in the background, so EINTR is waited out like EINPROGRESS
    // instead of calling connect again.
    if (errno != EINPROGRESS && errno != EINTR) return errno;
    // The deadline is fixed once, so signals that restart the poll cannot lengthen the total wait.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectWaitMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd done{fd, POLLOUT, 0};
        // Clamped at 0 because poll takes a negative timeout as "wait for ever"; with the deadline
        // passed it checks once and returns.
        const int ready = ::poll(&done, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return ready == 0 ? ETIMEDOUT : errno;
        // Being writable only says that the attempt is over. SO_ERROR says how it ended, with 0
        // for connected.
        int error = 0;
        socklen_t size = sizeof(error);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
        return error;
    }
}

// These errors mean that a listener exists but takes no connection now. Both callers report it as
// busy, and replaceStale therefore keeps its socket file.
bool busyError(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == ETIMEDOUT; }

// Who accepts connections at the socket file `address` names, from the
// credentials of a probe connection (the listener's, recorded when it
// started to listen); nobody when it cannot be connected to.
SocketListener probeServer(const sockaddr_un& address, const std::string& path) {
    // Starts as not live but with thisUser true, so thisUser means something only once live is
    // set.
    SocketListener found;
    const int probe = newSocket();
    if (probe < 0) return found;
    const int error = connectNow(probe, address);
    if (error == 0) {
        found.live = true;
        ucred peer{};
        socklen_t size = sizeof(peer);
        const bool known = ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
        // A listener whose credentials cannot be read is not believed to be ours.
        found.thisUser = known && peer.uid == ::getuid();
        found.pid = known && peer.pid > 0 ? peer.pid : 0;
    } else if (busyError(error)) {
        // Without a connection there are no peer credentials to read, so the file's owner stands
        // in for them and pid stays 0.
        found.live = found.busy = true;
        found.thisUser = fileOfThisUser(path);
    }
    ::close(probe);
    return found;
}

// A socket file already at `path`: replaced (and `fd` bound there) when
// nobody serves it; a live one or a file of another kind is left alone.
bool replaceStale(const std::string& path, const sockaddr_un& address, int fd,
                  ListenRefusal& why, std::string& message) {
    struct stat info {};
    // A symbolic link is not followed: even one that leads to a socket counts as a file of another
    // kind and stays.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        message = path + " exists and is not a socket; it is left alone";
        return false;
    }
    if (const SocketListener holder = probeServer(address, path); holder.live) {
        why = ListenRefusal::InUse;
        message = path + " is served by " + describeListener(holder) + "; it is left alone";
        return false;
    }
    // bind never takes over an existing file, so the unlink has to come first. The failed first
    // bind left `fd` unbound, which is why it can be used again here.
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
    // Set first so that every early return reports Failed; only replaceStale (InUse) and the
    // successful end (None) change it.
    why = ListenRefusal::Failed;
    sockaddr_un address;
    if (!addressOf(path, address, message)) return -1;
    const int fd = newSocket();
    if (fd < 0) {
        message = systemError("cannot make a socket for", path);
        return -1;
    }
    // The errno left by bindPrivately decides: only EADDRINUSE leads to the stale check, while a
    // missing directory, for instance, fails straight away.
    const bool bound = bindPrivately(fd, address) ||
                       (errno == EADDRINUSE && replaceStale(path, address, fd, why, message));
    if (!bound) {
        // replaceStale words its own refusals. A message still empty here means that the first
        // bind failed for another reason, whose errno is still in place; `message` should come in
        // empty for this.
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

int connectTo(const std::string& path, std::string& message, ConnectFailure& why) {
    why = ConnectFailure::Failed;
    sockaddr_un address;
    if (!addressOf(path, address, message)) return -1;
    const int fd = newSocket();
    if (fd < 0) {
        message = systemError("cannot make a socket for", path);
        return -1;
    }
    const int error = connectNow(fd, address);
    if (error == 0) {
        why = ConnectFailure::None;
        return fd;
    }
    ::close(fd);
    // close may have changed errno, and systemError below reads it.
    errno = error;
    if (busyError(error)) {
        why = ConnectFailure::Busy;
        SocketListener holder;
        holder.live = holder.busy = true;
        holder.thisUser = fileOfThisUser(path);
        message = path + " is served by " + describeListener(holder) +
                  ", which takes no connection now";
    } else {
        // ENOENT means no file at the path, ECONNREFUSED a socket file without a listener. Other
        // errors, such as EACCES, stay Failed.
        if (error == ENOENT || error == ECONNREFUSED) why = ConnectFailure::NotServed;
        message = systemError("cannot connect to", path);
    }
    return -1;
}

SocketListener listenerAt(const std::string& path) {
    sockaddr_un address;
    std::string message;
    // A path that is empty or too long gives the default answer, not live, and its message is
    // dropped.
    return addressOf(path, address, message) ? probeServer(address, path) : SocketListener{};
}

std::string describeListener(const SocketListener& listener) {
    const std::string who = listener.thisUser ? "a running console" : "another user's process";
    if (listener.pid > 0) {
        return who + (listener.thisUser ? " (process " : " (") + std::to_string(listener.pid) + ")";
    }
    // Reached only without a pid, which is how probeServer and connectTo describe a busy listener.
    return who + (listener.busy ? " (its queue is full)" : "");
}

bool peerIsThisUser(int fd) {
    // Credentials that cannot be read count as another user's, so a failure never answers true.
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

}  // namespace simlink
