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
#include "simlink/server/server.h"
#include "simlink/unix_socket.h"
#include "support/temp_folder.h"

namespace {

using nlohmann::json;
using simlink::LinkClient;
using simlink::LinkServer;

// Port addresses in the tests are this base plus an offset, as in kBase + card::port::Output. The
// rig gives the card no address of its own, so every access has to use this one value.
constexpr int kBase = 0x300;

// A folder of its own for the socket, removed at the end.
using test_support::TempFolder;

// Server, client and card all run in the test's own thread. The server acts when service is called
// and time moves when the clock is advanced, so a test decides exactly what happens between two
// looks.
struct LinkRig {
    LinkRig() {
        std::string message;
        server = LinkServer::open(socket, card, clock, message);
        // An ASSERT cannot stand in a constructor, as it returns from the function it is in; the
        // failure is recorded and the constructor runs on. The same holds in connect, which has to
        // return a value.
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
        // One service is enough to take a waiting client, carry out the lines it sent and write
        // the answers, so the receive that follows finds them without waiting.
        server->service(clock.elapsed());
        std::vector<std::string> lines;
        // Whether the connection is still open is not looked at here; the tests about closing call
        // receive themselves.
        client.receive(lines);
        std::vector<json> messages;
        // The parse throws on text that is no JSON, so a broken line from the server fails
        // whichever test reads it.
        for (const std::string& line : lines) messages.push_back(json::parse(line));
        return messages;
    }

    // The order of the members matters. The socket path is built from the folder, and the card and
    // the link take the clock, so these must come first. Destruction runs backwards: the server
    // goes first, while the card it serves, the clock and the folder with its socket still exist.
    TempFolder folder;
    std::string socket = folder.path + "/sim.sock";
    platform::VirtualClock clock;
    cardsim::SimulatedCard card{clock};
    card::CardLink link{card, clock};
    std::unique_ptr<LinkServer> server;
};

// The order of arrival is kept, which the tests rely on when they take the first or the last
// message. Each message must have a "type", since reading a missing key of a const object is not
// allowed.
std::vector<json> ofType(const std::vector<json>& messages, const std::string& type) {
    std::vector<json> chosen;
    for (const json& m : messages) {
        if (m["type"] == type) chosen.push_back(m);
    }
    return chosen;
}

// Commands and states are told in different ways. Three commands between two looks give three
// command messages in the order they were sent, but a single state, which shows the result of them
// all.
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

    // The first state went out at 0 s; a second later the next one is due at once and is not held
    // back by kStateInterval.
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
    // The clock has not moved since the G, so the move is still at its beginning.
    EXPECT_EQ(states[0]["axes"][1]["moving"], true);
}

TEST(LinkServer, ClientsSetTheInputsTheConsoleReads) {
    LinkRig rig;
    auto client = rig.connect();
    rig.serveAndRead(*client);
    // The line end is a literal of its own, because \n inside a raw string would be a backslash
    // and an n.
    ASSERT_TRUE(client->send(R"({"inputs":"100000"})" "\n"));
    rig.serveAndRead(*client);
    // The input is read back through the card link, the way the console reads it, and not from the
    // server's own view.
    EXPECT_EQ(card::ReadInput(rig.link, kBase, 6), 1);
    EXPECT_EQ(card::ReadInput(rig.link, kBase, 1), 0);

    // Setting one input leaves the others alone: 0x20 from before and 0x01 now give 0x21.
    ASSERT_TRUE(client->send(simlink::encodeSetInput(1, true)));
    // Time has to pass kStateInterval here, or the state with the change would be held back.
    rig.clock.advance(1.0);
    const auto states = ofType(rig.serveAndRead(*client), "state");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states.back()["inputs"], "100001");
    EXPECT_EQ(rig.card.inputsOn(), 0x21);
}

// A refused line costs its sender one error message and nothing else: no state follows, since the
// card did not change, and the client may go on with a correct line.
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
        EXPECT_TRUE(got[0]["time"].is_number()) << got[0];
    }
    EXPECT_EQ(rig.card.inputsOn(), 0);
    EXPECT_EQ(rig.server->clientCount(), 1u) << "the connection stays open";
    // The blank line in front and the carriage return before the line end do not keep the request
    // from being carried out; input 2 gives 0x02.
    ASSERT_TRUE(client->send("\n" R"({"input":2,"active":true})" "\r\n"));
    rig.serveAndRead(*client);
    EXPECT_EQ(rig.card.inputsOn(), 0x02);
}

