// The card server against hostile clients: every malformed, out-of-range,
// oversized or flooding request is answered with an error and never
// reaches a port; a request that is sound does.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cardserver/card_service.h"
#include "cardserver/server.h"
#include "cardsim/simulated_card.h"
#include "platform/linux/system_clock.h"
#include "simlink/unix_socket.h"

namespace {

// Counts the accesses that reach it, in front of a simulated card.
class RecordingPorts final : public platform::PortIo {
public:
    explicit RecordingPorts(platform::PortIo& card) : card_(card) {}
    std::uint8_t in8(std::uint16_t port) override {
        ++accesses;
        return card_.in8(port);
    }
    void out8(std::uint16_t port, std::uint8_t value) override {
        ++accesses;
        card_.out8(port, value);
    }
    std::atomic<int> accesses{0};

private:
    platform::PortIo& card_;
};

int connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
    return fd;
}

// Longer than any answer of the server takes on a loaded machine.
constexpr int kReplyMilliseconds = 10'000;

// What the server sends until it closes the connection, `lines` lines came
// or it sent nothing for kReplyMilliseconds.
std::vector<std::string> readLines(int fd, std::size_t lines) {
    std::vector<std::string> got;
    std::string line;
    char ch = 0;
    pollfd readable{fd, POLLIN, 0};
    while (got.size() < lines && ::poll(&readable, 1, kReplyMilliseconds) == 1 && ::read(fd, &ch, 1) == 1) {
        if (ch == '\n') {
            got.push_back(line);
            line.clear();
        } else {
            line += ch;
        }
    }
    return got;
}

// The system's clock, whose first wait can let something happen first:
// after the server last looked at its stop and before its wait services it.
class RigClock final : public platform::Clock {
public:
    explicit RigClock(std::function<void()> beforeFirstWait) : beforeFirstWait_(std::move(beforeFirstWait)) {}
    double timeOfDay() override { return system_.timeOfDay(); }
    double elapsed() override { return system_.elapsed(); }
    void idle(const platform::WaitFor& what) override {
        if (beforeFirstWait_) std::exchange(beforeFirstWait_, nullptr)();
        waits().wait(*this, what, sleeper_);
    }

private:
    platform::SystemClock system_;
    platform::PollSleeper sleeper_;
    std::function<void()> beforeFirstWait_;
};

// A server on a simulated card, run on a thread of its own until stopped.
struct Rig {
    // With `stopAsItWaits`, the server is stopped at its first wait, woken
    // by a connection that is gone before the server takes it.
    explicit Rig(bool stopAsItWaits = false)
        : clock(stopAsItWaits ? std::function<void()>([this] { stopAndWake(); }) : nullptr) {
        char folder[] = "/tmp/cardserver-test.XXXXXX";
        path = std::string(mkdtemp(folder)) + "/card.sock";
        simlink::ListenRefusal why;
        std::string message;
        const int fd = simlink::listenAt(path, why, message);
        server = cardserver::CardServer::listening(
            service, {"9.9.9", cardserver::kProtocolVersion, "sim", 0x300}, fd, path);
        thread = std::thread([this] {
            server->run(clock, [this] { return stop.load(); });
            ended.set_value();
        });
    }
    ~Rig() {
        stopAndWake();
        if (!endsWithin(std::chrono::seconds(10))) {
            ADD_FAILURE() << "the server did not end when stopped";
            // A connection that stays until the server has greeted it wakes
            // any wait; its end then wakes the next.
            const int fd = connectTo(path);
            readLines(fd, 1);
            ::close(fd);
        }
        thread.join();
    }
    void stopAndWake() {
        stop = true;
        ::close(connectTo(path));
    }
    bool endsWithin(std::chrono::seconds limit) {
        return endedSeen.wait_for(limit) == std::future_status::ready;
    }
    // A connection that has had its greeting and said its hello.
    int greeted() {
        const int fd = connectTo(path);
        EXPECT_EQ(readLines(fd, 1).size(), 1u);
        const std::string hello = "indexcon 9.9.9 protocol 1\n";
        EXPECT_EQ(::write(fd, hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
        return fd;
    }
    std::vector<std::string> exchange(int fd, const std::string& bytes, std::size_t lines = 1) {
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        return readLines(fd, lines);
    }

    RigClock clock;
    cardsim::SimulatedCard card{clock};
    RecordingPorts recording{card};
    cardserver::CardService service{recording, clock, nullptr, nullptr};
    std::string path;
    std::unique_ptr<cardserver::CardServer> server;
    std::atomic<bool> stop{false};
    std::promise<void> ended;
    std::future<void> endedSeen = ended.get_future();
    std::thread thread;
};

TEST(CardServer, HostileRequestsAreRefusedAndNeverReachAPort) {
    Rig rig;
    const std::string seventeenLetters(34, '4');
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "error malformed"},
        {"poll", "error malformed"},
        {"poll 300", "error malformed"},
        {"poll 300 1 1", "error malformed"},
        {"poll 300 3", "error range"},
        {"poll 300 0", "error range"},
        {"poll fff9 1", "error range"},
        {"poll 12345 1", "error malformed"},
        {"poll -300 1", "error malformed"},
        {"poll 0x300 1", "error malformed"},
        {"POLL 300 1", "error malformed"},
        {"poll  300 1", "error malformed"},
        {"poll 300 1 ", "error malformed"},
        {"poll 300\t1", "error malformed"},
        {"text 300 1 zz", "error malformed"},
        {"text 300 1 4", "error malformed"},
        {"text 300 1 " + seventeenLetters, "error range"},
        {"number 300 1 3 00 00", "error range"},
        {"number 300 1 2 100 00", "error malformed"},
        {"number 300 1 2 0 00", "error malformed"},
        {"outputs 300 1ff", "error malformed"},
        {"outputs 300 1 00", "error malformed"},
        {"settle 300", "error malformed"},
        {"open /etc/passwd", "error malformed"},
        {std::string("poll 300 1\0", 11), "error malformed"},
        {"poll 300 1\xff", "error malformed"},
    };
    const int fd = rig.greeted();
    for (const auto& [line, refusal] : cases) {
        const std::vector<std::string> reply = rig.exchange(fd, line + "\n");
        ASSERT_EQ(reply.size(), 1u) << line;
        EXPECT_EQ(reply[0].rfind(refusal, 0), 0u) << "'" << line << "' got '" << reply[0] << "'";
    }
    EXPECT_EQ(rig.recording.accesses, 0);
    // The connection still serves a sound request, which reaches the card.
    EXPECT_EQ(rig.exchange(fd, "poll 300 1\n"), std::vector<std::string>{"ok 0"});
    EXPECT_GT(rig.recording.accesses, 0);
    ::close(fd);
}

