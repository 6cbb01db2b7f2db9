// A client of the live link (the panel, scripts' helpers and the tests):
// connects to the socket, takes the lines that have arrived without
// waiting, and sends requests.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace simlink {

class LinkClient {
public:
    // nullptr with `message` set when nobody serves `path`.
    static std::unique_ptr<LinkClient> connect(const std::string& path, std::string& message);
    ~LinkClient();
    LinkClient(const LinkClient&) = delete;
    LinkClient& operator=(const LinkClient&) = delete;

    // The descriptor to wait on for input.
    int fd() const { return fd_; }
    // Appends every whole line that has arrived (without its "\n"). False
    // once the server has closed the connection.
    bool receive(std::vector<std::string>& lines);
    // Sends a request line; false when the connection is gone (or the
    // server has taken nothing for half a second).
    bool send(std::string_view line);

private:
    explicit LinkClient(int fd) : fd_(fd) {}
    int fd_;
    std::string partial_;
};

}  // namespace simlink