// The unended line matters as much as the ended one: the server must give up once the limit is
// passed and not wait for a line end that may not come, with ever more bytes to keep.
TEST(LinkServer, ALineLongerThan4KiBIsRefusedAndDisconnectsOnlyItsClient) {
    for (const bool ended : {false, true}) {
        LinkRig rig;
        auto talker = rig.connect();
        auto other = rig.connect();
        rig.serveAndRead(*other);
        // The text around the ones takes 13 bytes, so the line is 13 bytes over kLongestLine.
        std::string line = "{\"inputs\":\"" + std::string(simlink::kLongestLine, '1') + "\"}";
        if (ended) line += "\n";
        ASSERT_TRUE(talker->send(line));
        rig.serveAndRead(*other);
        EXPECT_EQ(rig.server->clientCount(), 1u) << (ended ? "ended line" : "unended line");
        std::vector<std::string> lines;
        bool open = true;
        // One receive may bring the last lines while the connection still counts as open, and the
        // next one then finds it closed.
        for (int i = 0; i < 2 && open; ++i) open = talker->receive(lines);
        EXPECT_FALSE(open) << "the talker's connection is closed";
        // ... after a line that says why (its first state came before it).
        ASSERT_FALSE(lines.empty());
        const json error = json::parse(lines.back());
        EXPECT_EQ(error["type"], "error");
        EXPECT_NE(error["message"].get<std::string>().find("at most 4096 bytes"), std::string::npos)
            << error;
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
    // The loop ends as soon as the sleeper is dropped; the 4000 rounds, 80000 commands at most,
    // are there so that a server which drops nobody fails the test and does not hang it.
    for (int round = 0; round < 4000 && rig.server->clientCount() == 2; ++round) {
        // Twenty commands per round stay within what the log holds, so no "skipped" message takes
        // the place of a command in the reader's count.
        for (int i = 0; i < 20; ++i, ++sent) card::DirectionPlus(rig.link, kBase, card::kAxisA);
        read += ofType(rig.serveAndRead(*reader), "command").size();
    }
    EXPECT_EQ(rig.server->clientCount(), 1u) << "the sleeping client is dropped";
    // Each command line is under 128 bytes: the client had its full allowance.
    EXPECT_GT(sent, simlink::kMostBytesHeld / 128) << "not before its held bytes were full";
    // The equality shows that a client with a full buffer neither blocks the service nor costs its
    // neighbour a line.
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
    // The loop stops one short of the total, and the minus below is the last command. With 300
    // more than the log holds and no service in between, the 300 oldest are dropped, and the
    // different last text shows which end was cut.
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

// The remainders by 3, 5 and 7 mix the cases: clients that leave without having been taken up,
// with a request the server has not read yet, or with messages they did not read. Each client is
// closed at the end of its round.
TEST(LinkServer, ManyClientsComeAndGo) {
    LinkRig rig;
    for (int i = 0; i < 300; ++i) {
        auto client = rig.connect();
        if (i % 3 == 0) rig.serveAndRead(*client);
        if (i % 5 == 0) client->send(R"({"input":4,"active":true})" "\n");
        if (i % 7 == 0) rig.server->service(rig.clock.elapsed());
    }
    // Two services, so that a client taken up in the first can be found gone in the second.
    rig.server->service(rig.clock.elapsed());
    rig.server->service(rig.clock.elapsed());
    EXPECT_EQ(rig.server->clientCount(), 0u);
    auto last = rig.connect();
    const auto got = rig.serveAndRead(*last);
    ASSERT_EQ(got.size(), 1u);
    // Input 4 is still on although the clients that set it are gone: an input setting belongs to
    // the card and not to the connection it came through. Bit 3 is written "001000".
    EXPECT_EQ(got[0]["inputs"], "001000");
}

// With fifty states a second the interval is 0.02 s. The first change is sent at 1.000 s; the
// second, at 1.005 s, is held and becomes due at 1.020 s; the look at 1.025 s sends it. After that
// nothing is held, and the server asks for no further look.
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
    // The test looks at the server exactly when it asks for it, as a waiting console would. If the
    // server stopped asking before the move was over, the last state would still show the axis
    // moving. The count only keeps a server that asks forever from hanging the test.
    for (int i = 0; i < 1000; ++i) {
        const double deadline = rig.server->nextDeadline(rig.clock.elapsed());
        if (deadline == platform::kNoDeadline) break;
        // A deadline that is already reached would not move the clock, so at least a millisecond
        // passes in each round.
        rig.clock.advance(std::max(deadline - rig.clock.elapsed(), 0.001));
        for (const json& m : ofType(rig.serveAndRead(*client), "state")) last = m;
    }
    // The value is null until a state has arrived, so this fails if the move brought none.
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
    // The program runs, but what it waits for has no moment that could be known beforehand. A
    // deadline here would wake the console again and again for nothing; the change is noticed at
    // the next service after the input is set.
    EXPECT_EQ(rig.server->nextDeadline(rig.clock.elapsed()), platform::kNoDeadline);

    rig.card.setInput(6, true);
    rig.clock.advance(1.0);
    const auto ended = ofType(rig.serveAndRead(*client), "state");
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0]["axes"][0]["running"], false);
}

