// A two-way byte connection to another program: a Unix socket, the pipes
// of a child program (ssh, whose standard input and output carry the
// connection), or this program's own standard input and output. Reads and
// writes never block; the waits have a limit. Each system's backend defines
// the factories below.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wait_source.h"

namespace platform {

// What a read or a write did: `count` bytes moved (0: none could be, now);
// `closed` when the far end has closed; `error` when the connection broke.
struct StreamResult {
    std::size_t count = 0;
    bool closed = false;
    std::string error;
    bool failed() const { return closed || !error.empty(); }
};

class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Takes up to `size` bytes that have arrived.
    virtual StreamResult read(char* into, std::size_t size) = 0;
    // Sends what can go now of `bytes`.
    virtual StreamResult write(std::string_view bytes) = 0;
    // Waits at most `seconds` until a read has something to give (bytes,
    // or the end), or a write room.
    virtual void awaitReadable(double seconds) = 0;
    virtual void awaitWritable(double seconds) = 0;
    // Signalled (Windows) or readable (Linux) while a read has something to give.
    virtual WaitHandle readable() = 0;
    // Who is at the far end, in words ("process 123 (user ann)").
    virtual std::string peer() const = 0;
    // The last line the program at the far end wrote on its standard
    // error (ssh's reason for a lost connection); empty when none.
    virtual std::string farEndErrors() { return {}; }
};

// Runs `command` (an argument vector; no shell, no cmd.exe) with its
// standard input and output on the stream returned and its standard error
// collected for farEndErrors(); the program is ended when the stream is.
// nullptr with `error` when it cannot be started.
std::unique_ptr<ByteStream> runConnected(const std::vector<std::string>& command, std::string& error);

// Connects to the Unix socket at `path`; nullptr with `error` (always on a
// system without Unix sockets).
std::unique_ptr<ByteStream> connectUnixSocket(const std::string& path, std::string& error);

// This program's standard input and output.
std::unique_ptr<ByteStream> standardStreams();

// Consoles connecting to a listening socket, one stream each.
class StreamListener {
public:
    virtual ~StreamListener() = default;
    // The next connection waiting; nullptr when none.
    virtual std::unique_ptr<ByteStream> accept() = 0;
    virtual WaitHandle readable() = 0;
};

// The listening, non-blocking Unix socket `fd` at `path`, owned from then
// on: closed and its path removed when the listener ends. nullptr on a
// system without Unix sockets.
std::unique_ptr<StreamListener> unixListener(int fd, std::string path);

}  // namespace platform
