#include "cardserver/server.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <variant>

namespace cardserver {

namespace {

// A client that sends without waiting for replies fills the buffer no
// further than this; the rest stays in its socket.
constexpr std::size_t kMostBytesRead = 2 * kLongestLine;

std::string userName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return "uid " + std::to_string(uid);
}

std::string socketPeer(int fd) {
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return "an unknown process";
    }
    return "process " + std::to_string(credentials.pid) + " (user " + userName(credentials.uid) + ")";
}

// The console on the far side of standard streams: the ssh peer when ssh
// started the server, else the process that did.
std::string standardStreamsPeer() {
    const char* ssh = std::getenv("SSH_CONNECTION");
    if (ssh != nullptr && *ssh != '\0') {
        std::string text(ssh);
        const std::size_t first = text.find(' ');
        const std::size_t second = text.find(' ', first == std::string::npos ? first : first + 1);
        if (first != std::string::npos && second != std::string::npos) {
            return "ssh peer " + text.substr(0, first) + " port " +
                   text.substr(first + 1, second - first - 1) + " (user " + userName(getuid()) + ")";
        }
    }
    return "process " + std::to_string(getppid()) + " (user " + userName(getuid()) + ")";
}

}  // namespace

CardServer::CardServer(CardService& service, Greeting greeting, int listenFd)
    : service_(service), greeting_(std::move(greeting)), listenFd_(listenFd) {}

std::unique_ptr<CardServer> CardServer::listening(CardService& service, Greeting greeting,
                                                  int listenFd, std::string path) {
    std::unique_ptr<CardServer> server(new CardServer(service, std::move(greeting), listenFd));
    server->path_ = std::move(path);
    return server;
}

std::unique_ptr<CardServer> CardServer::onStandardStreams(CardService& service, Greeting greeting) {
    std::unique_ptr<CardServer> server(new CardServer(service, std::move(greeting), -1));
    server->standardStreams_ = true;
    auto connection = std::make_unique<Connection>();
    connection->in = STDIN_FILENO;
    connection->out = STDOUT_FILENO;
    connection->peer = standardStreamsPeer();
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    server->connection_ = std::move(connection);
    if (!server->send(*server->connection_, formatGreeting(server->greeting_))) server->close();
    return server;
}

CardServer::~CardServer() {
    close();
    if (listenFd_ >= 0) ::close(listenFd_);
    if (!path_.empty()) ::unlink(path_.c_str());
}

void CardServer::run(platform::Clock& clock, const std::function<bool()>& stop) {
    platform::WaitRegistration registered(clock.waits(), *this);
    for (;;) {
        pump();
        arrived_ = false;
        handleLines();
        if (ended_ || stop()) return;
        clock.idle(platform::WaitFor::key());
    }
}

void CardServer::wakeHandles(std::vector<platform::WaitHandle>& handles) {
    if (listenFd_ >= 0) handles.push_back(listenFd_);
    if (connection_) handles.push_back(connection_->in);
}

bool CardServer::holdsInput() {
    return arrived_ || (connection_ && connection_->input.find('\n') != std::string::npos);
}

void CardServer::service(double) { pump(); }

void CardServer::acceptWaiting() {
    if (listenFd_ < 0 || running_) return;
    for (;;) {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        arrived_ = true;
        Connection arrived;
        arrived.in = arrived.out = fd;
        arrived.socket = true;
        arrived.peer = socketPeer(fd);
        if (connection_) {
            // The card has its console: the newcomer hears who holds it.
            send(arrived, formatRefusal({Fault::Busy, "the card is held by " + connection_->peer}));
            ::close(fd);
            continue;
        }
        connection_ = std::make_unique<Connection>(std::move(arrived));
        if (!send(*connection_, formatGreeting(greeting_))) close();
    }
}

void CardServer::readWaiting() {
    while (connection_ && connection_->input.size() < kMostBytesRead) {
        char bytes[kMostBytesRead];
        const std::size_t room = kMostBytesRead - connection_->input.size();
        const ssize_t got = ::read(connection_->in, bytes, room);
        if (got > 0) {
            connection_->input.append(bytes, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        // The console is gone; whatever half line it left never reaches the card.
        close();
        return;
    }
}

void CardServer::handleLines() {
    while (connection_) {
        std::string& input = connection_->input;
        const std::size_t end = input.find('\n');
        if (end == std::string::npos) {
            if (input.size() >= kLongestLine) {
                refuse({Fault::TooLong, "a line is longer than " + std::to_string(kLongestLine) +
                                            " bytes"},
                       true);
            }
            return;
        }
        std::string line = input.substr(0, end);
        input.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        handle(line);
    }
}

void CardServer::handle(const std::string& line) {
    Connection& c = *connection_;
    if (!c.greeted) {
        const std::optional<Hello> hello = parseHello(line);
        if (!hello) {
            refuse({Fault::Protocol, "the first line is not a console's hello"}, true);
            return;
        }
        if (hello->protocol != kProtocolVersion) {
            refuse({Fault::Protocol, "indexcon-card " + greeting_.version + " speaks protocol " +
                                         std::to_string(kProtocolVersion) + ", the console (indexcon " +
                                         hello->version + ") protocol " +
                                         std::to_string(hello->protocol)},
                   true);
            return;
        }
        c.greeted = true;
        return;
    }
    // One request, one reply: a console waits for each reply before it
    // sends its next request, so bytes behind a request are a flood.
    if (!c.input.empty()) {
        refuse({Fault::Flood, "a request came before the reply to the last"}, true);
        return;
    }
    std::variant<Request, Refusal> parsed = parseRequest(line);
    if (const Refusal* refused = std::get_if<Refusal>(&parsed)) {
        refuse(*refused, refused->fault == Fault::TooLong);
        return;
    }
    running_ = true;
    const std::string reply = service_.answer(std::get<Request>(parsed));
    running_ = false;
    if (!connection_) return;  // lost while the card was busy: the reply has nobody to go to
    readWaiting();
    if (!connection_) return;
    if (!send(*connection_, reply)) {
        close();
        return;
    }
    if (!connection_->input.empty()) {
        refuse({Fault::Flood, "a request came before the reply to the last"}, true);
    }
}

void CardServer::refuse(const Refusal& refusal, bool closeAfter) {
    if (!connection_) return;
    const bool sent = send(*connection_, formatRefusal(refusal));
    if (!sent || closeAfter) close();
}

bool CardServer::send(Connection& to, const std::string& line) {
    const std::string bytes = line + "\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            to.socket ? ::send(to.out, bytes.data() + done, bytes.size() - done,
                               MSG_NOSIGNAL | MSG_DONTWAIT)
                      : ::write(to.out, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        // A socket that cannot take one line holds replies its console never read.
        return false;
    }
    return true;
}

void CardServer::close() {
    if (!connection_) return;
    if (connection_->socket) ::close(connection_->in);
    connection_.reset();
    if (standardStreams_) ended_ = true;
}

}  // namespace cardserver