// A clock on which the real wait logic runs and whose sleeps take the time
// asked, a little less (as a timed system wake-up may end early).
class SleepingClock final : public platform::Clock, public platform::Sleeper {
public:
    double timeOfDay() override { return now; }
    double elapsed() override { return now; }
    // The clock hands itself over twice, as the time and as the sleeper, so the sleeps that the
    // wait logic asks for move the same time it reads.
    void idle(const platform::WaitFor& what) override { waits().wait(*this, what, *this); }
    // The handles are ignored: nothing wakes this sleep early, and its length depends on the
    // seconds alone.
    void sleep(const std::vector<platform::WaitHandle>&, double seconds) override {
        ++sleeps;
        // A sleep of 20 ms ends 20 us before its moment, so the wait must cope with waking
        // slightly too soon. The seconds have to be finite, as infinity less infinity is no
        // number.
        now += seconds - seconds / 1000.0;
    }
    double now = 0.0;
    long sleeps = 0;
};

TEST(LinkServer, AWatchedMoveSleepsBetweenStatesAndGetsFiftyASecond) {
    TempFolder folder;
    SleepingClock clock;
    cardsim::SimulatedCard card(clock);
    card::CardLink link{card, clock};
    std::string message;
    auto server = LinkServer::open(folder.path + "/sim.sock", card, clock, message);
    ASSERT_NE(server, nullptr) << message;
    // From here on the server is served from within the clock's idle; the test does not call
    // service itself. The registration is declared after the clock and the server and so ends
    // before either of them.
    platform::WaitRegistration served(clock.waits(), *server);
    auto client = LinkClient::connect(folder.path + "/sim.sock", message);
    ASSERT_NE(client, nullptr) << message;

    // A move of a few seconds, waited for as the console waits for its end.
    ASSERT_EQ(card::SetIndexNumber(link, kBase, card::kAxisA, 2000), card::kDone);
    ASSERT_EQ(card::GoIndex(link, kBase, card::kAxisA), card::kDone);
    const double start = clock.elapsed();
    // Right after the start the card's next event is the end of the move, and the last state's
    // time is compared with it below.
    const double end = card.nextEvent();
    // A shorter move would give too few states for a rate to mean anything.
    ASSERT_GT(end - start, 1.0);
    long idles = 0;
    long polls = 0;  // idles that did not sleep
    // The bound on the idles makes a wait that gets nowhere end in a failed check.
    while (card.axisNow(card::kAxisA).moving() && idles < 1000000) {
        const long sleeps = clock.sleeps;
        clock.idle(platform::WaitFor::card(start, start + 60.0));
        ++idles;
        // An unchanged count means that the wait returned without sleeping. Time would then stand
        // still and the loop would not end, so the microsecond is added by hand.
        if (clock.sleeps == sleeps) {
            ++polls;
            clock.now += 1e-6;  // what a poll costs
        }
    }
    // The console waits on (a key loop): the move's end goes out in its slot.
    for (int i = 0; i < 3; ++i) clock.idle(platform::WaitFor::until(clock.now + 1.0, true));
    std::vector<std::string> lines;
    // The client reads for the first time here; whatever was sent during the move has been waiting
    // for it until now.
    client->receive(lines);
    std::vector<json> states;
    for (const std::string& line : lines) {
        const json m = json::parse(line);
        if (m["type"] == "state") states.push_back(m);
    }
    const double seconds = end - start;
    // Fifty a second is the aim, with some room on both sides: a move of 2 s would need between 90
    // and 102 states.
    EXPECT_GE(static_cast<double>(states.size()) / seconds, 45.0) << states.size() << " in " << seconds;
    EXPECT_LE(static_cast<double>(states.size()) / seconds, 51.0) << states.size() << " in " << seconds;
    // The wait slept between the states: a poll without a pause came only
    // where a sleep ended a hair before its moment.
    EXPECT_LE(polls, idles / 2) << polls << " polls without a pause in " << idles << " idles";
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back()["axes"][0]["moving"], false);
    // The state of the move's end carries the moment it ended, not the
    // moment it was sent.
    EXPECT_NEAR(states.back()["time"].get<double>(), end, 1e-9);
}

