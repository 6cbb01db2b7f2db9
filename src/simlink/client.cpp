#include "simlink/client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "simlink/unix_socket.h"

namespace simlink {

namespace {
constexpr int kLongestSendWaitMs = 500;
}  // namespace

std::unique_ptr<LinkClient> LinkClient::connect(const std::string& path, std::string& message) {
    const int fd = connectTo(path, message);
    if (fd < 0) return nullptr;
    return std::unique_ptr<LinkClient>(new LinkClient(fd));
}

LinkClient::~LinkClient() { ::close(fd_); }

bool LinkClient::receive(std::vector<std::string>& lines) {
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::recv(fd_, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (got == 0) return false;
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        partial_.append(chunk, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(partial_.substr(start, end - start));
        }
        partial_.erase(0, start);
    }
}

bool LinkClient::send(std::string_view line) {
    while (!line.empty()) {
        const ssize_t sent = ::send(fd_, line.data(), line.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
            // The server's queue is full: it reads at least every 50 ms.
            pollfd writable{fd_, POLLOUT, 0};
            if (::poll(&writable, 1, kLongestSendWaitMs) <= 0) return false;
            continue;
        }
        line.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace simlink
