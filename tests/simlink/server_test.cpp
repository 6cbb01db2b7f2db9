// The live link's server driven directly: what a client reads and what its
// requests do, misbehaving clients, and the socket file it serves.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "card/card_link.h"
#include "card/commands.h"
#include "card/program_language.h"
#include "cardsim/simulated_card.h"
#include "platform/clock.h"
#include "simlink/client.h"
#include "simlink/server.h"
#include "simlink/unix_socket.h"

namespace {

using nlohmann::json;
using simlink::LinkClient;
using simlink::LinkServer;

constexpr int kBase = 0x300;

// A folder of its own for the socket, removed at the end.
struct TempFolder {
    TempFolder() {
        char name[] = "/tmp/simlink-test-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

struct LinkRig {
    LinkRig() {
        std::string message;
        server = LinkServer::open(socket, card, clock, message);
        EXPECT_NE(server, nullptr) << message;
    }
    std::unique_ptr<LinkClient> connect() {
        std::string message;
        auto client = LinkClient::connect(socket, message);
        EXPECT_NE(client, nullptr) << message;
        return client;
    }
    // One service at the clock's time; then the lines the client got.
    std::vector<json> serveAndRead(LinkClient& client) {
        server->service(clock.elapsed());
        std::vector<std::string> lines;
        client.receive(lines);
        std::vector<json> messages;
        for (const std::string& line : lines) messages.push_back(json::parse(line));
        return messages;
    }

    TempFolder folder;
    std::string socket = folder.path + "/sim.sock";
    platform::VirtualClock clock;
    cardsim::SimulatedCard card{clock};
    card::CardLink link{card, clock};
    std::unique_ptr<LinkServer> server;
};

std::vector<json> ofType(const std::vector<json>& messages, const std::string& type) {
    std::vector<json> chosen;
    for (const json& m : messages) {
        if (m["type"] == type) chosen.push_back(m);
    }
    return chosen;
}

TEST(LinkServer, AClientGetsTheStateAtOnceThenEveryCommandAndChange) {
    LinkRig rig;
    auto client = rig.connect();
    const auto first = rig.serveAndRead(*client);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["type"], "state");
    EXPECT_EQ(first[0]["inputs"], "000000");
    EXPECT_EQ(first[0]["axes"][0]["name"], "A");
    EXPECT_EQ(first[0]["axes"][1]["fitted"], true);
    EXPECT_TRUE(rig.serveAndRead(*client).empty()) << "nothing changed";

    rig.clock.advance(1.0);
    ASSERT_EQ(card::SetIndexNumber(rig.link, kBase, card::kAxisA, 100), card::kDone);
    ASSERT_EQ(card::SetIndexNumber(rig.link, kBase, card::kAxisB, 400), card::kDone);
    ASSERT_EQ(card::GoIndex(rig.link, kBase, card::kAxisB), card::kDone);
    const auto after = rig.serveAndRead(*client);
    const auto commands = ofType(after, "command");
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0]["axis"], "A");
    EXPECT_EQ(commands[0]["letter"], "N");
    EXPECT_EQ(commands[0]["operands"], json::array({100, 0}));
    EXPECT_EQ(commands[0]["text"], "N 100");
    EXPECT_EQ(commands[2]["axis"], "B");
    EXPECT_EQ(commands[2]["text"], "G");
    const auto states = ofType(after, "state");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["axes"][0]["index"], 100);
    EXPECT_EQ(states[0]["axes"][1]["moving"], true);
}

TEST(LinkServer, ClientsSetTheInputsTheConsoleReads) {
    LinkRig rig;
    auto client = rig.connect();
    rig.serveAndRead(*client);
    ASSERT_TRUE(client->send(R"({"inputs":"100000"})" "\n"));
    rig.serveAndRead(*client);
    EXPECT_EQ(card::ReadInput(rig.link, kBase, 6), 1);
    EXPECT_EQ(card::ReadInput(rig.link, kBase, 1), 0);

    ASSERT_TRUE(client->send(simlink::encodeSetInput(1, true)));
    rig.clock.advance(1.0);
    const auto states = ofType(rig.serveAndRead(*client), "state");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states.back()["inputs"], "100001");
    EXPECT_EQ(rig.card.inputsOn(), 0x21);
}

TEST(LinkServer, AMalformedLineGetsAnErrorAndChangesNothing) {
    LinkRig rig;
    auto client = rig.connect();
    rig.serveAndRead(*client);
    for (const char* line : {"nonsense\n", "{\"inputs\":\"12\"}\n", "{\"input\":9,\"active\":true}\n"}) {
        ASSERT_TRUE(client->send(line));
        const auto got = rig.serveAndRead(*client);
        ASSERT_EQ(got.size(), 1u) << line;
        EXPECT_EQ(got[0]["type"], "error") << line;
        EXPECT_FALSE(got[0]["message"].get<std::string>().empty());
    }
    EXPECT_EQ(rig.card.inputsOn(), 0);
    EXPECT_EQ(rig.server->clientCount(), 1u) << "the connection stays open";
    ASSERT_TRUE(client->send("\n" R"({"input":2,"active":true})" "\r\n"));
    rig.serveAndRead(*client);
    EXPECT_EQ(rig.card.inputsOn(), 0x02);
}

