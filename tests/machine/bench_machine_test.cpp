// The bench machine behind the simulated card: each kind of wired input
// changes at its moment as the card's waits see it, forcing holds a wired
// input, and HOME seeks a switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardsim/motion.h"
#include "cardsim/simulated_card.h"
#include "cardsim/test_host.h"
#include "card/program_language.h"
#include "card/speeds.h"
#include "machine/bench_machine.h"
#include "machine/machine_file.h"

namespace {

using cardsim_test::TestHost;

// The card's power-on rates (divider 24, base 232, max 255).
const double kBaseHz = card::StepRate(24, 232);
const double kMaxHz = card::StepRate(24, 255);
constexpr double kRampHz = 10 * cardsim::kRampHzPerSecond;

machine::MachineFile fileOf(const std::string& text) {
    auto read = machine::parseMachineFile(text, "test.toml", {});
    if (!read.ok()) ADD_FAILURE() << read.error();
    return read.value();
}

// A card with a bench machine on a virtual clock that jumps straight to the
// card's next change.
struct Bench {
    explicit Bench(const std::string& text) : machine(fileOf(text)), card(clock), host(clock, card) {
        clock.setLongestJump(1e9);
        card.setBench(&machine);
    }
    platform::VirtualClock clock;
    machine::BenchMachine machine;
    cardsim::SimulatedCard card;
    TestHost host;

    struct Seen {
        double time;
        std::uint8_t inputs;
        std::int64_t position;  // axis A's true position
    };
    // Waits on the card until `until`, noting every change of the inputs.
    std::vector<Seen> watch(double until) {
        std::vector<Seen> seen;
        std::uint8_t last = card.inputsOn();
        while (clock.elapsed() < until) {
            clock.idle(platform::WaitFor::card(clock.elapsed(), until));
            // The host's poll between two waits: it has read the card, so a
            // change run here is seen, not one to look at again at once.
            host.read(card::port::Input);
            if (card.inputsOn() != last) {
                last = card.inputsOn();
                seen.push_back({clock.elapsed(), last, card.axisNow(1).truePosition()});
            }
        }
        return seen;
    }
    void move(int steps) {
        ASSERT_TRUE(host.send(1, {'N', steps & 0xFF, steps >> 8}));
        ASSERT_TRUE(host.send(1, {'G'}));
    }
};

constexpr const char* kCam =
    "[[input]]\nnumber = 1\nname = \"CAM\"\nkind = \"position\"\naxis = \"A\"\n"
    "from = 1000\nto = 1100\n";

TEST(BenchMachine, APositionSwitchChangesOnTheStepsThatCrossItAndWaitsJumpThere) {
    Bench b(kCam);
    EXPECT_EQ(b.card.wiredInputs(), 0x01);
    b.move(2000);
    const double start = b.clock.elapsed();
    const long idlesBefore = b.clock.idleCount();
    const auto seen = b.watch(start + 10.0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].inputs, 0x01);
    EXPECT_EQ(seen[0].position, 1000);
    EXPECT_EQ(seen[1].inputs, 0x00);
    EXPECT_EQ(seen[1].position, 1101);
    const cardsim::MoveProfile profile = cardsim::planMove(2000, kBaseHz, kMaxHz, kRampHz, kRampHz);
    EXPECT_NEAR(seen[0].time - start, cardsim::timeForSteps(profile, 1000), 1e-9);
    EXPECT_NEAR(seen[1].time - start, cardsim::timeForSteps(profile, 1101), 1e-9);
    // On, off, the move's end, the time limit: the wait is told each moment.
    EXPECT_LE(b.clock.idleCount() - idlesBefore, 5);

    // Back the other way: on at 1100, off at 999.
    ASSERT_TRUE(b.host.send(1, {'-'}));
    b.move(2000);
    const auto back = b.watch(b.clock.elapsed() + 10.0);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].position, 1100);
    EXPECT_EQ(back[1].position, 999);
}

