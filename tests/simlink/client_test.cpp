// The live link's client against servers that are not a console of the
// user's: another user's process, and one that never ends a line.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cardsim/simulated_card.h"
#include "platform/clock.h"
#include "simlink/client.h"
#include "simlink/server/server.h"
#include "simlink/protocol.h"
#include "simlink/unix_socket.h"
#include "support/temp_folder.h"

namespace {

using simlink::LinkClient;

using test_support::TempFolder;

// A server of this user that has accepted the client: what it writes, the
// client reads.
struct FakeServer {
    explicit FakeServer(const std::string& socketPath) {
        simlink::ListenRefusal why;
        std::string message;
        listener = simlink::listenAt(socketPath, why, message);
        EXPECT_GE(listener, 0) << message;
        client = LinkClient::connect(socketPath, message);
        EXPECT_NE(client, nullptr) << message;
        peer = ::accept(listener, nullptr, nullptr);
        EXPECT_GE(peer, 0);
    }
    ~FakeServer() {
        ::close(peer);
        ::close(listener);
    }
    void write(const std::string& bytes) const {
        ASSERT_EQ(::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    int listener = -1, peer = -1;
    std::unique_ptr<LinkClient> client;
};

TEST(LinkClient, TakesLinesUpTo4KiBAndClosesOnALongerOne) {
    TempFolder folder;
    FakeServer server(folder.path + "/s.sock");
    ASSERT_NE(server.client, nullptr);
    const std::string longest(simlink::kLongestLine, 'x');
    server.write(longest + "\n{\"type\":\"skipped\",\"count\":1}\n");
    std::vector<std::string> lines;
    EXPECT_TRUE(server.client->receive(lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], longest);

    // One byte more and no line end: the client closes rather than hold it,
    // however many megabytes would follow.
    lines.clear();
    server.write(longest + "y");
    EXPECT_FALSE(server.client->receive(lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_NE(server.client->closedBecause().find("longer than 4096 bytes"), std::string::npos)
        << server.client->closedBecause();
    EXPECT_FALSE(server.client->send("{\"inputs\":\"000000\"}\n"));
    char byte;
    EXPECT_EQ(::recv(server.peer, &byte, 1, MSG_DONTWAIT), 0) << "the server sees the close";
}

TEST(LinkClient, OneReceiveTakesABoundedShareOfAFlood) {
    TempFolder folder;
    FakeServer server(folder.path + "/s.sock");
    ASSERT_NE(server.client, nullptr);
    int size = 1 << 20;
    ::setsockopt(server.peer, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    const std::string line = std::string(99, 'z') + "\n";
    std::string flood;
    for (int i = 0; i < 2000; ++i) flood += line;  // 200 KB
    server.write(flood);

    std::vector<std::string> lines;
    EXPECT_TRUE(server.client->receive(lines));
    EXPECT_LE(lines.size() * line.size(), LinkClient::kMostBytesPerReceive);
    EXPECT_GT(lines.size(), 0u);
    pollfd readable{server.client->fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&readable, 1, 0), 1) << "the rest waits to be read";
    while (lines.size() < 2000 && server.client->receive(lines)) {
    }
    EXPECT_EQ(lines.size(), 2000u);
}

// Another user's process at the path is refused before anything is sent:
// it might show a made-up card and read the operator's requests.
TEST(LinkClient, RefusesAServerOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a server as another user";
    TempFolder folder;
    ::chmod(folder.path.c_str(), 0777);
    const std::string path = folder.path + "/s.sock";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other user: listens, accepts, and tells how many bytes came.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        simlink::ListenRefusal why;
        std::string message;
        const int listener = simlink::listenAt(path, why, message);
        if (listener < 0) ::_exit(4);
        char ready = 'r';
        if (::write(report[1], &ready, 1) != 1) ::_exit(5);
        pollfd waiting{listener, POLLIN, 5000};
        if (::poll(&waiting, 1, 5000) != 1) ::_exit(6);
        const int peer = ::accept(listener, nullptr, nullptr);
        const std::string card = "{\"type\":\"state\",\"time\":1,\"axes\":[],\"inputs\":\"111111\"}\n";
        (void)!::send(peer, card.data(), card.size(), MSG_NOSIGNAL);
        pollfd said{peer, POLLIN, 0};
        char got[64];
        const bool spoke = ::poll(&said, 1, 500) == 1 && ::recv(peer, got, sizeof(got), 0) > 0;
        const char answer = spoke ? 's' : 'q';
        (void)!::write(report[1], &answer, 1);
        ::_exit(0);
    }
    ::close(report[1]);
    char ready = 0;
    ASSERT_EQ(::read(report[0], &ready, 1), 1);
    std::string message;
    auto client = LinkClient::connect(path, message);
    EXPECT_EQ(client, nullptr);
    EXPECT_NE(message.find("another user"), std::string::npos) << message;
    char answer = 0;
    EXPECT_EQ(::read(report[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'q') << "the other user's server was sent something";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(report[0]);
}

// A listener that takes no connection: its queue (one place with a backlog
// of 0) is filled by connections nobody accepts, as another user may hold
// the fallback path. A blocking connect() there would wait for ever.
struct FullListener {
    explicit FullListener(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        const auto* at = reinterpret_cast<const sockaddr*>(&address);
        listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::bind(listener, at, sizeof(address)) != 0 || ::listen(listener, 0) != 0) return;
        for (int i = 0; i < 64; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (::connect(fd, at, sizeof(address)) != 0) {
                full = errno == EAGAIN;
                ::close(fd);
                return;
            }
            queued.push_back(fd);
        }
    }
    ~FullListener() {
        for (int fd : queued) ::close(fd);
        ::close(listener);
    }
    int listener = -1;
    std::vector<int> queued;
    bool full = false;
};

// What each part of the link makes of a listener at `path`: the panel's
// connection, the console's server and its probe. None of them may wait.
struct Findings {
    bool clientConnected = true;
    simlink::ConnectFailure why = simlink::ConnectFailure::None;
    std::string clientMessage;
    bool serverOpened = true;
    std::string serverMessage;
    simlink::SocketListener listener;
    double seconds = 0.0;
};

Findings tryAll(const std::string& path) {
    // A connect() that waits for the listener ends the test run instead.
    ::alarm(20);
    const auto start = std::chrono::steady_clock::now();
    Findings found;
    found.clientConnected = LinkClient::connect(path, found.clientMessage, found.why) != nullptr;
    platform::VirtualClock clock;
    cardsim::SimulatedCard card(clock);
    found.serverOpened = simlink::LinkServer::open(path, card, clock, found.serverMessage) != nullptr;
    found.listener = simlink::listenerAt(path);
    found.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::alarm(0);
    return found;
}

TEST(LinkSocket, AListenerWithAFullQueueHoldsNobodyUp) {
    TempFolder folder;
    const std::string path = folder.path + "/s.sock";
    FullListener listener(path);
    ASSERT_TRUE(listener.full) << "the queue could not be filled";
    const Findings found = tryAll(path);
    EXPECT_LT(found.seconds, 2.0);
    EXPECT_FALSE(found.clientConnected);
    EXPECT_EQ(found.why, simlink::ConnectFailure::Busy);
    EXPECT_NE(found.clientMessage.find("takes no connection"), std::string::npos) << found.clientMessage;
    EXPECT_FALSE(found.serverOpened);
    EXPECT_NE(found.serverMessage.find("a running console (its queue is full); it is left alone"),
              std::string::npos)
        << found.serverMessage;
    EXPECT_TRUE(found.listener.live && found.listener.busy && found.listener.thisUser);
}

// Runs `listen` in a child of user 65534 (nobody) in `folder`, which is
// opened to it; the child holds what it made until the guard goes.
class AsNobody {
public:
    AsNobody(const std::string& folder, const std::function<bool()>& listen) {
        ::chmod(folder.c_str(), 0777);
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(hold_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold_[1]);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0 || !listen()) ::_exit(3);
            const char yes = 'r';
            (void)!::write(ready[1], &yes, 1);
            char end;
            (void)!::read(hold_[0], &end, 1);  // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold_[0]);
        char got = 0;
        listening_ = pid_ > 0 && ::read(ready[0], &got, 1) == 1;
        ::close(ready[0]);
    }
    ~AsNobody() {
        ::close(hold_[1]);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    bool listening() const { return listening_; }
    pid_t pid() const { return pid_; }

private:
    int hold_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool listening_ = false;
};

// Another user's listener is named as such by the console, its title's
// probe and the panel's connection, whether its queue is full or not.
TEST(LinkSocket, AListenerOfAnotherUserIsNamedAsAnotherUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    for (const bool fullQueue : {false, true}) {
        TempFolder folder;
        const std::string path = folder.path + "/s.sock";
        std::unique_ptr<FullListener> full;
        int listener = -1;
        AsNobody other(folder.path, [&] {
            if (fullQueue) {
                full = std::make_unique<FullListener>(path);
                return full->full;
            }
            simlink::ListenRefusal why;
            std::string message;
            listener = simlink::listenAt(path, why, message);
            return listener >= 0;
        });
        ASSERT_TRUE(other.listening()) << fullQueue;
        const Findings found = tryAll(path);
        EXPECT_LT(found.seconds, 2.0);
        EXPECT_FALSE(found.clientConnected);
        EXPECT_EQ(found.why, fullQueue ? simlink::ConnectFailure::Busy
                                       : simlink::ConnectFailure::OtherUser);
        EXPECT_NE(found.clientMessage.find("another user's process"), std::string::npos)
            << found.clientMessage;
        EXPECT_FALSE(found.serverOpened);
        const std::string named =
            fullQueue ? "another user's process (its queue is full)"
                      : "another user's process (" + std::to_string(other.pid()) + ")";
        EXPECT_NE(found.serverMessage.find("is served by " + named + "; it is left alone"),
                  std::string::npos)
            << found.serverMessage;
        EXPECT_EQ(found.serverMessage.find("running console"), std::string::npos)
            << found.serverMessage;
        EXPECT_TRUE(found.listener.live);
        EXPECT_FALSE(found.listener.thisUser);
        EXPECT_EQ(found.listener.pid, fullQueue ? 0 : other.pid());
    }
}

}  // namespace