TEST(LinkServer, ALineLongerThan4KiBDisconnectsOnlyItsClient) {
    for (const bool ended : {false, true}) {
        LinkRig rig;
        auto talker = rig.connect();
        auto other = rig.connect();
        rig.serveAndRead(*other);
        std::string line = "{\"inputs\":\"" + std::string(simlink::kLongestLine, '1') + "\"}";
        if (ended) line += "\n";
        ASSERT_TRUE(talker->send(line));
        rig.serveAndRead(*other);
        EXPECT_EQ(rig.server->clientCount(), 1u) << (ended ? "ended line" : "unended line");
        std::vector<std::string> lines;
        bool open = true;
        for (int i = 0; i < 2 && open; ++i) open = talker->receive(lines);
        EXPECT_FALSE(open) << "the talker's connection is closed";
        EXPECT_EQ(rig.card.inputsOn(), 0);
    }
}

TEST(LinkServer, AClientThatNeverReadsIsDroppedAndOthersGoOn) {
    LinkRig rig;
    auto sleeper = rig.connect();
    auto reader = rig.connect();
    rig.serveAndRead(*reader);
    ASSERT_EQ(rig.server->clientCount(), 2u);
    // Far more log than a socket buffer and the held bytes together; the
    // reader gets every command all the while.
    std::size_t sent = 0;
    std::size_t read = 0;
    for (int round = 0; round < 4000 && rig.server->clientCount() == 2; ++round) {
        for (int i = 0; i < 20; ++i, ++sent) card::DirectionPlus(rig.link, kBase, card::kAxisA);
        read += ofType(rig.serveAndRead(*reader), "command").size();
    }
    EXPECT_EQ(rig.server->clientCount(), 1u) << "the sleeping client is dropped";
    // Each command line is under 128 bytes: the client had its full allowance.
    EXPECT_GT(sent, simlink::kMostBytesHeld / 128) << "not before its held bytes were full";
    EXPECT_EQ(read, sent);
    card::DirectionMinus(rig.link, kBase, card::kAxisA);
    rig.clock.advance(1.0);
    const auto last = rig.serveAndRead(*reader);
    ASSERT_FALSE(ofType(last, "command").empty());
    EXPECT_EQ(ofType(last, "command").back()["text"], "-");
}

TEST(LinkServer, AFloodOfCommandsIsCutToTheLatestAndTheRestCounted) {
    LinkRig rig;
    auto client = rig.connect();
    rig.serveAndRead(*client);
    const std::size_t sent = simlink::kMostCommandsHeld + 300;
    for (std::size_t i = 0; i + 1 < sent; ++i) card::DirectionPlus(rig.link, kBase, card::kAxisA);
    card::DirectionMinus(rig.link, kBase, card::kAxisA);
    const auto got = rig.serveAndRead(*client);
    const auto skipped = ofType(got, "skipped");
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0]["count"], 300);
    const auto commands = ofType(got, "command");
    ASSERT_EQ(commands.size(), simlink::kMostCommandsHeld);
    EXPECT_EQ(commands.back()["text"], "-") << "the latest are kept";
}

TEST(LinkServer, ManyClientsComeAndGo) {
    LinkRig rig;
    for (int i = 0; i < 300; ++i) {
        auto client = rig.connect();
        if (i % 3 == 0) rig.serveAndRead(*client);
        if (i % 5 == 0) client->send(R"({"input":4,"active":true})" "\n");
        if (i % 7 == 0) rig.server->service(rig.clock.elapsed());
    }
    rig.server->service(rig.clock.elapsed());
    rig.server->service(rig.clock.elapsed());
    EXPECT_EQ(rig.server->clientCount(), 0u);
    auto last = rig.connect();
    const auto got = rig.serveAndRead(*last);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["inputs"], "001000");
}

TEST(LinkServer, StateMessagesComeAtMostFiftyASecondAndTheLastIsNeverHeld) {
    LinkRig rig;
    auto client = rig.connect();
    rig.serveAndRead(*client);
    rig.clock.advance(1.0);
    card::SetIndexNumber(rig.link, kBase, card::kAxisA, 1);
    EXPECT_EQ(ofType(rig.serveAndRead(*client), "state").size(), 1u);
    const double sent = rig.clock.elapsed();

    rig.clock.advance(0.005);
    card::SetIndexNumber(rig.link, kBase, card::kAxisA, 2);
    EXPECT_TRUE(ofType(rig.serveAndRead(*client), "state").empty()) << "held: too soon";
    EXPECT_NEAR(rig.server->nextDeadline(rig.clock.elapsed()), sent + simlink::kStateInterval,
                1e-9);
    rig.clock.advance(simlink::kStateInterval);
    const auto states = ofType(rig.serveAndRead(*client), "state");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]["axes"][0]["index"], 2);
    EXPECT_EQ(rig.server->nextDeadline(rig.clock.elapsed()), platform::kNoDeadline);
}

