// Downloaded programs: what the axis stores, and how it runs them on "R".
#include <gtest/gtest.h>

#include <vector>

#include "card/program_language.h"
#include "cardsim/simulated_card.h"
#include "test_host.h"

namespace {

using cardsim::SimulatedCard;
using cardsim_test::TestHost;

constexpr int kSep = ',';
constexpr int kUntil = card::kUntilLetter;
constexpr int kWait = card::kWaitLetter;

int inputPattern(const char* text) { return *card::encodeInputPattern(text); }
int outputLow(const char* text) { return *card::encodeOutputPattern(text) & 0xFF; }
int outputHigh(const char* text) { return *card::encodeOutputPattern(text) >> 8; }

struct ProgramCard : cardsim_test::CardOnClock {
    // Sends the header for addresses 0..last and then the record bytes.
    void download(int axis, int last, const std::vector<int>& records) {
        ASSERT_TRUE(host.send(axis, {'E', 0, last}));
        ASSERT_TRUE(host.send(axis, records));
    }
    void run(int axis) { ASSERT_TRUE(host.send(axis, {'R', 0})); }
};

TEST(Download, StoresRecordsWithoutSeparatorsAndExecutesNothing) {
    ProgramCard c;
    // ACCL 10, GO, GOTO 0: addresses 0, 2, 3; "Q" and "," operands stay data.
    c.download(1, 8, {'A', 10, 'G', 'L', 0, kSep, 0, 'N', 'Q', ','});
    const auto& a = c.card.axisNow(1);
    const std::vector<std::uint8_t> stored(a.program().begin(), a.program().begin() + 9);
    EXPECT_EQ(stored, (std::vector<std::uint8_t>{'A', 10, 'G', 'L', 0, 0, 'N', 'Q', ','}));
    ASSERT_TRUE(a.header().has_value());
    EXPECT_EQ(a.header()->first, 0);
    EXPECT_EQ(a.header()->last, 8);
    EXPECT_FALSE(a.moving());
    EXPECT_EQ(a.indexNumber(), 0);
    // Store mode ended with the last byte: the next bytes are commands again.
    ASSERT_TRUE(c.host.send(1, {'N', 5, 0, 'V', 'N'}));
    EXPECT_EQ(c.host.readReplyWord(1), 5);
    EXPECT_EQ(c.card.axisNow(1).program()[9], 0);
}

TEST(ProgramRun, LoopOfThreeRunsItsBodyFourTimes) {
    ProgramCard c;
    // 0: NUM 400  3: GO  4: LOOP 3 to 3
    c.download(1, 6, {'N', 144, 1, 'G', 'L', 3, kSep, 3});
    c.run(1);
    EXPECT_TRUE(c.card.axisNow(1).running());
    EXPECT_EQ(c.host.status() & card::status::ReadyA, 0);
    c.host.busyTime(1);
    EXPECT_FALSE(c.card.axisNow(1).running());
    EXPECT_EQ(c.card.axisNow(1).truePosition(), 1600);
    // A second run starts its loop counters afresh.
    c.run(1);
    c.host.busyTime(1);
    EXPECT_EQ(c.card.axisNow(1).truePosition(), 3200);
}

TEST(ProgramRun, WaitHoldsForItsSeconds) {
    ProgramCard c;
    c.download(2, 2, {kWait, 3, 0});
    c.run(2);
    EXPECT_NEAR(c.host.busyTime(2), 3.0, 0.01);
}

TEST(ProgramRun, OutputPatternSwitchesOnlyTheNamedOutputs) {
    ProgramCard c;
    c.host.port(card::port::Output, 0x0C);
    c.download(1, 2, {'O', outputLow("1X0XX1"), outputHigh("1X0XX1")});
    c.run(1);
    c.host.busyTime(1);
    EXPECT_EQ(c.card.outputRegister(), 0x25);
}

TEST(ProgramRun, InputBranchFollowsTheInputs) {
    // 0: INPT "1XXXXX" to 7   3: OUT "000001"   6: QUIT   7: OUT "100000"
    const std::vector<int> program = {'I', inputPattern("1XXXXX"), kSep, 7,
                                      'O', outputLow("000001"), outputHigh("000001"),
                                      'Q',
                                      'O', outputLow("100000"), outputHigh("100000")};
    for (bool input6 : {false, true}) {
        ProgramCard c;
        c.card.setInput(6, input6);
        c.download(1, 9, program);
        c.run(1);
        c.host.busyTime(1);
        EXPECT_EQ(c.card.outputRegister(), input6 ? 0x20 : 0x01) << "input 6 " << input6;
    }
}

TEST(ProgramRun, UntilWaitsForItsInputs) {
    ProgramCard c;
    // 0: UNTL "XXXX1X" (input 2 on)   2: WAIT 2   5: OUT "111111"
    c.download(1, 7, {kUntil, inputPattern("XXXX1X"), kWait, 2, 0, 'O', 0x3F, 0});
    c.run(1);
    c.clock.advance(5.0);
    c.card.setInput(1, true);
    c.clock.advance(5.0);
    EXPECT_TRUE(c.card.axisNow(1).running());
    EXPECT_EQ(c.card.outputRegister(), 0);
    c.card.setInput(2, true);
    EXPECT_NEAR(c.host.busyTime(1), 2.0, 0.01) << "the wait counts from the input";
    EXPECT_EQ(c.card.outputRegister(), 0x3F);
}

// UNTL and INPT read the live inputs register when the program performs
// them, once a record time at most: a pulse that falls between two reads is
// missed by both, one that spans a read is seen by both.
TEST(ProgramRun, UntilAndInputBranchReadTheLiveInputs) {
    const int on = outputLow("000001");
    const int onHigh = outputHigh("000001");
    struct Case {
        const char* name;
        int last;
        std::vector<int> records;
    };
    const std::vector<Case> cases = {
        // 0: UNTL "XXXXX1"   2: OUT "000001"   5: QUIT
        {"UNTL", 5, {kUntil, inputPattern("XXXXX1"), 'O', on, onHigh, 'Q'}},
        // 0: INPT "XXXXX1" to 6   3: GOTO 0   6: OUT "000001"   9: QUIT
        {"INPT loop", 9,
         {'I', inputPattern("XXXXX1"), kSep, 6, 'L', 0, kSep, 0, 'O', on, onHigh, 'Q'}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ProgramCard c;
        c.download(1, k.last, k.records);
        c.run(1);
        const double start = c.clock.elapsed();  // the first record's time
        const auto pulse = [&](double from, double to) {
            c.clock.advance(start + from - c.clock.elapsed());
            c.card.setInput(1, true);
            c.clock.advance(start + to - c.clock.elapsed());
            c.card.setInput(1, false);
            c.clock.advance(0.1);
        };
        pulse(5.0004, 5.0007);  // between the reads at 5.000 and 5.001 s
        EXPECT_TRUE(c.card.axisNow(1).running()) << "a pulse between two reads is not seen";
        EXPECT_EQ(c.card.outputRegister(), 0);
        pulse(6.0004, 6.0030);  // over the reads at 6.001 (UNTL) and 6.002 s (INPT)
        EXPECT_FALSE(c.card.axisNow(1).running());
        EXPECT_EQ(c.card.outputRegister(), 0x01);
    }
}

// The card runs its program on its millisecond timer, counted from power-on:
// wherever "R" falls between two ticks, the run reads its inputs at the
// same moments, so a pulse of 0.1 ms on a tick is seen by every run.
TEST(ProgramRun, ARunReadsItsInputsOnTheCardsMillisecondTicks) {
    for (double phase : {0.0002, 0.0006}) {
        SCOPED_TRACE(phase);
        ProgramCard c;
        c.clock.advance(1.0 + phase);
        // 0: UNTL "XXXXX1"   2: OUT "000001"   5: QUIT
        c.download(1, 5, {kUntil, inputPattern("XXXXX1"), 'O', outputLow("000001"), outputHigh("000001"), 'Q'});
        c.run(1);
        c.clock.advance(1.5);
        c.clock.advance(5.0 - c.clock.elapsed());  // exactly 5 s after power-on
        c.card.setInput(1, true);
        c.clock.advance(0.0001);
        c.card.setInput(1, false);
        c.clock.advance(0.1);
        EXPECT_FALSE(c.card.axisNow(1).running());
        EXPECT_EQ(c.card.outputRegister(), 0x01);
    }
}

TEST(ProgramRun, QStopsAProgramThatLoopsForEver) {
    ProgramCard c;
    // 0: NUM 400  3: GO  4: GOTO 3  (loop count 0 jumps for ever)
    c.download(2, 6, {'N', 144, 1, 'G', 'L', 0, kSep, 3});
    c.run(2);
    c.clock.advance(30.0);
    EXPECT_TRUE(c.card.axisNow(2).running());
    EXPECT_FALSE(c.host.sendText(2, "Z")) << "a running axis takes no byte";
    c.host.blindByte(2, 'Q');
    const auto& b = c.card.axisNow(2);
    EXPECT_FALSE(b.running());
    EXPECT_FALSE(b.moving());
    EXPECT_GT(b.truePosition(), 400 * 10);
    EXPECT_EQ(b.indexNumber(), 400);
    EXPECT_NE(c.host.status() & card::status::ReadyB, 0);
    const auto stoppedAt = b.truePosition();
    c.clock.advance(5.0);
    EXPECT_EQ(c.card.axisNow(2).truePosition(), stoppedAt) << "nothing moves after Q";
}

TEST(ProgramRun, BothAxesRunTheirOwnPrograms) {
    ProgramCard c;
    c.download(1, 3, {'N', 144, 1, 'G'});
    c.download(2, 5, {'-', 'N', 200, 0, 'G', 'Q'});
    c.run(1);
    c.run(2);
    c.host.busyTime(1);
    c.host.busyTime(2);
    EXPECT_EQ(c.card.axisNow(1).truePosition(), 400);
    EXPECT_EQ(c.card.axisNow(2).truePosition(), -200);
}

}  // namespace
