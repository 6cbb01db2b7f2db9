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

// Connects to `path`; -1 with `message` set when nobody serves it.
int connectTo(const std::string& path, std::string& message);

// The process that serves `path`: its pid, -1 when one serves it but its pid
// cannot be had (its queue is full), 0 when nobody does.
long servingProcess(const std::string& path);

// True when the peer of a connected socket runs as this process's user.
bool peerIsThisUser(int fd);

}  // namespace simlink
