// The byte streams of Linux: file descriptors (a Unix socket, a socket pair
// to a child program, or standard input and output), never blocking on a
// read, waited on with poll.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/byte_stream.h"

extern char** environ;

namespace platform {

namespace {

// Reads the flags first, so that the ones already set on the descriptor survive.
void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string userName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    // A user without an entry gives 0 with `found` still null, so both are checked; the number
    // then stands in for the name.
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return "uid " + std::to_string(uid);
}

std::string socketPeer(int fd) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    // The kernel supplies these credentials, not the peer itself, and they date from when the
    // connection was made.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return "an unknown process";
    }
    return "process " + std::to_string(credentials.pid) + " (user " + userName(credentials.uid) + ")";
}

// The program on the far side of standard streams: the ssh peer when ssh
// started this one, else the process that did.
std::string standardStreamsPeer() {
    const char* ssh = std::getenv("SSH_CONNECTION");
    if (ssh != nullptr && *ssh != '\0') {
        std::string text(ssh);
        const std::size_t first = text.find(' ');
        // The variable holds the client's address, its port, the server's address and its port,
        // separated by spaces. For "host 5000 server 22", `first` is 4 and `second` is 9, which
        // gives "host" and "5000". Without a first space the search starts at npos and finds
        // nothing, and the parent process is named instead.
        const std::size_t second = text.find(' ', first == std::string::npos ? first : first + 1);
        if (first != std::string::npos && second != std::string::npos) {
            return "ssh peer " + text.substr(0, first) + " port " +
                   text.substr(first + 1, second - first - 1) + " (user " + userName(getuid()) + ")";
        }
    }
    return "process " + std::to_string(getppid()) + " (user " + userName(getuid()) + ")";
}

void awaitFd(int fd, short events, double seconds) {
    if (seconds <= 0) return;
    pollfd waiting{fd, events, 0};
    // Rounded up, so that a wait of 0.0004 s is 1 ms and not 0, which would make the caller spin.
    // The result is ignored: a timeout, a signal and a ready descriptor all just return, and the
    // next read or write finds out which it was.
    poll(&waiting, 1, static_cast<int>(std::ceil(seconds * 1000.0)));
}

// Serves sockets, child programs and the standard streams alike; the Ends given to it decide what
// the destructor closes and whether it waits for a child.
class FdStream final : public ByteStream {
public:
    struct Ends {
        int in = -1;
        int out = -1;
        bool socket = false;   // `in` and `out` are one socket
        bool owned = true;     // closed with the stream (not standard streams)
        pid_t child = -1;      // the program at the far end, ended with the stream
        int childErrors = -1;  // its standard error
    };

    FdStream(Ends ends, std::string peer) : ends_(ends), peer_(std::move(peer)) {}

    ~FdStream() override {
        if (ends_.owned) {
            ::close(ends_.in);
            // For a socket both ends are one descriptor, and closing it twice could hit an
            // unrelated file that has since been given the same number.
            if (ends_.out != ends_.in) ::close(ends_.out);
        }
        if (ends_.childErrors >= 0) ::close(ends_.childErrors);
        if (ends_.child > 0) {
            // ssh ends when its standard input closes; a hung one is ended.
            int status = 0;
            // Closing the socket above is what tells the child to finish, so it must come before
            // this wait. The child gets 50 checks 10 ms apart, about half a second.
            for (int i = 0; i < 50 && waitpid(ends_.child, &status, WNOHANG) == 0; ++i) usleep(10000);
            // If the loop has already reaped the child, this returns -1 and not 0, so no signal
            // goes to a process number that may be in use again.
            if (waitpid(ends_.child, &status, WNOHANG) == 0) {
                kill(ends_.child, SIGTERM);
                // Waits without a limit until the child is gone, so that it leaves no zombie.
                waitpid(ends_.child, &status, 0);
            }
        }
    }

    // Three outcomes besides bytes: `closed` at the end of the input, `error` on a failure, and
    // neither when nothing is waiting yet. `size` must not be 0, because a read of 0 bytes would
    // look like the end.
    StreamResult read(char* into, std::size_t size) override {
        for (;;) {
            const ssize_t got = ::read(ends_.in, into, size);
            StreamResult result;
            if (got > 0) {
                result.count = static_cast<std::size_t>(got);
            } else if (got == 0) {
                result.closed = true;
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                result.error = std::strerror(errno);
            }
            return result;
        }
    }