TEST(BenchMachine, ASwitchReachedOnAMovesLastStepIsSeenWhenTheMoveEnds) {
    // Short moves of 50 steps, the cam at 1000 (the 20th move's last step);
    // the state must hold once the axis stands there, for every move length.
    for (int steps : {50, 40, 1000}) {
        Bench b(kCam);
        for (int moved = 0; moved < 1000; moved += steps) {
            b.move(steps);
            ASSERT_TRUE(b.host.waitReady(1, 60.0));
        }
        EXPECT_EQ(b.card.axisNow(1).truePosition(), 1000) << steps;
        EXPECT_EQ(b.card.inputsOn(), 0x01) << steps;
    }
}

TEST(BenchMachine, AnOutputIsFollowedAfterItsDelaysAndASwitchingBackCancelsIt) {
    Bench b("[[input]]\nnumber = 2\nname = \"CLAMP\"\nkind = \"output\"\noutput = 1\n"
            "on_delay = 0.25\noff_delay = 0.1\n"
            "[[input]]\nnumber = 3\nname = \"OPEN\"\nkind = \"output\"\noutput = 1\ninvert = true\n");
    EXPECT_EQ(b.card.inputsOn(), 0x04);  // inverted: active while the output is off
    b.host.port(card::port::Output, 0x01);
    EXPECT_EQ(b.card.inputsOn(), 0x00);  // the inverted one went off with the write
    const double on = b.clock.elapsed();
    auto seen = b.watch(on + 1.0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].time - on, 0.25, 1e-9);
    EXPECT_EQ(seen[0].inputs, 0x02);

    b.host.port(card::port::Output, 0x00);
    const double off = b.clock.elapsed();
    b.host.port(card::port::Output, 0x01);
    seen = b.watch(off + 1.0);
    EXPECT_EQ(seen.size(), 0u);  // switched back within the off delay: it stays closed
    EXPECT_EQ(b.card.inputsOn() & 0x02, 0x02);

    b.host.port(card::port::Output, 0x00);
    const double offAgain = b.clock.elapsed();
    seen = b.watch(offAgain + 1.0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].time - offAgain, 0.1, 1e-9);
    EXPECT_EQ(seen[0].inputs, 0x04);

    b.host.port(card::port::Output, 0x01);
    const double onAgain = b.clock.elapsed();
    seen = b.watch(onAgain + 1.0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0].time - onAgain, 0.25, 1e-9);
}

TEST(BenchMachine, APulseRisesEveryPeriodFromItsStart) {
    Bench b("[[input]]\nnumber = 6\nname = \"PART\"\nkind = \"pulse\"\nstart = 1.0\n"
            "period = 5.0\nwidth = 0.5\n");
    const auto seen = b.watch(12.0);
    const std::vector<std::pair<double, std::uint8_t>> expected = {
        {1.0, 0x20}, {1.5, 0}, {6.0, 0x20}, {6.5, 0}, {11.0, 0x20}, {11.5, 0}};
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(seen[i].time, expected[i].first, 1e-9) << i;
        EXPECT_EQ(seen[i].inputs, expected[i].second) << i;
    }
    EXPECT_LE(b.clock.idleCount(), 8);
}

TEST(BenchMachine, BounceChattersAfterEachChangeAndAFailedSensorHolds) {
    Bench b("[[input]]\nnumber = 1\nname = \"P\"\nkind = \"pulse\"\nperiod = 1\nwidth = 0.5\n"
            "start = 0.1\nbounce = 0.02\nfails_after = 3\n");
    const auto seen = b.watch(10.0);
    // Three changes (on, off, on), each followed by four chatter states.
    ASSERT_EQ(seen.size(), 15u);
    const double changes[] = {0.1, 0.6, 1.1};
    for (int change = 0; change < 3; ++change) {
        const std::uint8_t now = change % 2 == 0 ? 1 : 0;
        for (int k = 0; k <= 4; ++k) {
            const auto& s = seen[static_cast<std::size_t>(change * 5 + k)];
            EXPECT_NEAR(s.time, changes[change] + 0.005 * k, 1e-9) << change << " " << k;
            EXPECT_EQ(s.inputs, k % 2 == 0 ? now : 1 - now) << change << " " << k;
        }
    }
    EXPECT_EQ(b.card.inputsOn(), 0x01);  // it died active and stays so
}

