// Unix-domain stream sockets for the live link: where it listens, listening
// with a stale socket file replaced and a live one left alone, connecting.
// Every descriptor here is non-blocking and closed on exec.
#pragma once

#include <string>

namespace simlink {

// $XDG_RUNTIME_DIR/indexcon-sim.sock, or /tmp/indexcon-sim-UID.sock where
// that variable is unset or empty.
std::string defaultSocketPath();

// Why listenAt() did not listen.
enum class ListenRefusal { None, InUse, Failed };

// Listens at `path` with mode 0600. A socket file there that nobody serves
// is replaced; one that a live process serves is left alone (InUse); any
// other file is never removed (Failed). Returns the descriptor, or -1 with
// `why` and `message` set.
int listenAt(const std::string& path, ListenRefusal& why, std::string& message);

// Why connectTo() did not connect.
enum class ConnectFailure {
    None,
    NotServed,  // no socket there, or nobody listens at it
    Busy,       // a listener that takes no connection now (its queue is full)
    OtherUser,  // a listener of another user (LinkClient refuses it)
    Failed,     // any other reason (the message says which)
};

// Connects to `path` without waiting for a listener that takes no
// connection (a full queue is Busy at once; a connection in progress is
// waited for at most kConnectWaitMs): -1 with `message` and `why` set.
int connectTo(const std::string& path, std::string& message, ConnectFailure& why);
inline constexpr int kConnectWaitMs = 200;

// Who listens at a socket path, as a probe connection finds out.
struct SocketListener {
    bool live = false;     // someone listens there
    bool busy = false;     // ... but takes no connection now (its queue is full)
    // It runs as this process's user: by its credentials, or, while its
    // queue is full, by the owner of the socket file.
    bool thisUser = true;
    long pid = 0;  // its process, 0 when unknown (its queue is full)
};
SocketListener listenerAt(const std::string& path);
// The listener in words: "a running console (process 12)", "another
// user's process (12)", "another user's process (its queue is full)".
std::string describeListener(const SocketListener& listener);

// True when the peer of a connected socket runs as this process's user.
bool peerIsThisUser(int fd);

}  // namespace simlink