TEST(LinkServer, AHeldChangeIsStampedWithItsOwnTime) {
    LinkRig rig;
    auto client = rig.connect();
    rig.serveAndRead(*client);
    rig.clock.advance(1.0);
    card::SetIndexNumber(rig.link, kBase, card::kAxisA, 1);
    rig.serveAndRead(*client);
    rig.clock.advance(0.005);
    rig.card.setInput(3, true);
    const double changed = rig.clock.elapsed();
    EXPECT_TRUE(ofType(rig.serveAndRead(*client), "state").empty()) << "held: too soon";
    rig.clock.advance(simlink::kStateInterval);
    const auto states = ofType(rig.serveAndRead(*client), "state");
    ASSERT_EQ(states.size(), 1u);
    EXPECT_NEAR(states[0]["time"].get<double>(), changed, 1e-9);
}

TEST(LinkServer, TheClientOverTheLimitIsToldWhyAndClosed) {
    LinkRig rig;
    std::vector<std::unique_ptr<LinkClient>> clients;
    for (std::size_t i = 0; i < simlink::kMostClients; ++i) {
        clients.push_back(rig.connect());
        rig.server->service(rig.clock.elapsed());  // each taken before the queue is full
    }
    ASSERT_EQ(rig.server->clientCount(), simlink::kMostClients);
    // The server has to take this connection to be able to say why it is refused, but it must not
    // count it among its clients.
    auto refused = rig.connect();
    rig.server->service(rig.clock.elapsed());
    EXPECT_EQ(rig.server->clientCount(), simlink::kMostClients);
    std::vector<std::string> lines;
    bool open = true;
    for (int i = 0; i < 3 && open; ++i) open = refused->receive(lines);
    EXPECT_FALSE(open) << "closed";
    // The error is the only line: a refused client gets no first state.
    ASSERT_EQ(lines.size(), 1u);
    const json error = json::parse(lines[0]);
    EXPECT_EQ(error["type"], "error");
    EXPECT_NE(error["message"].get<std::string>().find("at most 32 clients"), std::string::npos)
        << error;
    // One that leaves makes room for the next.
    clients.pop_back();
    rig.server->service(rig.clock.elapsed());
    auto next = rig.connect();
    EXPECT_EQ(ofType(rig.serveAndRead(*next), "state").size(), 1u);
}

// Each service takes a limited number of lines from a client, so that one flood cannot keep the
// console busy for long. The rest stay waiting, and the server asks to be called again soon.
// Refused and accepted lines are tried separately because their ends are seen in different ways:
// by the number of errors, or by the inputs.
TEST(LinkServer, AFloodOfLinesIsTakenAFewAtATimeAndNothingIsLost) {
    for (const bool valid : {false, true}) {
        LinkRig rig;
        auto flooder = rig.connect();
        auto watcher = rig.connect();
        rig.serveAndRead(*watcher);
        const int sent = 1000;
        std::string flood;
        for (int i = 0; i < sent; ++i) {
            flood += valid ? simlink::encodeSetInput(2, i % 2 == 0) : std::string("nonsense\n");
        }
        // The last of the 1000 lines has an odd i and switches input 2 off, so 0x10 alone on the
        // card means that every line was taken and in order; input 5 is set nowhere else.
        if (valid) flood += simlink::encodeSetInput(5, true);
        ASSERT_TRUE(flooder->send(flood));
        int services = 0;
        std::size_t errors = 0;
        std::vector<std::string> lines;
        while (services < 100) {
            rig.server->service(rig.clock.elapsed());
            ++services;
            lines.clear();
            flooder->receive(lines);
            // A line brings back at most one message, an error or a change. The one extra is the
            // client's first state; further states are held, as the clock stands still.
            EXPECT_LE(lines.size(), simlink::kMostLinesPerService + 1) << "service " << services;
            for (const std::string& line : lines) errors += json::parse(line)["type"] == "error";
            // Once all is done the loop is left before the check below, which applies only while
            // lines are waiting.
            if (valid ? rig.card.inputsOn() == 0x10 : errors == static_cast<std::size_t>(sent)) break;
            EXPECT_LE(rig.server->nextDeadline(rig.clock.elapsed()), rig.clock.elapsed() + 0.011)
                << "more lines wait: it looks again soon";
        }
        EXPECT_GE(services, sent / static_cast<int>(simlink::kMostLinesPerService)) << valid;
        EXPECT_LT(services, 100) << "every line was taken in the end";
        EXPECT_EQ(rig.server->clientCount(), 2u) << "a client that reads stays";
    }
}