TEST(LinkServer, AMoveIsFollowedUntilItEnds) {
    LinkRig rig;
    auto client = rig.connect();
    rig.serveAndRead(*client);
    card::SetIndexNumber(rig.link, kBase, card::kAxisA, 2000);
    card::GoIndex(rig.link, kBase, card::kAxisA);
    json last;
    for (int i = 0; i < 1000; ++i) {
        const double deadline = rig.server->nextDeadline(rig.clock.elapsed());
        if (deadline == platform::kNoDeadline) break;
        rig.clock.advance(std::max(deadline - rig.clock.elapsed(), 0.001));
        for (const json& m : ofType(rig.serveAndRead(*client), "state")) last = m;
    }
    ASSERT_FALSE(last.is_null());
    EXPECT_EQ(last["axes"][0]["moving"], false);
    EXPECT_EQ(last["axes"][0]["position"], 2000);
}

TEST(LinkServer, AProgramWaitingOnTheInputsCostsNoWakeUps) {
    LinkRig rig;
    auto client = rig.connect();
    rig.serveAndRead(*client);
    // A one-record program, UNTL I6 alone active, started on axis A.
    const auto untilI6 = card::encodeInputPattern("100000");
    ASSERT_TRUE(untilI6);
    card::SendText(rig.link, kBase, card::kAxisA, "E");
    card::SendNumber(rig.link, kBase, card::kAxisA, 0, 1);
    card::SendNumber(rig.link, kBase, card::kAxisA, 1, 1);
    card::SendText(rig.link, kBase, card::kAxisA, "U");
    card::SendNumber(rig.link, kBase, card::kAxisA, *untilI6, 1);
    card::SendText(rig.link, kBase, card::kAxisA, "R");
    card::SendNumber(rig.link, kBase, card::kAxisA, 0, 1);
    rig.clock.advance(1.0);
    const auto running = ofType(rig.serveAndRead(*client), "state");
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0]["axes"][0]["running"], true);
    EXPECT_EQ(rig.server->nextDeadline(rig.clock.elapsed()), platform::kNoDeadline);

    rig.card.setInput(6, true);
    rig.clock.advance(1.0);
    const auto ended = ofType(rig.serveAndRead(*client), "state");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0]["axes"][0]["running"], false);
}

TEST(LinkSocket, PrivateReplacesAStaleFileAndLeavesALiveOneAlone) {
    TempFolder folder;
    const std::string path = folder.path + "/s.sock";
    platform::VirtualClock clock;
    cardsim::SimulatedCard card(clock);
    std::string message;
    {
        auto first = LinkServer::open(path, card, clock, message);
        ASSERT_NE(first, nullptr) << message;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        cardsim::SimulatedCard second(clock);
        EXPECT_EQ(LinkServer::open(path, second, clock, message), nullptr);
        EXPECT_NE(message.find("running console"), std::string::npos) << message;
        std::string connectMessage;
        EXPECT_NE(LinkClient::connect(path, connectMessage), nullptr) << "still served";
    }
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket goes with its server";

    // A socket file nobody serves (a console that was killed) is replaced.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    simlink::ListenRefusal why;
    const int listener = simlink::listenAt(path, why, message);
    ASSERT_GE(listener, 0) << message;
    ::close(listener);  // closed without removing the file
    ::close(stale);
    ASSERT_EQ(::access(path.c_str(), F_OK), 0);
    message.clear();
    EXPECT_NE(LinkServer::open(path, card, clock, message), nullptr) << message;

    const std::string plain = folder.path + "/notes.txt";
    std::ofstream(plain) << "keep me\n";
    EXPECT_EQ(LinkServer::open(plain, card, clock, message), nullptr);
    EXPECT_NE(message.find("not a socket"), std::string::npos) << message;
    std::ifstream kept(plain);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

TEST(LinkSocket, DefaultPathAndPathsThatCannotBeServed) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(simlink::defaultSocketPath(), "/run/user/1234/indexcon-sim.sock");
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(simlink::defaultSocketPath(),
              "/tmp/indexcon-sim-" + std::to_string(::getuid()) + ".sock");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(simlink::defaultSocketPath(),
              "/tmp/indexcon-sim-" + std::to_string(::getuid()) + ".sock");
    if (saved != nullptr) ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);

    platform::VirtualClock clock;
    cardsim::SimulatedCard card(clock);
    std::string message;
    EXPECT_EQ(LinkServer::open("/tmp/" + std::string(200, 'x') + ".sock", card, clock, message),
              nullptr);
    EXPECT_NE(message.find("longer than"), std::string::npos) << message;
    message.clear();
    EXPECT_EQ(LinkServer::open("/no/such/folder/s.sock", card, clock, message), nullptr);
    EXPECT_NE(message.find("/no/such/folder/s.sock"), std::string::npos) << message;
    std::string connectMessage;
    EXPECT_EQ(LinkClient::connect("/no/such/folder/s.sock", connectMessage), nullptr);
    EXPECT_FALSE(connectMessage.empty());
}

}  // namespace