TEST(BenchMachine, AForcedInputHoldsUntilReleasedAndOthersStayHandSwitched) {
    Bench b(kCam);
    b.card.setInput(1, true);
    b.card.setInput(4, true);
    EXPECT_EQ(b.card.forcedInputs(), 0x01);
    EXPECT_EQ(b.card.inputsOn(), 0x09);
    b.move(2000);
    b.watch(b.clock.elapsed() + 10.0);  // the cam passes under the forced input
    EXPECT_EQ(b.card.inputsOn(), 0x09);
    b.card.releaseInput(1);
    EXPECT_EQ(b.card.forcedInputs(), 0x00);
    EXPECT_EQ(b.card.inputsOn(), 0x08);  // the axis stands past the cam
    b.card.setInput(1, false);  // forcing to the state it shows still holds it
    EXPECT_EQ(b.card.forcedInputs(), 0x01);
}

TEST(BenchMachine, HomeSeeksItsSwitchAtTheBaseRateAndStopsOnIt) {
    const std::string homed = std::string(kCam) + "[axis.A]\nhome_input = 1\n";
    const struct {
        int startAt;   // true position before HOME (moved there first)
        int homingType;
        std::int64_t stopsAt;
        std::int64_t counter;
    } cases[] = {
        {0, 0, 1000, 0},        // toward plus, counter zeroed
        {3000, 1, 1100, 1100},  // from beyond it, back down; type 1 keeps counting
        {1050, 0, 1050, 0},     // standing on it: done at once
    };
    for (const auto& c : cases) {
        Bench b(homed);
        if (c.startAt > 0) b.move(c.startAt);
        b.watch(b.clock.elapsed() + 20.0);
        const double start = b.clock.elapsed();
        ASSERT_TRUE(b.host.send(1, {'H', c.homingType}));
        ASSERT_TRUE(b.host.waitReady(1, 60.0));
        const cardsim::Axis& axis = b.card.axisNow(1);
        EXPECT_EQ(axis.truePosition(), c.stopsAt) << c.startAt;
        EXPECT_EQ(axis.positionCounter(), c.counter) << c.startAt;
        EXPECT_NEAR(b.clock.elapsed() - start, static_cast<double>(std::abs(c.stopsAt - c.startAt)) / kBaseHz, 0.01)
            << c.startAt;
        EXPECT_EQ(b.card.inputsOn(), 0x01);
    }
}

TEST(BenchMachine, ASeekStopsOnItsSwitchWhateverTheMomentItStarts) {
    // The switch's moment is start + steps / rate: at some starts the sum
    // rounds below the step, and the switch must still be seen on it.
    const std::string homed = std::string(kCam) + "[axis.A]\nhome_input = 1\n";
    for (const double start : {0.5, 2.0301, 3.123456789, 7.77, 1234.5678}) {
        Bench b(homed);
        b.clock.advance(start);
        ASSERT_TRUE(b.host.send(1, {'H', 0}));
        ASSERT_TRUE(b.host.waitReady(1, 60.0));
        EXPECT_EQ(b.card.axisNow(1).truePosition(), 1000) << start;
    }
}

TEST(BenchMachine, HomeReadsItsSwitchAsTheInputsShowItForcedOrNot) {
    // The seek's start and its end read the same input: forced on, the axis
    // is home where it stands; forced off, it seeks on past the switch.
    const std::string homed = std::string(kCam) + "[axis.A]\nhome_input = 1\n";
    for (const int startAt : {0, 1050}) {
        for (const bool forcedOn : {true, false}) {
            Bench b(homed);
            if (startAt > 0) b.move(startAt);
            b.watch(b.clock.elapsed() + 20.0);
            b.card.setInput(1, forcedOn);
            ASSERT_TRUE(b.host.send(1, {'H', 0}));
            b.watch(b.clock.elapsed() + 20.0);
            const cardsim::Axis& axis = b.card.axisNow(1);
            EXPECT_EQ(axis.homing(), !forcedOn) << startAt << " " << forcedOn;
            if (forcedOn) {
                EXPECT_EQ(axis.truePosition(), startAt) << startAt;
                EXPECT_EQ(axis.positionCounter(), 0) << startAt;
            } else {
                EXPECT_GT(axis.truePosition(), startAt + 4000) << startAt;  // 20 s at the base rate
            }
        }
    }
}