TEST(LinkServer, TheSocketFileGoesOnTheSignalsThatEndTheConsole) {
    LinkRig rig;
    ASSERT_EQ(::access(rig.socket.c_str(), F_OK), 0);
    // The function is called directly, with no signal raised. It takes the server as a plain
    // pointer and has no other argument to go by.
    LinkServer::removeSocketAfterSignal(rig.server.get());
    EXPECT_NE(::access(rig.socket.c_str(), F_OK), 0);
    // Another file at the path since is not this server's to remove.
    std::ofstream(rig.socket) << "another's\n";
    LinkServer::removeSocketAfterSignal(rig.server.get());
    EXPECT_EQ(::access(rig.socket.c_str(), F_OK), 0);
}

TEST(LinkSocket, PrivateReplacesAStaleFileAndLeavesALiveOneAlone) {
    TempFolder folder;
    const std::string path = folder.path + "/s.sock";
    platform::VirtualClock clock;
    cardsim::SimulatedCard card(clock);
    std::string message;
    {
        // The inner block ends the first server, so that the check after it can see its socket
        // file disappear.
        auto first = LinkServer::open(path, card, clock, message);
        ASSERT_NE(first, nullptr) << message;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        // Only the owner may read and write the socket file, which on Linux also decides who can
        // connect.
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        cardsim::SimulatedCard second(clock);
        EXPECT_EQ(LinkServer::open(path, second, clock, message), nullptr);
        EXPECT_NE(message.find("running console"), std::string::npos) << message;
        std::string connectMessage;
        // A refused second server must not have removed or replaced the file on its way; a client
        // can still connect.
        EXPECT_NE(LinkClient::connect(path, connectMessage), nullptr) << "still served";
    }
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the socket goes with its server";

    // A socket file nobody serves (a console that was killed) is replaced.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    simlink::ListenRefusal why;
    // Closing the listener leaves its file in the folder, because the file of a Unix socket
    // outlives the descriptor. That is the state a killed console leaves behind: a socket at the
    // path and nobody answering.
    const int listener = simlink::listenAt(path, why, message);
    ASSERT_GE(listener, 0) << message;
    ::close(listener);  // closed without removing the file
    ::close(stale);
    ASSERT_EQ(::access(path.c_str(), F_OK), 0);
    message.clear();
    // The server is a temporary and is gone again at the end of this statement.
    EXPECT_NE(LinkServer::open(path, card, clock, message), nullptr) << message;

    const std::string plain = folder.path + "/notes.txt";
    std::ofstream(plain) << "keep me\n";
    EXPECT_EQ(LinkServer::open(plain, card, clock, message), nullptr);
    EXPECT_NE(message.find("not a socket"), std::string::npos) << message;
    // The refusal alone is not enough: the file must also still have its contents.
    std::ifstream kept(plain);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "keep me");
}

TEST(LinkSocket, DefaultPathAndPathsThatCannotBeServed) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied because the pointer from getenv may no longer hold it once setenv has
    // changed the variable.
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(simlink::defaultSocketPath(), "/run/user/1234/indexcon-sim.sock");
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    // An empty variable counts as one that is not set. The user's number in the name keeps two
    // users apart in the shared /tmp.
    EXPECT_EQ(simlink::defaultSocketPath(),
              "/tmp/indexcon-sim-" + std::to_string(::getuid()) + ".sock");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(simlink::defaultSocketPath(),
              "/tmp/indexcon-sim-" + std::to_string(::getuid()) + ".sock");
    // The variable is unset at this point, so it needs putting back only if it was there before;
    // other tests in the same process may read it.
    if (saved != nullptr) ::setenv("XDG_RUNTIME_DIR", before.c_str(), 1);

    platform::VirtualClock clock;
    cardsim::SimulatedCard card(clock);
    std::string message;
    // This path has 210 characters, more than the 108 bytes Linux has for the address of a Unix
    // socket.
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

// A bench machine that holds input 2 active, wired, and nothing else.
class HeldInput final : public cardsim::Bench {
public:
    // Bit 1 is input 2, in the wiring and in the levels alike.
    std::uint8_t wired() const override { return 0x02; }
    std::uint8_t levels() const override { return 0x02; }
    // The level does not change by itself, so the bench gives the card no moment to wait for.
    double nextChange(const cardsim::AxesInSight&) const override { return platform::kNoDeadline; }
    void runTo(double, const cardsim::AxesInSight&) override {}
    void outputsChanged(double, std::uint8_t) override {}
    std::optional<cardsim::HomeSwitch> homeSwitch(int) const override { return std::nullopt; }
};

