/*
 * Programs typed in as text lines are sent to a simulated card, and the tests check the bytes that
 * arrive, the addresses kept on the lines and the text on the screen. A test fills the store with
 * setLine, queues the answer to the axis question, then calls sendProgram or runProgramOnCard. The
 * answer has to be queued before the call, because the call itself reads the keys. The later tests
 * also let the card run what it was sent, moving virtual time on until the axis stops. The choice
 * of axis lives in ProgramAxis, which the download and the run on the card share.
 */
#include <gtest/gtest.h>

#include "card/card_link.h"
#include "card/commands.h"
#include "card/speeds.h"
#include "execution/download.h"
#include "support/console_fixture.h"

namespace {

using testing_support::ConsoleFixture;
using Bytes = std::vector<std::uint8_t>;

// Takes ints so that letters and operands can stand in one list. The cast keeps the low eight
// bits, so a larger number has to be written as its two bytes: 400 is 144, 1.
Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// One speed record is six bytes long. The registers come from EncodeSpeeds itself, so a test that
// uses this checks which two speeds were paired, not the arithmetic of the encoding.
Bytes speedBytes(double base, double max) {
    card::SpeedRegisters r = card::EncodeSpeeds(base, max);
    return bytes({'B', r.baseRate, 'M', r.maxRate, 'F', r.divider});
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct Download : ::testing::Test {
    ConsoleFixture f;
    // Queues the answer first, since sendProgram asks for the axis while it runs.
    void send(const char* axisAnswer = "A") {
        f.keys.answer(axisAnswer);
        execution::sendProgram(f.console);
    }
    const std::string& address(int line) { return f.console.state.Store.at(line).cardAddress; }
    Bytes received(int axis) { return f.card.received(axis); }
};

TEST_F(Download, AccelGoGotoGivesAddressesHeaderAndRecords) {
    f.setLine(1, "ACCL", "10");
    f.setLine(2, "GO");
    f.setLine(3, "GOTO", "1");
    send();
    // An address is the sum of the record lengths before it, kept as text with a leading blank:
    // ACCL takes bytes 0 and 1, GO takes byte 2, so GOTO starts at 3.
    EXPECT_EQ(address(1), " 0");
    EXPECT_EQ(address(2), " 2");
    EXPECT_EQ(address(3), " 3");
    EXPECT_EQ(received(1), bytes({'E', 0, 5, 'A', 10, 'G', 'L', 0, ',', 0}));
    EXPECT_TRUE(received(2).empty());
    EXPECT_EQ(f.console.state.ProgramAxis, 1);
    EXPECT_EQ(f.row(20, 2, 16), " F1-TERMINAL   ") << "the option menu is drawn again";
}

TEST_F(Download, LoopSendsCountThenTargetAddress) {
    f.setLine(1, "NUM", "400");
    f.setLine(2, "GO");
    f.setLine(3, "DIR+");
    f.setLine(4, "LOOP", "2", "5");
    send("b");
    EXPECT_EQ(received(2), bytes({'E', 0, 7, 'N', 144, 1, 'G', '+', 'L', 5, ',', 3}));
}

TEST_F(Download, LinesWithoutRecordsShareTheNextAddress) {
    f.setLine(1, "ACCL", "10");
    f.setLine(2, "FNSH");
    f.setLine(3, "AXIS", "A");
    f.setLine(4, "UNIT");
    f.setLine(5, "GO");
    f.setLine(6, "GOTO", "3");
    send();
    for (int k = 2; k <= 5; ++k) EXPECT_EQ(address(k), " 2") << k;
    EXPECT_EQ(received(1), bytes({'E', 0, 5, 'A', 10, 'G', 'L', 0, ',', 2}));
}

// A record carries both speeds, so a line that sets one needs the other from before it. MAX 3000
// goes out with the starting base of 1000, and BASE 500 then goes out with the 3000 of the line
// above.
TEST_F(Download, SpeedLinesKeepTheirOwnPairFromThousandAndFiveThousand) {
    f.setLine(1, "MAX", "3000");
    f.setLine(2, "BASE", "500");
    send();
    EXPECT_EQ(received(1),
              concat({bytes({'E', 0, 11}), speedBytes(1000, 3000), speedBytes(500, 3000)}));
    EXPECT_FLOAT_EQ(f.console.state.axis(card::kAxisA).baseSpeed, 1000) << "the axis records stay";
    EXPECT_FLOAT_EQ(f.console.state.axis(card::kAxisA).maxSpeed, 5000);
}

TEST_F(Download, HomeTypeAndPatternsAndWait) {
    f.setLine(1, "HOME", "0");
    f.setLine(2, "HOME", "1");
    f.setLine(3, "HOME", "0.5");
    f.setLine(4, "OUT", "10X1X0");
    f.setLine(5, "INPT", "1XXXXX", "1");
    f.setLine(6, "UNTL", "XX0XX0", "1");
    f.setLine(7, "WAIT", "300");
    send();
    // The leftmost pattern position is bit 5. OUT 10X1X0 gives 0x24 for the ones (bits 5 and 2)
    // and 0x11 for the zeros (bits 4 and 0). In the INPT and UNTL bytes the low six bits mark the
    // tested positions: 0x20 for 1XXXXX and 0x09 for XX0XX0. WAIT 300 is 44 + 1 * 256.
    EXPECT_EQ(received(1), bytes({'E', 0, 16, 'H', 0, 'H', 1, 'H', 1, 'O', 0x24, 0x11, 'I', 0xA0, ',',
                                  0, 'U', 0xC9, 'W', 44, 1}));
}

// A download goes to one axis, so "AB" does not count as a choice here, although the run on the
// card accepts it as both axes.
TEST_F(Download, AnAnswerNamingNoAxisKeepsThePreviousChoice) {
    f.console.state.ProgramAxis = 2;
    f.setLine(1, "GO");
    send("AB");
    EXPECT_TRUE(received(1).empty());
    EXPECT_EQ(received(2), bytes({'E', 0, 0, 'G'}));
}

TEST_F(Download, NoAxisChosenAsksAgainAndEmptyAbandons) {
    f.setLine(1, "GO");
    f.keys.answer("x");
    f.keys.answer("a");
    execution::sendProgram(f.console);
    EXPECT_EQ(received(1), bytes({'E', 0, 0, 'G'}));

    // A fresh console, because the first one has already received a program and holds a choice. An
    // empty answer gives up even with an earlier choice stored; it does not fall back on it as
    // "AB" does.
    ConsoleFixture g;
    g.setLine(1, "GO");
    g.console.state.ProgramAxis = 3;
    g.keys.answer("");
    execution::sendProgram(g.console);
    EXPECT_TRUE(g.card.received(1).empty());
    EXPECT_TRUE(g.card.received(2).empty());
    EXPECT_EQ(g.console.state.ProgramAxis, 3);
}

TEST_F(Download, SecondDownloadRecomputesAndLeavesLaterSlots) {
    f.setLine(1, "ACCL", "10");
    f.setLine(2, "GO");
    f.setLine(3, "GO");
    send();
    f.console.state.Store.edit(2).command.clear();  // the program is now one line long
    f.console.state.Store.edit(1).command = "GO";
    send();
    EXPECT_EQ(address(1), " 0");
    EXPECT_EQ(address(3), " 3") << "slots after the program keep their addresses";
}

struct Refusal {
    const char* name;
    std::vector<std::array<const char*, 3>> lines;
    const char* notice;
};

TEST_F(Download, RefusalsSendNothingAndSaySo) {
    // A BASE record is six bytes, so 43 lines make 258 bytes; 42 would make 252 and still fit.
    std::vector<std::array<const char*, 3>> tooLong(43, {"BASE", "500", ""});
    const Refusal cases[] = {
        {"empty program", {}, "THERE IS NO PROGRAM TO SEND"},
        {"jump outside", {{"GO", "", ""}, {"GOTO", "7", ""}}, "LINE 2: JUMP TO LINE 7 IS OUTSIDE"},
        {"loop to line 0", {{"LOOP", "0", "3"}}, "LINE 1: JUMP TO LINE 0 IS OUTSIDE"},
        {"mixed input pattern", {{"INPT", "10001X", "1"}}, "LINE 1: INPUT PATTERN CANNOT BE SENT"},
        {"bad output pattern", {{"OUT", "10x1", ""}}, "LINE 1: OUTPUT PATTERN CANNOT BE SENT"},
        {"past address 255", tooLong, "PROGRAM TOO LONG: 258 OF 256 BYTES"},
    };
    for (const Refusal& r : cases) {
        ConsoleFixture g;
        int k = 1;
        for (const auto& line : r.lines) g.setLine(k++, line[0], line[1], line[2]);
        g.keys.answer("A");
        // The notice waits for a key: the script runs out while it shows.
        EXPECT_THROW(execution::sendProgram(g.console), testing_support::ScriptEnded) << r.name;
        std::string shown = g.row(20, 3, 48);
        EXPECT_TRUE(g.card.received(1).empty()) << r.name;
        EXPECT_EQ(shown.substr(0, std::string(r.notice).size()), r.notice) << r.name;
        // An empty program gets the first notice line without this second one.
        if (!r.lines.empty()) {
            EXPECT_EQ(g.row(21, 3, 26), "THE PROGRAM WAS NOT SENT") << r.name;
        }
        if (!r.lines.empty()) {
            EXPECT_TRUE(g.console.state.Store.at(1).cardAddress.empty()) << r.name;
        }
    }
}

// A download that the axis does not take stops at its first refused
// transfer and says so, instead of claiming the program was sent.
TEST(DownloadRefused, StopsAtTheFirstTransferAndNamesTheAxis) {
    struct Case {
        const char* name;
        cardsim::CardOptions card;
        const char* axis;
        bool moving;  // axis A is still on a long move when the download starts
        const char* why;
    };
    cardsim::CardOptions noB;
    noB.axisB = false;
    // A moving axis keeps its ready bit clear; an absent one reads ready
    // and never acknowledges.
    const Case cases[] = {
        {"axis A moving", {}, "A", true, "IS BUSY"},
        {"axis B not fitted", noB, "B", false, "DID NOT ANSWER"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ConsoleFixture g(k.card);
        if (k.moving) {
            // These go straight through the link, so the axis is already moving when the download
            // begins.
            card::SendAxisCommand(g.console.link, 0x300, 1, 'N', 20000);
            card::SendAxisCommand(g.console.link, 0x300, 1, 'G');
            ASSERT_TRUE(g.card.axisNow(1).moving());
        }
        const int axis = k.axis[0] == 'A' ? 1 : 2;
        // Taken after the long move was started, since those bytes count as received too.
        const std::size_t before = g.card.received(axis).size();
        g.setLine(1, "ACCL", "10", "");
        g.setLine(2, "GO", "", "");
        g.keys.answer(k.axis);
        // The notice waits for a key: the script runs out while it shows.
        EXPECT_THROW(execution::sendProgram(g.console), testing_support::ScriptEnded);
        EXPECT_EQ(g.card.received(axis).size(), before) << "nothing after the refused letter";
        const std::string notice = std::string("PROGRAM NOT SENT: AXIS ") + k.axis + " " + k.why;
        // The range is one column longer than the notice, so the blank shows that the text ends
        // there.
        EXPECT_EQ(g.row(20, 3, static_cast<int>(notice.size()) + 3), notice + " ");
        EXPECT_EQ(g.row(21, 3, 27), "PRESS ANY KEY TO CONTINUE");
        EXPECT_EQ(g.console.state.LastCardStatus, card::kTimedOut);
    }
}

// ProgramAxis is 1 for A, 2 for B and 3 for both. Pairs in mixed case are not recognised and leave
// the earlier choice in force: "aB" after 2 starts axis 2, while "Ab" after 0 starts nothing.
TEST(CardRun, StartsTheChosenAxesAFirst) {
    struct Case {
        const char* answer;
        int before;
        std::vector<int> started;
        int after;
    } cases[] = {
        {"A", 0, {1}, 1}, {"b", 0, {2}, 2}, {"AB", 0, {1, 2}, 3}, {"ab", 1, {1, 2}, 3},
        {"Ab", 0, {}, 0}, {"aB", 2, {2}, 2}, {"", 0, {}, 0},
    };
    for (const Case& c : cases) {
        ConsoleFixture f;
        f.console.state.ProgramAxis = c.before;
        f.keys.answer(c.answer);
        execution::runProgramOnCard(f.console);
        std::vector<int> started;
        // The writes are listed in the order they happened, so this also checks that A starts
        // before B. Ports 0x303 and 0x305 take the command letters of axes 1 and 2.
        for (const auto& a : f.ports.writes()) {
            if (a.port == 0x303 && a.value == 'R') started.push_back(1);
            if (a.port == 0x305 && a.value == 'R') started.push_back(2);
        }
        EXPECT_EQ(started, c.started) << c.answer;
        EXPECT_EQ(f.console.state.ProgramAxis, c.after) << c.answer;
        EXPECT_EQ(f.row(20, 2, 16), " F1-TERMINAL   ") << c.answer;
    }
}

TEST(CardRun, DownloadedLoopRunsOnTheCard) {
    ConsoleFixture f;
    f.setLine(1, "NUM", "400");
    f.setLine(2, "GO");
    f.setLine(3, "LOOP", "2", "3");
    f.setLine(4, "OUT", "1XXXX0");
    f.keys.answer("A");
    execution::sendProgram(f.console);
    f.keys.answer("A");
    execution::runProgramOnCard(f.console);
    EXPECT_TRUE(f.card.axisNow(1).running());
    // The limit on idles turns a program that does not end into a failure on the next line instead
    // of a hang.
    for (int i = 0; i < 200000 && f.card.axisNow(1).running(); ++i) f.clock.idle({});
    EXPECT_FALSE(f.card.axisNow(1).running());
    // One pass plus three times back makes four moves of 400 steps.
    EXPECT_EQ(f.card.axisNow(1).truePosition(), 1600) << "the GO ran four times";
    EXPECT_EQ(f.card.outputRegister(), 0x20);
}

// The download gives each line the address that the lengths of the records
// before it add up to, and the card finds its records by reading their
// letters: a loop's and a branch's target, past records of every length,
// must land on the first byte of their line's record.
TEST(CardRun, DownloadedLoopAndBranchTargetsLandOnTheirRecords) {
    for (bool input6 : {false, true}) {
        ConsoleFixture f;
        f.setLine(1, "NUM", "100");
        f.setLine(2, "ACCL", "10");
        f.setLine(3, "GO");
        f.setLine(4, "LOOP", "3", "2");
        f.setLine(5, "INPT", "1XXXXX", "8");
        f.setLine(6, "OUT", "000001");
        f.setLine(7, "QUIT");
        f.setLine(8, "OUT", "100000");
        f.card.setInput(6, input6);
        f.keys.answer("A");
        execution::sendProgram(f.console);
        f.keys.answer("A");
        execution::runProgramOnCard(f.console);
        for (int i = 0; i < 200000 && f.card.axisNow(1).running(); ++i) f.clock.idle({});
        EXPECT_FALSE(f.card.axisNow(1).running()) << "input 6 " << input6;
        EXPECT_EQ(f.card.axisNow(1).truePosition(), 300) << "the GO ran three times; input 6 " << input6;
        EXPECT_EQ(f.card.outputRegister(), input6 ? 0x20 : 0x01) << "input 6 " << input6;
    }
}

}  // namespace
