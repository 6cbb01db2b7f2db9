// The command steps of the host-driven run against the simulated card: what
// each command sends, the records it writes, and where CurrentLine goes.
#include "card/card_link.h"
#include "card/detection.h"
#include "card/speeds.h"
#include "cardsim/motion.h"
#include "execution/host_run_fixture.h"

namespace host_run_test {
namespace {

using console::Flow;
using execution::CommandOutcome;

// A letter followed by a two-byte number, low byte first: 300 goes out as 44, 1.
Bytes twoBytes(char letter, double value) {
    const card::NumberBytes split = card::SplitNumber(value);
    return bytes({letter, split.low, split.high});
}

// Builds the expected record with the card's own encoding, so the tests depend on which base and
// maximum are paired and not on register values written out by hand.
Bytes speedBytes(double base, double max) {
    const card::SpeedRegisters r = card::EncodeSpeeds(base, max);
    return bytes({'B', r.baseRate, 'M', r.maxRate, 'F', r.divider});
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The direction has to be tested as well as the port, because the traffic list holds reads and
// writes together.
bool isWriteTo(const platform::PortAccess& a, std::uint16_t port) {
    return a.direction == platform::PortAccess::Direction::Out && a.port == port;
}

// Positions in the traffic of the first and the last write to a port.
long firstWriteTo(const std::vector<platform::PortAccess>& traffic, std::uint16_t port) {
    for (std::size_t i = 0; i < traffic.size(); ++i) {
        if (isWriteTo(traffic[i], port)) return static_cast<long>(i);
    }
    return -1;
}
// Counts down from size() to 1 and looks at i - 1, because an unsigned index could not drop below
// 0 to end the loop. Like its counterpart above, it gives -1 when the port was not written.
long lastWriteTo(const std::vector<platform::PortAccess>& traffic, std::uint16_t port) {
    for (std::size_t i = traffic.size(); i > 0; --i) {
        if (isWriteTo(traffic[i - 1], port)) return static_cast<long>(i - 1);
    }
    return -1;
}

// The bytes of one probe: the test value as an N record, then V and N. That last N has no number
// after it, so two probes in a row show N directly followed by N.
Bytes probeBytes(int testValue) {
    return concat({twoBytes('N', testValue), bytes({'V', 'N'})});
}

TEST_F(HostRun, AxisCommandsGoToEachActiveAxisAThenB) {
    struct Case {
        const char* command;
        const char* param1;
        Bytes expected;
    };
    // Parameters are read as far as their leading number goes, so "8 fast" counts as 8. HOME sends
    // 0 for zero and 1 for the other values here, 0.5 included. UNIT sends nothing but still moves
    // on to the next line.
    const std::vector<Case> cases = {
        {"ACCL", "7", bytes({'A', 7})},        {"DECL", "8 fast", bytes({'D', 8})},
        {"NUM", "300", twoBytes('N', 300)},    {"POS", "-5", twoBytes('P', -5)},
        {"GO", "", bytes({'G'})},              {"DIR+", "", bytes({'+'})},
        {"DIR-", "", bytes({'-'})},            {"SETZ", "", bytes({'Z'})},
        {"HOME", "0", bytes({'H', 0})},        {"HOME", "0.5", bytes({'H', 1})},
        {"HOME", "1", bytes({'H', 1})},        {"UNIT", "", bytes({})},
    };
    for (const Case& t : cases) {
        // New parts for each case, because the received bytes and the port traffic add up over the
        // life of a fixture.
        HostRunParts p;
        // Start-up leaves axis A alone active, so B has to be switched on here.
        p.state().axis(card::kAxisB).active = 1;
        p.f.setLine(4, t.command, t.param1);
        p.state().CurrentLine = 4;
        EXPECT_EQ(p.perform(), CommandOutcome::Next);
        EXPECT_EQ(p.state().CurrentLine, 5) << t.command;
        EXPECT_EQ(p.received(1), t.expected) << t.command << " " << t.param1;
        EXPECT_EQ(p.received(2), t.expected) << t.command << " " << t.param1;
        if (!t.expected.empty()) {
            // Comparing A's last write with B's first shows that A gets its complete record before
            // B gets a byte. UNIT is left out because it has no writes to compare.
            const auto& traffic = p.f.ports.accesses();
            EXPECT_LT(lastWriteTo(traffic, 0x303), firstWriteTo(traffic, 0x305))
                << t.command << ": axis A is served first";
        }
    }
}

TEST_F(HostRun, BaseAndMaxWriteOnlyTheSpeedsOfEachActiveAxis) {
    parts.state().axis(card::kAxisB).active = 1;
    parts.program({{"BASE", "500"}, {"MAX", "2000"}});
    EXPECT_EQ(parts.run(), Flow::MainMode);
    // BASE 500 goes out with the start-up maximum of 5000, and MAX 2000 then goes out with the new
    // base of 500. Here the axis records themselves carry the speeds from line to line, while a
    // download leaves them untouched.
    const Bytes expected = concat({speedBytes(500, 5000), speedBytes(500, 2000)});
    EXPECT_EQ(parts.received(1), expected);
    EXPECT_EQ(parts.received(2), expected);
    // The fields that are not set stay zero, so the comparisons below also show that the two
    // commands left the acceleration, index number, direction and position alone.
    console::AxisState wanted{};
    wanted.active = 1;
    wanted.baseSpeed = 500;
    wanted.maxSpeed = 2000;
    for (const console::AxisState& axis : parts.state().Axes) {
        EXPECT_EQ(axis.active, wanted.active);
        EXPECT_EQ(axis.baseSpeed, wanted.baseSpeed);
        EXPECT_EQ(axis.maxSpeed, wanted.maxSpeed);
        EXPECT_EQ(axis.acceleration, wanted.acceleration);
        EXPECT_EQ(axis.deceleration, wanted.deceleration);
        EXPECT_EQ(axis.indexNumber, wanted.indexNumber);
        EXPECT_EQ(axis.direction, wanted.direction);
        EXPECT_EQ(axis.position, wanted.position);
    }
}

TEST_F(HostRun, CardTimeOutIsKeptAndTheRunGoesOn) {
    parts.f.card.setAnswering(1, false);
    parts.program({{"ACCL", "7"}, {"UNIT"}});
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_EQ(parts.state().CurrentLine, 3);
    EXPECT_EQ(parts.state().LastCardStatus, card::kTimedOut);
}

TEST_F(HostRun, LoopOnLineFiveBackToTwoPerformsTheLinesFourTimes) {
    parts.program({{"ACCL", "1"},
                   {"ACCL", "2"},
                   {"DECL", "3"},
                   {"NUM", "4"},
                   {"LOOP", "2", "3"},
                   {"ACCL", "6"}});
    EXPECT_EQ(parts.run(), Flow::MainMode);
    const Bytes body = concat({bytes({'A', 2, 'D', 3}), twoBytes('N', 4)});
    // A count of 3 means three times back after the first pass, so the body is sent four times.
    EXPECT_EQ(parts.received(1),
              concat({bytes({'A', 1}), body, body, body, body, bytes({'A', 6})}));
    // Counters are indexed by the line number of the LOOP. Ending at 0 is what lets the next run
    // begin a fresh count.
    EXPECT_EQ(parts.state().LoopCounters[5], 0);
    EXPECT_EQ(parts.state().CurrentLine, 7);
}

// The first time a LOOP is met its counter is 0, so it takes on the count and the run goes back.
// Later passes take one off, and the run falls through when that reaches 0. A stopped run leaves
// the counter as it stands.
TEST_F(HostRun, RunStoppedInsideALoopFinishesItsCountNextTime) {
    parts.program({{"DECL", "5"}, {"WAIT", "1"}, {"LOOP", "1", "3"}, {"ACCL", "9"}});
    parts.pressAt(1.5, kEsc);  // during the second WAIT: the loop has gone back once
    ASSERT_EQ(parts.run(), Flow::MainMode);
    EXPECT_EQ(parts.count(1, 'D'), 2);
    EXPECT_EQ(parts.state().LoopCounters[3], 3);

    ASSERT_EQ(parts.run(), Flow::MainMode);
    EXPECT_EQ(parts.count(1, 'D'), 2 + 3) << "two more times back, not three";
    EXPECT_EQ(parts.state().LoopCounters[3], 0);

    ASSERT_EQ(parts.run(), Flow::MainMode);
    EXPECT_EQ(parts.count(1, 'D'), 5 + 4) << "a fresh count";
}

TEST_F(HostRun, LoopCountersCoverEveryLineAndLargeCounts) {
    parts.f.setLine(500, "LOOP", "1", "100000");
    parts.state().CurrentLine = 500;
    EXPECT_EQ(parts.perform(), CommandOutcome::Next);
    EXPECT_EQ(parts.state().CurrentLine, 1);
    EXPECT_EQ(parts.state().LoopCounters[500], 100000);
    parts.state().CurrentLine = 500;
    parts.perform();
    EXPECT_EQ(parts.state().LoopCounters[500], 99999);
    long others = 0;
    for (std::size_t k = 0; k < parts.state().LoopCounters.size(); ++k) {
        if (k != 500) others += parts.state().LoopCounters[k] != 0;
    }
    EXPECT_EQ(others, 0);

    // A count of 0 sends the run back every time.
    parts.f.setLine(7, "LOOP", "2", "0");
    // The counter stays 0, so each pass looks like the first one and there is nothing to count
    // down.
    for (int i = 0; i < 3; ++i) {
        parts.state().CurrentLine = 7;
        parts.perform();
        EXPECT_EQ(parts.state().CurrentLine, 2);
        EXPECT_EQ(parts.state().LoopCounters[7], 0);
    }
}

// INPT jumps when the whole pattern matches, and UNTL jumps when it does not. The leftmost
// position belongs to input 6 and the rightmost to input 1.
TEST_F(HostRun, InputPatternReadsOnlyUpToTheFirstFailingPosition) {
    struct Case {
        const char* command;
        const char* pattern;
        std::vector<int> inputsOn;
        int lineAfter;
        std::size_t reads;
    };
    const std::vector<Case> cases = {
        {"INPT", "XXXXXX", {}, 8, 0},        {"UNTL", "XXXXXX", {}, 4, 0},
        {"INPT", "1XXXXX", {6}, 8, 1},       {"INPT", "1XXXXX", {5, 4, 3, 2, 1}, 4, 1},
        {"UNTL", "1XXXXX", {}, 8, 1},        {"UNTL", "1XXXXX", {6}, 4, 1},
        {"INPT", "10XXXX", {}, 4, 1},        {"INPT", "0XXXX1", {1}, 8, 2},
        {"INPT", "111111", {}, 4, 1},        {"INPT", "000000", {}, 8, 6},
        {"INPT", "01XX0X", {5, 2}, 4, 3},
    };
    for (const Case& t : cases) {
        HostRunParts p;
        for (int input : t.inputsOn) p.f.card.setInput(input, true);
        p.f.setLine(3, t.command, t.pattern, "8");
        p.state().CurrentLine = 3;
        EXPECT_EQ(p.perform(), CommandOutcome::Next);
        EXPECT_EQ(p.state().CurrentLine, t.lineAfter) << t.command << " " << t.pattern;
        EXPECT_EQ(p.inputReads(), t.reads) << t.command << " " << t.pattern;
    }
}

TEST_F(HostRun, OutRewritesTheOutputsWhateverAxesAreActive) {
    struct Case {
        const char* pattern;
        bool axisActive;
        std::array<float, 6> statesAfter;
        int register_;
    };
    // An X keeps the stored state and the leftmost position is bit 5. From 1,0,1,0,0,1 the pattern
    // 0X1XX0 clears the first and last outputs and leaves the third on, which gives 0b001000.
    // XXXXXX changes no state but still writes the register.
    const std::vector<Case> cases = {
        {"XXXXXX", true, {1, 0, 1, 0, 0, 1}, 0b101001},
        {"0X1XX0", true, {0, 0, 1, 0, 0, 0}, 0b001000},
        {"111111", false, {1, 1, 1, 1, 1, 1}, 0b111111},
    };
    for (const Case& t : cases) {
        HostRunParts p;
        p.state().axis(card::kAxisA).active = t.axisActive ? 1 : 0;
        p.state().OutputStates = {1, 0, 1, 0, 0, 1};
        p.f.setLine(1, "OUT", t.pattern);
        EXPECT_EQ(p.perform(), CommandOutcome::Next);
        EXPECT_EQ(p.state().OutputStates, t.statesAfter) << t.pattern;
        // The list has a single entry, so the six outputs change together in one write.
        EXPECT_EQ(p.f.ports.writesTo(kOutputPort), bytes({t.register_})) << t.pattern;
        EXPECT_EQ(p.f.card.outputRegister(), t.register_) << t.pattern;
        EXPECT_EQ(p.state().CurrentLine, 2);
    }
}

TEST_F(HostRun, AxisWithoutALetterLeavesNoAxisActiveAndLaterCommandsSendNothing) {
    parts.program({{"AXIS", "Q"}, {"ACCL", "5"}, {"GO"}, {"NUM", "3"}, {"FNSH"}});
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_EQ(parts.state().CurrentLine, 6);
    EXPECT_EQ(parts.state().axis(card::kAxisA).active, 0);
    EXPECT_EQ(parts.state().axis(card::kAxisB).active, 0);
    EXPECT_TRUE(parts.f.ports.writes().empty());
}

TEST_F(HostRun, AxisSelectionProbesTheCardForEachLetter) {
    struct Case {
        bool axisA;
        bool axisB;
        const char* letters;
        float activeA;
        float activeB;
        const char* message;  // nullptr: every axis was there
    };
    // The letters are taken in the order written, in either case, and unknown ones are skipped.
    // With B missing, "BA" fails before A is reached and leaves both off, while "AB" has already
    // made A active when B fails.
    const std::vector<Case> cases = {
        {true, true, "ab", 1, 1, nullptr},
        {true, true, "xB", 0, 1, nullptr},
        {true, false, "BA", 0, 0, "Axis number 2 is not available"},
        {true, false, "AB", 1, 0, "Axis number 2 is not available"},
        {false, true, "A", 0, 0, "Axis number 1 is not available"},
    };
    for (const Case& t : cases) {
        HostRunParts p(cardsim::CardOptions{.axisA = t.axisA, .axisB = t.axisB});
        p.program({{"AXIS", t.letters}, {"ACCL", "5"}});
        bool messageSeen = false;
        // The message has to be caught while the run is going, because the main screen has
        // replaced it by the time run() returns.
        if (t.message) p.watch([&] { messageSeen = messageSeen || p.screenShows(t.message); });
        const Flow flow = p.run();
        EXPECT_EQ(p.state().axis(card::kAxisA).active, t.activeA) << t.letters;
        EXPECT_EQ(p.state().axis(card::kAxisB).active, t.activeB) << t.letters;
        if (t.message) {
            EXPECT_EQ(flow, Flow::MainMode);
            EXPECT_TRUE(messageSeen) << t.message;
            EXPECT_FALSE(p.screenShows(t.message)) << "the main screen is drawn over it";
            EXPECT_EQ(p.f.row(1, 13, 49), console::kBanner);
            EXPECT_EQ(p.state().CurrentLine, 1) << "stays on the AXIS line";
            EXPECT_EQ(p.count(1, 'A') + p.count(2, 'A'), 0) << "the ACCL is not reached";
        } else {
            EXPECT_EQ(p.state().CurrentLine, 3);
        }
    }
}

TEST_F(HostRun, AxisProbeSendsTheTestValueTwicePerLetter) {
    HostRunParts p(cardsim::CardOptions{.axisB = false});
    p.f.setLine(1, "AXIS", "B");
    EXPECT_EQ(p.perform(), CommandOutcome::MissingAxis);
    const Bytes probe = probeBytes(card::kProbeValueA);
    // The letter names B, yet axis A receives two full probes: checking one letter also writes to
    // the other axis. This is why an AXIS line can disturb a number already loaded there.
    EXPECT_EQ(p.received(1), concat({probe, probe}));
}

TEST_F(HostRun, ProbeOfAnAxisLineReplacesTheIndexNumber) {
    struct Case {
        std::vector<ProgramText> program;
        std::int64_t moved;
    };
    // The probe overwrites the number held by the card. In the first program GO therefore moves by
    // the probe value and not by 1000; in the second, NUM comes after AXIS and its 200 counts.
    // FNSH makes sure the move is over before the position is read.
    const std::vector<Case> cases = {
        {{{"NUM", "1000"}, {"AXIS", "A"}, {"GO"}, {"FNSH"}}, card::kProbeValueA},
        {{{"AXIS", "A"}, {"NUM", "200"}, {"GO"}, {"FNSH"}}, 200},
    };
    for (const Case& t : cases) {
        HostRunParts p;
        p.program(t.program);
        EXPECT_EQ(p.run(), Flow::MainMode);
        EXPECT_EQ(p.state().CurrentLine, 5);
        EXPECT_EQ(p.f.card.axisNow(1).truePosition(), t.moved);
        EXPECT_FALSE(p.f.card.axisNow(1).moving());
    }
}

TEST_F(HostRun, WaitCountsFractionsOfASecond) {
    struct Case {
        const char* seconds;
        double atLeast;
        double below;
    };
    // The upper limits allow 2 ms over the time asked for. Zero and negative waits must take
    // practically no time, and text after the number is ignored.
    for (const Case& t : {Case{"2.5", 2.5, 2.502}, Case{"0", 0, 1e-9}, Case{"-3", 0, 1e-9},
                          Case{"0.25 s", 0.25, 0.252}}) {
        HostRunParts p;
        p.f.setLine(1, "WAIT", t.seconds);
        EXPECT_EQ(p.perform(), CommandOutcome::Next);
        EXPECT_GE(p.f.clock.elapsed(), t.atLeast) << t.seconds;
        EXPECT_LT(p.f.clock.elapsed(), t.below) << t.seconds;
        EXPECT_EQ(p.state().CurrentLine, 2);
    }
}

TEST_F(HostRun, FinishWaitsForTheMoveTheSpeedRegistersGive) {
    for (const char* maxSpeed : {"1000", "3000"}) {
        HostRunParts p;
        p.program({{"BASE", "500"}, {"MAX", maxSpeed}, {"NUM", "3000"}, {"GO"}, {"FNSH"}, {"UNIT"}});
        p.f.clock.setLongestJump(0.001);  // the watch sees the move start within 1 ms
        double moveStart = -1;
        // Notes the first idle at which the axis moves; the negative start value marks that none
        // has been seen yet. The time before the move is left out of the measured duration.
        p.watch([&] {
            if (moveStart < 0 && p.f.card.axisNow(1).moving()) moveStart = p.f.clock.elapsed();
        });
        EXPECT_EQ(p.run(), Flow::MainMode);
        const cardsim::Axis& axis = p.f.card.axisNow(1);
        // The expected time is worked out from the rates in the registers and not from the speeds
        // in the program, since those registers are what the card moves by.
        const cardsim::MoveProfile profile = cardsim::planMove(
            3000, card::StepRate(axis.divider(), axis.baseRate()),
            card::StepRate(axis.divider(), axis.maxRate()),
            axis.acceleration() * cardsim::kRampHzPerSecond,
            axis.deceleration() * cardsim::kRampHzPerSecond);
        ASSERT_GE(moveStart, 0) << maxSpeed;
        EXPECT_NEAR(p.f.clock.elapsed() - moveStart, profile.duration(), 0.005) << maxSpeed;
        EXPECT_FALSE(axis.moving());
        EXPECT_EQ(axis.truePosition(), 3000);
        EXPECT_EQ(p.state().CurrentLine, 7);
    }
}

TEST_F(HostRun, StopKeyAbandonsAFinishThatNeverEndsAndStopsTheRun) {
    parts.f.card.holdBusy(1, true);
    parts.program({{"FNSH"}, {"ACCL", "5"}});
    parts.state().CurrentLine = 4;
    // F5 does not end the wait, so the run lasts until the dot at 2.0 seconds. The ACCL after the
    // FNSH is not sent.
    parts.pressAt(1.0, kF5);
    parts.pressAt(2.0, kDot);
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_NEAR(parts.f.clock.elapsed(), 2.0, 0.01);
    EXPECT_EQ(parts.state().CurrentLine, 1);
    EXPECT_TRUE(parts.received(1).empty());
    EXPECT_EQ(parts.f.row(16, 1, 9), "LINE:  1 ") << "main screen redrawn";
}

TEST_F(HostRun, KeysTypedDuringAFinishWaitForTheStepsRead) {
    // The move ends by itself: the F5 typed meanwhile is the step's key.
    parts.program({{"NUM", "2000"}, {"GO"}, {"FNSH"}});
    // The key is passed by reference: a step reports through it which key it read. The first two
    // steps perform NUM and GO, so the third one is the FNSH.
    platform::Key key = kF2;
    ASSERT_EQ(parts.step(key), Flow::Return);
    ASSERT_EQ(parts.step(key), Flow::Return);
    // The time is counted from now, because the clock has one running total for the whole test.
    // Half a second later the move is still under way.
    parts.pressAt(parts.f.clock.elapsed() + 0.5, kF5);
    EXPECT_EQ(parts.step(key), Flow::Return);
    EXPECT_EQ(key, kF5);
    EXPECT_FALSE(parts.f.card.axisNow(1).moving());
    EXPECT_EQ(parts.state().CurrentLine, 4);

    // An axis that never gets ready: the Esc ends the wait and is the
    // step's key, so main mode takes over.
    HostRunParts p;
    p.f.card.holdBusy(1, true);
    p.f.setLine(1, "FNSH");
    p.pressAt(1.0, kF5);
    p.pressAt(3.0, kEsc);
    // Put back to F2, since the first half left F5 in it. The F5 typed at 1.0 second neither ends
    // this wait nor comes out as the step's key; the later Esc does both.
    key = kF2;
    EXPECT_EQ(p.step(key), Flow::MainMode);
    EXPECT_EQ(key, kEsc);
    EXPECT_NEAR(p.f.clock.elapsed(), 3.0, 0.01);
}

}  // namespace
}  // namespace host_run_test