TEST(LinkServer, AMachineIsNamedAfterTheFirstStateAndAClientForcesAndReleasesItsInputs) {
    LinkRig rig;
    HeldInput bench;
    rig.card.setBench(&bench);
    // The client connects only after this, and still gets the description: the server keeps it for
    // those who come later.
    rig.server->describeMachine({{{2, "CLAMPED", "output"}}});
    auto client = rig.connect();
    auto messages = rig.serveAndRead(*client);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[0]["type"], "state");
    EXPECT_EQ(messages[0]["wired"], "000010");
    EXPECT_EQ(messages[1], json::parse(R"({"type":"machine","inputs":[{"number":2,"name":"CLAMPED","kind":"output"}]})"));

    // Setting the wired input forces it; an unwired one is switched by hand.
    client->send(simlink::encodeSetAllInputs(0x01));
    rig.clock.advance(1.0);
    auto state = ofType(rig.serveAndRead(*client), "state");
    ASSERT_FALSE(state.empty());
    // The bench goes on holding input 2 active, so its 0 here comes from the force. Input 1 is not
    // wired and is switched without being marked as forced.
    EXPECT_EQ(state.back()["inputs"], "000001");
    EXPECT_EQ(state.back()["forced"], "000010");

    client->send(simlink::encodeReleaseInput(2));
    rig.clock.advance(1.0);
    state = ofType(rig.serveAndRead(*client), "state");
    ASSERT_FALSE(state.empty());
    // After the release input 2 follows the bench again and is 1; input 1 keeps the value set by
    // hand.
    EXPECT_EQ(state.back()["inputs"], "000011");
    EXPECT_EQ(state.back()["forced"], "000000");
    // A second client is told the machine too, once.
    auto second = rig.connect();
    EXPECT_EQ(ofType(rig.serveAndRead(*second), "machine").size(), 1u);
}

}  // namespace