    StreamResult write(std::string_view bytes) override {
        for (;;) {
            // MSG_NOSIGNAL turns a vanished reader into an EPIPE error instead of a SIGPIPE that
            // would end this program. The count may be smaller than what was given; the caller
            // keeps the rest and offers it again.
            const ssize_t put =
                ends_.socket ? ::send(ends_.out, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                             : ::write(ends_.out, bytes.data(), bytes.size());
            StreamResult result;
            if (put >= 0) {
                result.count = static_cast<std::size_t>(put);
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                result.error = std::strerror(errno);
            }
            return result;
        }
    }

    void awaitReadable(double seconds) override { awaitFd(ends_.in, POLLIN, seconds); }
    void awaitWritable(double seconds) override { awaitFd(ends_.out, POLLOUT, seconds); }
    WaitHandle readable() override { return ends_.in; }
    std::string peer() const override { return peer_; }

    std::string farEndErrors() override {
        std::string text;
        if (ends_.childErrors < 0) return text;
        char bytes[512];
        // At most 8 reads of 512 bytes, 4096 in one call, so that a chatty child cannot hold the
        // caller here; what is left waits for the next call. An empty pipe ends the loop at once,
        // because runConnected() made it non-blocking.
        for (int i = 0; i < 8; ++i) {
            const ssize_t got = ::read(ends_.childErrors, bytes, sizeof bytes);
            if (got <= 0) break;
            text.append(bytes, static_cast<std::size_t>(got));
        }
        return text;
    }

private:
    Ends ends_;
    std::string peer_;
};

// Owns the listening descriptor and, unless `path` is empty, the socket file, which is removed
// with the listener.
class UnixListener final : public StreamListener {
public:
    UnixListener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~UnixListener() override {
        ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }

    std::unique_ptr<ByteStream> accept() override {
        // The flags are set as the connection is taken, so a program started from another thread
        // cannot inherit it in between.
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // Nobody waiting and a real failure both give nullptr.
        if (fd < 0) return nullptr;
        FdStream::Ends ends;
        ends.in = ends.out = fd;
        ends.socket = true;
        return std::make_unique<FdStream>(ends, socketPeer(fd));
    }
    WaitHandle readable() override { return fd_; }

private:
    int fd_;
    std::string path_;
};

}  // namespace

// Starts the program with one end of a socket pair as both its standard input and output, and a
// pipe as its standard error. The stream returned owns the other ends and the child. On failure it
// returns nullptr with `error` set and every descriptor closed.
std::unique_ptr<ByteStream> runConnected(const std::vector<std::string>& command, std::string& error) {
    if (command.empty()) {
        error = "no command to run";
        return nullptr;
    }
    int pair[2];
    int errors[2];
    // Close-on-exec keeps these descriptors out of the child; the copies that dup2 makes below do
    // not carry the flag and stay open there.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (pipe2(errors, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        ::close(pair[0]);
        ::close(pair[1]);
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    std::vector<char*> argv;
    // The pointers lead into `command`, which must stay unchanged until the spawn; the cast is
    // needed because the argument list is declared non-const.
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // Returns the error number itself and leaves errno alone, hence strerror(spawned) below. A
    // name without a slash is looked up in PATH.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    ::close(errors[1]);
    if (spawned != 0) {
        error = "cannot run " + command[0] + ": " + std::strerror(spawned);
        ::close(pair[0]);
        ::close(errors[0]);
        return nullptr;
    }
    // Only our ends change: each end has its own flags, so the child still sees ordinary blocking
    // streams.
    setNonBlocking(pair[0]);
    setNonBlocking(errors[0]);
    FdStream::Ends ends;
    ends.in = ends.out = pair[0];
    ends.socket = true;
    ends.child = child;
    ends.childErrors = errors[0];
    return std::make_unique<FdStream>(ends, "process " + std::to_string(child));
}

std::unique_ptr<ByteStream> connectUnixSocket(const std::string& path, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for a closing zero byte, which the zeroed `address` already holds:
    // with the 108 bytes of Linux, at most 107 characters.
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        error = "'" + path + "' is no socket path";
        return nullptr;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot connect to " + path + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    // Made non-blocking only after connect(), which therefore either succeeds or fails outright
    // instead of being left in progress.
    setNonBlocking(fd);
    FdStream::Ends ends;
    ends.in = ends.out = fd;
    ends.socket = true;
    return std::make_unique<FdStream>(ends, socketPeer(fd));
}

std::unique_ptr<ByteStream> standardStreams() {
    setNonBlocking(STDIN_FILENO);
    FdStream::Ends ends;
    ends.in = STDIN_FILENO;
    ends.out = STDOUT_FILENO;
    // The standard streams belong to the whole process and stay open when this stream goes.
    ends.owned = false;
    return std::make_unique<FdStream>(ends, standardStreamsPeer());
}

std::unique_ptr<StreamListener> unixListener(int fd, std::string path) {
    return std::make_unique<UnixListener>(fd, std::move(path));
}

}  // namespace platform