TEST(CardServer, BreakingTheRulesIsAnErrorAndTheConnectionEndsUntouched) {
    Rig rig;
    const std::vector<std::pair<std::string, std::string>> cases{
        // a line longer than the protocol's longest, with no end
        {std::string(300, 'a'), "error too-long"},
        // two requests without waiting for the first reply
        {"poll 300 1\npoll 300 1\n", "error flood"},
        {"text 300 1 41\ntext 300 1 42\ntext 300 1 43\n", "error flood"},
    };
    for (const auto& [bytes, refusal] : cases) {
        const int fd = rig.greeted();
        const std::vector<std::string> reply = rig.exchange(fd, bytes, 3);
        ASSERT_EQ(reply.size(), 1u) << bytes.substr(0, 40) << ": the server did not close";
        EXPECT_EQ(reply[0].rfind(refusal, 0), 0u) << reply[0];
        ::close(fd);
    }
    EXPECT_EQ(rig.recording.accesses, 0);
}

TEST(CardServer, AHelloIsNeededAndAnotherProtocolIsRefusedNamingBoth) {
    Rig rig;
    int fd = connectTo(rig.path);
    readLines(fd, 1);
    std::vector<std::string> reply = rig.exchange(fd, "poll 300 1\n", 2);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].rfind("error protocol", 0), 0u) << reply[0];
    ::close(fd);

    fd = connectTo(rig.path);
    const std::vector<std::string> greeting = readLines(fd, 1);
    ASSERT_EQ(greeting.size(), 1u);
    EXPECT_EQ(greeting[0], "indexcon-card 9.9.9 protocol 1 card sim base 300");
    reply = rig.exchange(fd, "indexcon 7.0 protocol 2\n", 2);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0],
              "error protocol indexcon-card 9.9.9 speaks protocol 1, the console (indexcon 7.0) protocol 2");
    ::close(fd);
    EXPECT_EQ(rig.recording.accesses, 0);
}

TEST(CardServer, ASecondConsoleIsToldWhoHoldsTheCard) {
    Rig rig;
    const int first = rig.greeted();
    EXPECT_EQ(rig.exchange(first, "poll 300 1\n"), std::vector<std::string>{"ok 0"});
    const int second = connectTo(rig.path);
    const std::vector<std::string> said = readLines(second, 2);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("error busy the card is held by process " + std::to_string(getpid()) + " (user ", 0), 0u)
        << said[0];
    ::close(second);
    ::close(first);
}

TEST(CardServer, AHalfRequestOfAConsoleThatWentNeverReachesTheCard) {
    Rig rig;
    const int first = rig.greeted();
    const std::string half = "text 300 1 4142";
    ASSERT_EQ(::write(first, half.data(), half.size()), static_cast<ssize_t>(half.size()));
    ::close(first);
    // The next console is served, and only its own request reaches the card.
    const int second = rig.greeted();
    EXPECT_EQ(rig.exchange(second, "poll 300 1\n"), std::vector<std::string>{"ok 0"});
    EXPECT_EQ(rig.recording.accesses, 1);
    ::close(second);
}

// The stop's only wake-up is a connection that came after the server last
// looked at its stop and went at once: the server's wait takes it (and
// finds it gone) as it services the server, and must not then sleep on.
TEST(CardServer, AStopWokenByAConnectionTheWaitTookEndsTheServer) {
    Rig rig(true);
    EXPECT_TRUE(rig.endsWithin(std::chrono::seconds(10)));
}

}  // namespace