namespace {

// A byte the card ignores reaches every client as an "ignored" message, and
// the panel's decoder reads it back.
TEST(LinkServer, AByteTheCardIgnoredIsTold) {
    LinkRig rig;
    auto client = rig.connect();
    rig.serveAndRead(*client);
    ASSERT_EQ(card::SetIndexNumber(rig.link, kBase, card::kAxisB, 1000), card::kDone);
    ASSERT_EQ(card::GoIndex(rig.link, kBase, card::kAxisB), card::kDone);
    rig.clock.advance(0.5);
    // Strobed in blind while axis B moves, as no console would.
    rig.card.out8(kBase + 5, 'H');
    // The byte is put on the port first, then the strobe is raised and taken back to Idle. The
    // card link is bypassed.
    rig.card.out8(kBase + 1, card::control::StrobeB);
    rig.card.out8(kBase + 1, card::control::Idle);
    const auto ignored = ofType(rig.serveAndRead(*client), "ignored");
    ASSERT_EQ(ignored.size(), 1u);
    // The JSON library keeps the keys of an object sorted, so the text can be compared as a whole.
    // 'H' is 72.
    EXPECT_EQ(ignored[0].dump(), R"({"axis":"B","byte":72,"time":0.5,"type":"ignored"})");
    EXPECT_EQ(simlink::parseIgnored(ignored[0].dump()), (simlink::IgnoredView{0.5, "B", 72}));
    // One case for each thing that must be right: the type, the axis, a byte up to 255, the time,
    // and that it is JSON at all.
    for (const char* other : {R"({"type":"command","axis":"B","byte":72,"time":1})",
                              R"({"type":"ignored","axis":"C","byte":72,"time":1})",
                              R"({"type":"ignored","axis":"A","byte":300,"time":1})",
                              R"({"type":"ignored","axis":"A","byte":72})", "not json"}) {
        EXPECT_EQ(simlink::parseIgnored(other), std::nullopt) << other;
    }
}

// A bench machine that drives input 1 by a timetable: active from each
// rise for `width` seconds.
class PulsedInput final : public cardsim::Bench {
public:
    // The rises must be in ascending order and further apart than the width, as nextChange returns
    // the first edge it finds after now_.
    PulsedInput(std::vector<double> rises, double width) : rises_(std::move(rises)), width_(width) {}
    std::uint8_t wired() const override { return 0x01; }
    std::uint8_t levels() const override { return levelAt(now_) ? 0x01 : 0; }
    // With a rise at 1.0 and a width of 0.0001 the answers are 1.0 from the start, 1.0001 once the
    // time is 1.0, and then the next rise. The comparisons are strict: an edge at the present
    // moment is already past, or the card would be sent to the same moment over and over.
    double nextChange(const cardsim::AxesInSight&) const override {
        for (double rise : rises_) {
            if (rise > now_) return rise;
            if (rise + width_ > now_) return rise + width_;
        }
        return platform::kNoDeadline;
    }
    // Levels and next edges follow from this time alone, so the card decides how far the bench has
    // come.
    void runTo(double t, const cardsim::AxesInSight&) override { now_ = t; }
    void outputsChanged(double, std::uint8_t) override {}
    std::optional<cardsim::HomeSwitch> homeSwitch(int) const override { return std::nullopt; }

private:
    bool levelAt(double t) const {
        for (double rise : rises_) {
            // Active from the rise itself up to but not including the fall, which fits nextChange:
            // at the moment of an edge the new level already holds.
            if (t >= rise && t < rise + width_) return true;
        }
        return false;
    }
    std::vector<double> rises_;
    double width_;
    double now_ = 0.0;
};

// Every message's time is at or after the one before (the machine's
// description carries none).
void expectInOrder(const std::vector<json>& messages) {
    double last = 0.0;
    for (const json& m : messages) {
        if (m["type"] == "machine") continue;
        // The ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(m.contains("time")) << m;
        // Equal times are allowed, because a command and the state it leads to can share one
        // moment.
        EXPECT_GE(m["time"].get<double>(), last) << m;
        last = m["time"].get<double>();
    }
}

// Pulses of 100 us while axis A moves, looked at once: each edge reaches
// the client as an io message with its own card time and the position the
// axis had then, as a card that is read at that very moment shows it.
TEST(LinkServer, EveryEdgeReachesTheClientWithItsTimeAndPositions) {
    const std::vector<double> rises = {1.0, 1.25, 1.5};
    const double width = 0.0001;
    LinkRig rig;
    PulsedInput bench(rises, width);
    rig.card.setBench(&bench);
    auto client = rig.connect();
    rig.serveAndRead(*client);
    ASSERT_EQ(card::SetIndexNumber(rig.link, kBase, card::kAxisA, 3000), card::kDone);
    ASSERT_EQ(card::GoIndex(rig.link, kBase, card::kAxisA), card::kDone);
    // Output 3 on and off again within a millisecond, by the host.
    rig.clock.advance(1.3 - rig.clock.elapsed());
    rig.card.out8(kBase + card::port::Output, 0x04);
    rig.clock.advance(0.0005);
    rig.card.out8(kBase + card::port::Output, 0x00);
    rig.clock.advance(2.0 - rig.clock.elapsed());
    // This is the first look since the start of the move, so the edges must have been recorded
    // with their positions as they happened.
    const auto messages = rig.serveAndRead(*client);
    expectInOrder(messages);
    const auto changes = ofType(messages, "io");
    // Three pulses with two edges each and the output's two changes make eight.
    ASSERT_EQ(changes.size(), 2 * rises.size() + 2);

    // The same card, looked at by hand at each edge's moment.
    platform::VirtualClock clock;
    cardsim::SimulatedCard twin(clock);
    PulsedInput twinBench(rises, width);
    twin.setBench(&twinBench);
    card::CardLink twinLink{twin, clock};
    // The twin gets the same two commands at the same clock time, 0 s, so its move runs exactly
    // alike.
    card::SetIndexNumber(twinLink, kBase, card::kAxisA, 3000);
    card::GoIndex(twinLink, kBase, card::kAxisA);
    const struct {
        double time;
        const char* inputs;
        const char* outputs;
    } expected[] = {{1.0, "000001", "000000"},    {1.0001, "000000", "000000"},
                    {1.25, "000001", "000000"},   {1.2501, "000000", "000000"},
                    {1.3, "000000", "000100"},    {1.3005, "000000", "000000"},
                    {1.5, "000001", "000000"},    {1.5001, "000000", "000000"}};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        const json& io = changes[i];
        EXPECT_NEAR(io["time"].get<double>(), expected[i].time, 1e-9);
        EXPECT_EQ(io["inputs"], expected[i].inputs);
        EXPECT_EQ(io["outputs"], expected[i].outputs);
        // The twin's clock goes to the time the message claims, so a wrong time would also show as
        // a wrong position.
        clock.advance(io["time"].get<double>() - clock.elapsed());
        EXPECT_EQ(io["positions"][0].get<std::int64_t>(), twin.axisNow(card::kAxisA).positionCounter());
        EXPECT_EQ(io["positions"][1], 0);
    }
    // A position above 0 at the first edge and short of 3000 at the last shows that the axis
    // really was moving, and that the comparisons did not merely match standing axes.
    EXPECT_GT(changes.front()["positions"][0].get<std::int64_t>(), 0);
    EXPECT_LT(changes.back()["positions"][0].get<std::int64_t>(), 3000) << "the move goes on";
}

