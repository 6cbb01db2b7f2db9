// A client of the live link (the panel, scripts' helpers and the tests):
// connects to the socket, takes the lines that have arrived without
// waiting, and sends requests. It trusts only a server of its own user and
// holds at most one line of kLongestLine bytes, whatever a server sends.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "simlink/unix_socket.h"

namespace simlink {

class LinkClient {
public:
    // nullptr with `message` and `why` set when nobody serves `path`, when
    // its listener takes no connection now, or when the process that serves
    // it runs as another user (nothing is sent to it). Never waits for a
    // listener that does not take the connection.
    static std::unique_ptr<LinkClient> connect(const std::string& path, std::string& message,
                                               ConnectFailure& why);
    static std::unique_ptr<LinkClient> connect(const std::string& path, std::string& message) {
        ConnectFailure why;
        return connect(path, message, why);
    }
    ~LinkClient();
    LinkClient(const LinkClient&) = delete;
    LinkClient& operator=(const LinkClient&) = delete;

    // The descriptor to wait on for input.
    int fd() const { return fd_; }
    // Appends the whole lines that have arrived (without their "\n"), at
    // most kMostBytesPerReceive bytes' worth a call so that a server that
    // never stops writing cannot hold the caller; the rest stays readable.
    // False once the link is over: the server closed it, or sent a line
    // longer than kLongestLine (then the client closes it); closedBecause()
    // says which.
    bool receive(std::vector<std::string>& lines);
    const std::string& closedBecause() const { return closedBecause_; }
    // Sends a request line; false when the connection is gone (or the
    // server has taken nothing for half a second).
    bool send(std::string_view line);

    static constexpr std::size_t kMostBytesPerReceive = 64 * 1024;

private:
    explicit LinkClient(int fd) : fd_(fd) {}
    bool close(std::string why);
    int fd_;
    std::string partial_;
    std::string closedBecause_;
};

}  // namespace simlink