TEST(BenchMachine, WithoutAHomeInputHomingGoesToZeroAsBefore) {
    Bench b(kCam);
    b.move(500);
    b.watch(b.clock.elapsed() + 10.0);
    ASSERT_TRUE(b.host.send(1, {'H', 0}));
    ASSERT_TRUE(b.host.waitReady(1, 60.0));
    EXPECT_EQ(b.card.axisNow(1).truePosition(), 0);
}

TEST(BenchMachine, AWaitOnTheStatusSleepsThroughInputChangesThatCannotEndIt) {
    // A pulse every 0.1 s under a move of 2000 steps, and under a HOME that
    // seeks the cam: the seek ends on an input's change, so a wait on the
    // status is told of the inputs' changes while an axis homes.
    const std::string text = std::string(kCam) +
                             "[[input]]\nnumber = 2\nname = \"TICK\"\nkind = \"pulse\"\n"
                             "period = 0.1\nwidth = 0.05\n[axis.A]\nhome_input = 1\n";
    const cardsim::MoveProfile profile = cardsim::planMove(2000, kBaseHz, kMaxHz, kRampHz, kRampHz);
    const struct {
        const char* what;
        bool home;
        bool statusOnly;
        double lasts;  // from the command to the end of the wait
        long fewestIdles;
        long mostIdles;
    } cases[] = {
        {"a move, polled on its status", false, true, cardsim::timeForSteps(profile, 2000), 1, 2},
        {"a move, polled on every change", false, false, cardsim::timeForSteps(profile, 2000), 40, 100},
        {"a seek, polled on its status", true, true, 1000 / kBaseHz, 1, 100},
    };
    for (const auto& c : cases) {
        Bench b(text);
        if (c.home) {
            ASSERT_TRUE(b.host.send(1, {'H', 0}));
        } else {
            b.move(2000);
        }
        const double start = b.clock.elapsed();
        const platform::WaitFor what = c.statusOnly ? platform::WaitFor::cardStatus(start, start + 60.0)
                                                    : platform::WaitFor::card(start, start + 60.0);
        const long idlesBefore = b.clock.idleCount();
        while ((b.host.read(card::port::Status) & card::status::ReadyA) == 0) b.clock.idle(what);
        EXPECT_NEAR(b.clock.elapsed() - start, c.lasts, 1e-6) << c.what;
        EXPECT_GE(b.clock.idleCount() - idlesBefore, c.fewestIdles) << c.what;
        EXPECT_LE(b.clock.idleCount() - idlesBefore, c.mostIdles) << c.what;
        EXPECT_EQ(b.card.axisNow(1).truePosition(), c.home ? 1000 : 2000) << c.what;
    }
}

TEST(BenchMachine, ACardProgramWaitingForASwitchWakesOnlyWhenItChanges) {
    // Axis B waits (UNTL I1) for the cam under axis A, then sets output 2.
    Bench b(kCam);
    const int pattern = *card::encodeInputPattern("XXXXX1");
    const int out = *card::encodeOutputPattern("XXXX1X");
    ASSERT_TRUE(b.host.send(2, {'E', 0, 4}));
    ASSERT_TRUE(b.host.send(2, {card::kUntilLetter, pattern, card::kOutputLetter, out & 0xFF,
                                out >> 8}));
    ASSERT_TRUE(b.host.send(2, {'R', 0}));
    b.move(2000);
    const double start = b.clock.elapsed();
    const long idlesBefore = b.clock.idleCount();
    while (b.card.outputRegister() == 0 && b.clock.elapsed() < start + 10.0) {
        b.clock.idle(platform::WaitFor::card(b.clock.elapsed(), start + 10.0));
    }
    EXPECT_EQ(b.card.outputRegister(), 0x02);
    // The OUT record follows the switch by one record's time (a step or so).
    EXPECT_NEAR(static_cast<double>(b.card.axisNow(1).truePosition()), 1000.0, 2.0);
    EXPECT_LE(b.clock.idleCount() - idlesBefore, 3);
}

}  // namespace