// A force or a release that leaves the inputs as they were is still a
// change (which inputs are held), told at its own time, after the first
// state the client had: no message goes back in time.
TEST(LinkServer, AForceThatChangesNoValueIsToldAtItsOwnTime) {
    LinkRig rig;
    HeldInput bench;
    rig.card.setBench(&bench);
    rig.clock.advance(1.0);
    card::SetIndexNumber(rig.link, kBase, card::kAxisA, 5);  // the card's last change
    rig.clock.advance(2.0);
    auto client = rig.connect();
    std::vector<json> messages = rig.serveAndRead(*client);  // its first state, at 3 s
    rig.clock.advance(1.0);
    client->send(simlink::encodeSetInput(2, true));  // I2 is active already
    for (const json& m : rig.serveAndRead(*client)) messages.push_back(m);
    rig.clock.advance(1.0);
    client->send(simlink::encodeReleaseInput(2));
    for (const json& m : rig.serveAndRead(*client)) messages.push_back(m);
    expectInOrder(messages);
    const auto states = ofType(messages, "state");
    ASSERT_EQ(states.size(), 3u);
    // The force is made at 4 s and the release at 5 s. Had they been given the time of the card's
    // last change, 1 s, they would have come before the client's first state at 3 s.
    EXPECT_NEAR(states[1]["time"].get<double>(), 4.0, 1e-9);
    EXPECT_EQ(states[1]["forced"], "000010");
    EXPECT_NEAR(states[2]["time"].get<double>(), 5.0, 1e-9);
    const auto changes = ofType(messages, "io");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0]["forced"], "000010");
    EXPECT_EQ(changes[0]["inputs"], "000010");
    EXPECT_EQ(changes[1]["forced"], "000000");
}

// Changes faster than a client reads, and more than the server holds
// between two looks: none goes unaccounted for, the lost ones are counted.
TEST(LinkServer, AClientThatCannotKeepUpIsToldHowManyChangesItLost) {
    for (const bool slowReader : {false, true}) {
        SCOPED_TRACE(slowReader ? "a client that stops reading" : "more than the server holds");
        LinkRig rig;
        auto client = rig.connect();
        std::vector<std::string> lines;
        rig.server->service(rig.clock.elapsed());
        long made = 0;
        const int rounds = slowReader ? 60 : 1;
        const long perRound = slowReader ? 2000 : 3 * static_cast<long>(simlink::kMostChangesHeld);
        for (int round = 0; round < rounds; ++round) {
            for (long i = 0; i < perRound; ++i, ++made) {
                // A microsecond between the writes gives each change a time of its own.
                rig.clock.advance(1e-6);
                // The output starts at 0 and alternates from 1, and made runs on across the
                // rounds, so each write really is a change.
                rig.card.out8(kBase + card::port::Output, static_cast<std::uint8_t>(made % 2 == 0 ? 1 : 0));
            }
            rig.server->service(rig.clock.elapsed());
            if (!slowReader) client->receive(lines);
        }
        EXPECT_EQ(rig.server->clientCount(), 1u) << "a slow client is not dropped for its changes";
        // It reads again: the rest, and the count of what it lost, come.
        for (int quiet = 0; quiet < 3;) {
            rig.server->service(rig.clock.elapsed());
            const std::size_t start = lines.size();
            std::size_t before;
            // One receive need not bring everything, so it is repeated until no line is added.
            do {
                before = lines.size();
                client->receive(lines);
            } while (lines.size() != before);
            quiet = lines.size() == start ? quiet + 1 : 0;
        }
        std::vector<json> messages;
        for (const std::string& line : lines) messages.push_back(json::parse(line));
        expectInOrder(messages);
        long told = 0, lost = 0;
        for (const json& m : messages) {
            if (m["type"] == "io") ++told;
            // The count may come in several messages, each for a part of the loss, so they are
            // added up.
            if (m["type"] == "lost") lost += m["count"].get<long>();
        }
        // Both numbers must be above 0, or the sum below could hold without anything having been
        // lost or told.
        EXPECT_GT(lost, 0);
        EXPECT_GT(told, 0);
        EXPECT_EQ(told + lost, made) << told << " told, " << lost << " lost";
    }
}

}  // namespace
