/*
 * Carries newline-ended text lines over a local socket: arriving bytes are cut into lines, and
 * request text is pushed out until the kernel has taken it. connect() builds an object only after
 * the peer check, and the object then owns the descriptor. receive() keeps an unfinished line in
 * partial_ for its next call. When it finds the link over, close() sets fd_ to -1, and from then
 * on receive() and send() return false at once.
 */
#include "simlink/client.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "simlink/protocol.h"
#include "simlink/unix_socket.h"

namespace simlink {

namespace {
// Bounds one wait, not the whole send(): any bytes the server takes start a new wait.
constexpr int kLongestSendWaitMs = 500;
}  // namespace

std::unique_ptr<LinkClient> LinkClient::connect(const std::string& path, std::string& message,
                                                ConnectFailure& why) {
    const int fd = connectTo(path, message, why);
    if (fd < 0) return nullptr;
    if (!peerIsThisUser(fd)) {
        // Another user's process could show a made-up card and read the
        // operator's requests: it is told nothing.
        ::close(fd);
        why = ConnectFailure::OtherUser;
        message = path + " is served by another user's process; it is not a console of yours";
        return nullptr;
    }
    return std::unique_ptr<LinkClient>(new LinkClient(fd));
}

LinkClient::~LinkClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool LinkClient::close(std::string why) {
    if (fd_ >= 0) ::close(fd_);
    // With -1 here the destructor skips its own close, which could otherwise hit a descriptor
    // number reused since.
    fd_ = -1;
    partial_.clear();
    partial_.shrink_to_fit();
    closedBecause_ = std::move(why);
    return false;
}

bool LinkClient::receive(std::vector<std::string>& lines) {
    if (fd_ < 0) return false;
    char chunk[4096];
    for (std::size_t taken = 0; taken < kMostBytesPerReceive;) {
        const ssize_t got = ::recv(fd_, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (got == 0) return close("the console closed the link");
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return true;
            return close(std::string("the link failed: ") + std::strerror(errno));
        }
        taken += static_cast<std::size_t>(got);
        partial_.append(chunk, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos;
             start = end + 1) {
            if (end - start > kLongestLine) break;
            lines.push_back(partial_.substr(start, end - start));
        }
        partial_.erase(0, start);
        // What is left is an unfinished line or the overlong one that stopped the loop above; an
        // unfinished line of exactly kLongestLine bytes is still kept.
        if (partial_.size() > kLongestLine) {
            return close("the server sent a line longer than " + std::to_string(kLongestLine) +
                         " bytes; the link is closed");
        }
    }
    return true;
}

bool LinkClient::send(std::string_view line) {
    if (fd_ < 0) return false;
    while (!line.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would by default end the process.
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
