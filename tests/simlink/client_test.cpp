// The live link's client against servers that are not a console of the
// user's: another user's process, and one that never ends a line.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "simlink/client.h"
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

}  // namespace
