#include "tools/simulation.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "tools/trace_decoder.h"

namespace {

// The simulated card's motion model: a move of N steps at one rate R takes
// N / R seconds. With BASE 20000 and MAX 12223 the speed registers are
// F = 1, M = 240, B = 252; the maximum rate is then not above the base rate,
// so every move runs at the base rate K / (F (8100 - 30 B)) = 11 MHz / 540
// = 20370.370 Hz. The card takes a handshaked byte in no time, so these
// runs last exactly as long as their moves and waits.
constexpr double kRate = 11000000.0 / 540.0;

struct Text {
    Text(std::string c, std::string p1 = {}, std::string p2 = {})
        : command(std::move(c)), param1(std::move(p1)), param2(std::move(p2)) {}
    std::string command, param1, param2;
};

console::ProgramStore program(const std::vector<Text>& lines) {
    console::ProgramStore store;
    int k = 1;
    for (const Text& t : lines) {
        console::ProgramLine& line = store.edit(k++);
        line.command = t.command;
        line.param1 = t.param1;
        line.param2 = t.param2;
    }
    return store;
}

const std::vector<Text> kConstantRate = {{"MAX", "12223"}, {"BASE", "20000"}};

std::vector<Text> withConstantRate(std::vector<Text> lines) {
    lines.insert(lines.begin(), kConstantRate.begin(), kConstantRate.end());
    return lines;
}

tools::SimulationReport run(const std::vector<Text>& lines, tools::SimulationSetup setup = {},
                            tools::MotionSink* sink = nullptr) {
    tools::SimulationOutcome outcome = tools::simulate(program(lines), setup, sink);
    EXPECT_EQ(outcome.refusal, "");
    return outcome.report.value_or(tools::SimulationReport{});
}

struct Samples final : tools::MotionSink {
    void sample(const tools::MotionSample& s) override { all.push_back(s); }
    std::vector<tools::MotionSample> all;
};

TEST(Simulate, MovesStepsAndTimeOfAHostRun) {
    // Two moves of 20370 steps, out and back, with a WAIT of 0.5 s between.
    const auto r = run(withConstantRate({{"NUM", "20370"}, {"GO"}, {"FNSH"}, {"WAIT", "0.5"},
                                         {"DIR-"}, {"GO"}, {"FNSH"}, {"QUIT"}}));
    EXPECT_EQ(r.ended, tools::RunEnd::Quit);
    EXPECT_EQ(r.line, 10);
    EXPECT_EQ(r.linesPerformed, 10);
    EXPECT_NEAR(r.simulatedSeconds, 2 * 20370 / kRate + 0.5, 1e-6);
    EXPECT_EQ(r.axes[0].moves, 2);
    EXPECT_EQ(r.axes[0].steps, 40740);
    EXPECT_EQ(r.axes[0].position, 0);
    EXPECT_EQ(r.axes[1].moves, 0);
    EXPECT_EQ(r.axes[1].steps, 0);
}

TEST(Simulate, EndOfProgramAndMotionSamples) {
    Samples samples;
    const auto r = run(withConstantRate({{"OUT", "1XXXX1"}, {"NUM", "2037"}, {"GO"}, {"FNSH"},
                                         {"OUT", "0XXXXX"}}),
                       {}, &samples);
    EXPECT_EQ(r.ended, tools::RunEnd::End);
    EXPECT_EQ(r.line, 8);  // the empty line after the program
    EXPECT_NEAR(r.simulatedSeconds, 2037 / kRate, 1e-6);
    EXPECT_EQ(r.outputChanges, 2);
    EXPECT_EQ(r.axes[0].position, 2037);
    // The outputs, the start and the end of the move, the last output.
    ASSERT_GE(samples.all.size(), 4u);
    EXPECT_EQ(samples.all.front().time, 0.0);
    EXPECT_EQ(samples.all.back().outputs, 0b000001);
    bool sawMoving = false;
    for (const auto& s : samples.all) {
        if (s.moving[0]) {
            sawMoving = true;
            EXPECT_EQ(s.outputs, 0b100001);
        }
    }
    EXPECT_TRUE(sawMoving);
    EXPECT_NEAR(samples.all.back().time, 2037 / kRate, 1e-6);
}

TEST(Simulate, OutputChangesCountFromThePowerOnOutputs) {
    const struct {
        std::vector<Text> lines;
        long changes;
    } cases[] = {
        {{{"OUT", "100000"}}, 1},  // the first line of the run, before any sample
        {{{"OUT", "100000"}, {"OUT", "000000"}}, 2},
        {{{"OUT", "000000"}}, 0},  // as at power-on
        {{{"NUM", "10"}}, 0},
    };
    for (const auto& k : cases) {
        for (int onCard : {0, 1}) {
            SCOPED_TRACE(k.lines.front().command + " " + k.lines.front().param1 + " x" +
                         std::to_string(k.lines.size()) + (onCard != 0 ? " on the card" : ""));
            tools::SimulationSetup setup;
            setup.onCardAxis = onCard;
            EXPECT_EQ(run(k.lines, setup).outputChanges, k.changes);
        }
    }
}

// A type-0 home seeks the switch at -20..-10 and zeroes the counter where it
// finds it: the motion shows the trip to -10, then the counter at 0.
TEST(Simulate, AHomingTripShowsWhereTheSeekEnded) {
    const machine::MachineRead read = machine::parseMachineFile(
        "[[input]]\nnumber = 2\nname = \"HOME\"\nkind = \"position\"\naxis = \"A\"\nfrom = -20\nto = -10\n"
        "[axis.A]\nhome_input = 2\n",
        "m.toml", {});
    ASSERT_TRUE(read.ok()) << read.error();
    tools::SimulationSetup setup;
    setup.machine = read.value();
    Samples samples;
    const auto r = run(withConstantRate({{"HOME", "0"}, {"FNSH"}, {"NUM", "5"}, {"GO"}, {"FNSH"}, {"QUIT"}}),
                       setup, &samples);
    EXPECT_EQ(r.ended, tools::RunEnd::Quit);
    EXPECT_EQ(r.axes[0].position, 5);
    std::vector<std::pair<std::int64_t, bool>> path;  // position and moving, each change
    for (const tools::MotionSample& s : samples.all) {
        if (path.empty() || path.back() != std::make_pair(s.position[0], s.moving[0])) {
            path.emplace_back(s.position[0], s.moving[0]);
        }
    }
    const std::vector<std::pair<std::int64_t, bool>> homing = {
        {0, false}, {0, true}, {-10, true}, {0, false}};
    ASSERT_GE(path.size(), homing.size() + 2);
    EXPECT_EQ(std::vector(path.begin(), path.begin() + 4), homing);
    // The move after it counts from 0, and its end is no trip of its own.
    EXPECT_EQ(path[4], std::make_pair(std::int64_t{0}, true));
    EXPECT_EQ(path.back(), std::make_pair(std::int64_t{5}, false));
    EXPECT_TRUE(path[path.size() - 2].second);
    for (std::size_t k = 1; k < samples.all.size(); ++k) {
        if (samples.all[k].position[0] != 0 || samples.all[k - 1].position[0] != -10) continue;
        EXPECT_EQ(samples.all[k].time, samples.all[k - 1].time);  // the counter set at the trip's end
        EXPECT_EQ(samples.all[k - 1].inputsOn, 0b000010);         // on the switch
    }
}

TEST(Simulate, RampsAreSampledWithTheirSpeed) {
    // Acceleration 5 and deceleration 20: ramps of about 0.8 s and 0.2 s.
    Samples samples;
    run({{"ACCL", "5"}, {"DECL", "20"}, {"BASE", "1000"}, {"MAX", "5000"}, {"NUM", "10000"}, {"GO"}}, {},
        &samples);
    std::vector<tools::MotionSample> moving;
    for (const auto& s : samples.all) {
        if (s.moving[0]) moving.push_back(s);
    }
    ASSERT_GE(moving.size(), 30u);
    // Up from the base rate at 5000 Hz/s to the top, back down at 20000 Hz/s.
    EXPECT_NEAR(moving.front().speed[0], 996.4, 1.0);
    double top = 0;
    for (std::size_t i = 1; i < moving.size(); ++i) {
        top = std::max(top, moving[i].speed[0]);
        const double dt = moving[i].time - moving[i - 1].time;
        const double rise = moving[i].speed[0] - moving[i - 1].speed[0];
        if (dt > 0 && rise > 0) {
            EXPECT_NEAR(rise / dt, 5000, 1);
        }
        if (dt > 0 && rise < 0) {
            EXPECT_NEAR(-rise / dt, 20000, 1);
        }
        EXPECT_GE(moving[i].position[0], moving[i - 1].position[0]);
    }
    EXPECT_NEAR(top, 11e6 / (4 * (8100 - 30 * 252)), 1);
    EXPECT_EQ(samples.all.back().speed[0], 0.0);
    EXPECT_EQ(samples.all.back().position[0], 10000);
}

TEST(Simulate, ActiveAxesAndAnAxisThatNeverAnswers) {
    const std::vector<Text> lines = withConstantRate({{"NUM", "400"}, {"GO"}, {"FNSH"}, {"QUIT"}});
    tools::SimulationSetup setup;
    setup.active = {true, true};
    const auto both = run(lines, setup);
    EXPECT_EQ(both.axes[0].position, 400);
    EXPECT_EQ(both.axes[1].position, 400);
    EXPECT_TRUE(both.unanswered.empty());
    setup.active = {false, true};
    setup.card.axisB = false;
    const auto absent = run(lines, setup);
    EXPECT_EQ(absent.unanswered, std::vector<std::string>{"B"});
    EXPECT_EQ(absent.axes[1].moves, 0);
    // A download to the absent axis too: it is not taken, so nothing runs.
    setup.onCardAxis = 2;
    const auto refused = run(lines, setup);
    EXPECT_EQ(refused.unanswered, std::vector<std::string>{"B"});
    EXPECT_EQ(refused.ended, tools::RunEnd::Stopped);
    EXPECT_EQ(refused.why, "the download was not taken: axis B did not answer");
}

// NUM 71 while the move of line 2 runs: the axis does not take the "N", and
// the 71 that would follow it is "G", a second move, unless it stays unsent.
TEST(Simulate, NumberOfARefusedLetterIsNotSent) {
    const auto r = run({{"NUM", "1000"}, {"GO"}, {"NUM", "71"}, {"FNSH"}, {"QUIT"}});
    EXPECT_EQ(r.ended, tools::RunEnd::Quit);
    EXPECT_EQ(r.axes[0].moves, 1);
    EXPECT_EQ(r.axes[0].position, 1000);
    // The "N" is the byte the axis did not take, on line 3.
    EXPECT_EQ(r.axes[0].notTaken, 1);
    EXPECT_EQ(r.axes[0].firstNotTaken, 'N');
    EXPECT_EQ(r.axes[0].notTakenLine, 3);
    EXPECT_EQ(r.axes[1].notTaken, 0);
    EXPECT_NE(tools::reportText(r).find("axis A did not take 1 byte, the first 78 'N' on line 3\n"),
              std::string::npos);
    EXPECT_NE(tools::reportJson(r, "").find(R"("A":{"moves":1,"not_taken":1,"not_taken_line":3,)"),
              std::string::npos);
}

TEST(Simulate, InputScheduleReleasesAnUntilAtItsTime) {
    tools::SimulationSetup setup;
    const tools::ScheduleParse schedule = tools::parseInputSchedule(
        "# input 1 comes on after 2.5 s\n\n2.5 000001\n4 000000  # and goes off\n");
    ASSERT_EQ(schedule.error, "");
    setup.inputs = schedule.changes;
    const auto r = run(withConstantRate({{"UNTL", "XXXXX1", "3"}, {"NUM", "2037"}, {"GO"},
                                         {"FNSH"}, {"QUIT"}}),
                       setup);
    EXPECT_EQ(r.ended, tools::RunEnd::Quit);
    EXPECT_NEAR(r.simulatedSeconds, 2.5 + 2037 / kRate, 1e-6);
}

// Loops that move neither the card nor the clock still reach the time
// limit, however short it is; a loop of one-step moves is not slowed by it.
TEST(Simulate, EveryLoopEndsAtItsTimeLimit) {
    const std::vector<std::vector<Text>> loops = {
        {{"MAX", "20000"}, {"FNSH"}, {"GOTO", "1"}},
        {{"AXIS", "Q"}, {"GO"}, {"FNSH"}, {"INPT", "XXXXX1", "5"}, {"GOTO", "2"}},
        {{"NUM", "0"}, {"GO"}, {"FNSH"}, {"GOTO", "1"}},
        {{"OUT", "1XXXXX"}, {"OUT", "0XXXXX"}, {"GOTO", "1"}},
    };
    for (double until : {0.000001, 2.0}) {
        for (const std::vector<Text>& loop : loops) {
            SCOPED_TRACE(loop.front().command + " " + loop.front().param1 + ", until " +
                         std::to_string(until));
            tools::SimulationSetup setup;
            setup.untilSeconds = until;
            const auto r = run(loop, setup);
            EXPECT_EQ(r.ended, tools::RunEnd::TimeLimit);
            EXPECT_DOUBLE_EQ(r.simulatedSeconds, until);
        }
    }
    tools::SimulationSetup setup;
    setup.untilSeconds = 1.0;
    const auto jog = run(withConstantRate({{"NUM", "1"}, {"GO"}, {"FNSH"}, {"GOTO", "4"}}), setup);
    EXPECT_EQ(jog.ended, tools::RunEnd::TimeLimit);
    EXPECT_GT(jog.axes[0].moves, 0.99 * kRate) << "a move of one step every 1/kRate s";
}

TEST(Simulate, TimeLimitAndStoppedRuns) {
    tools::SimulationSetup setup;
    setup.untilSeconds = 5;
    for (const std::vector<Text>& endless :
         {std::vector<Text>{{"GOTO", "1"}}, std::vector<Text>{{"OUT", "1XXXXX"}, {"GOTO", "1"}},
          std::vector<Text>{{"UNTL", "1XXXXX", "1"}}}) {
        SCOPED_TRACE(endless.front().command);
        const auto r = run(endless, setup);
        EXPECT_EQ(r.ended, tools::RunEnd::TimeLimit);
        EXPECT_DOUBLE_EQ(r.simulatedSeconds, 5.0);
        EXPECT_EQ(r.line, 1);
    }
    setup.card.axisB = false;
    const auto r = run({{"AXIS", "AB"}, {"GO"}}, setup);
    EXPECT_EQ(r.ended, tools::RunEnd::Stopped);
    EXPECT_EQ(r.line, 1);
}

TEST(Simulate, OnTheCardEndsWhereTheHostRunEnds) {
    const std::vector<Text> lines = withConstantRate(
        {{"NUM", "1000"}, {"GO"}, {"DIR-"}, {"NUM", "300"}, {"GO"}, {"FNSH"}, {"QUIT"}});
    const auto host = run(lines);
    ASSERT_EQ(host.ended, tools::RunEnd::Quit);
    EXPECT_EQ(host.axes[0].position, 700);
    for (int axis : {1, 2}) {
        tools::SimulationSetup setup;
        setup.onCardAxis = axis;
        const auto card = run(lines, setup);
        SCOPED_TRACE(axis);
        // The card's run ends on its QUIT record.
        EXPECT_EQ(card.ended, tools::RunEnd::Quit);
        EXPECT_EQ(card.axes[static_cast<std::size_t>(axis - 1)].position, 700);
        EXPECT_EQ(card.axes[static_cast<std::size_t>(axis - 1)].moves, 2);
        EXPECT_EQ(card.axes[static_cast<std::size_t>(axis - 1)].steps, 1300);
        EXPECT_EQ(card.axes[static_cast<std::size_t>(2 - axis)].moves, 0);
        // Each record that does not move takes the card 1 ms.
        EXPECT_NEAR(card.simulatedSeconds, 1300 / kRate, 0.02);
    }
    tools::SimulationSetup setup;
    setup.onCardAxis = 1;
    const tools::SimulationOutcome refused =
        tools::simulate(program({{"GOTO", "9"}}), setup, nullptr);
    EXPECT_FALSE(refused.report);
    EXPECT_EQ(refused.refusal, "the download refuses the program: LINE 1: JUMP TO LINE 9 IS OUTSIDE");
}

TEST(Simulate, CycleOfIndexDwellAgainGoesOnWhateverLineComesBeforeTheGoto) {
    tools::SimulationSetup setup;
    setup.untilSeconds = 20;
    for (const Text& last : std::vector<Text>{{"WAIT", "1"}, {"SETZ"}, {"AXIS", "A"},
                                              {"UNTL", "XXXXXX", "1"}, {"UNIT"}, {"OUT", "1XXXXX"}}) {
        SCOPED_TRACE(last.command);
        // 2037 steps at the constant rate take 0.1 s: a cycle with WAIT 1
        // lasts 1.1 s, so 20 s hold 18 of them.
        const auto r = run(withConstantRate({{"NUM", "2037"}, {"GO"}, {"FNSH"}, last, {"GOTO", "3"}}),
                           setup);
        EXPECT_EQ(r.ended, tools::RunEnd::TimeLimit);
        EXPECT_GE(r.axes[0].moves, last.command == "WAIT" ? 18 : 150);
    }
}

TEST(Simulate, TraceOfTheRunDecodes) {
    std::ostringstream trace;
    tools::SimulationSetup setup;
    setup.trace = &trace;
    run({{"NUM", "400"}, {"GO"}, {"QUIT"}}, setup);
    const std::string text = trace.str();
    platform::TextSource source(text);
    platform::LineReader lines(source);
    std::ostringstream decoded;
    const tools::DecodeSummary summary = tools::decodeTrace(lines, decoded);
    EXPECT_EQ(summary.faults, 0);
    EXPECT_NE(decoded.str().find(" A N 400\n"), std::string::npos) << decoded.str();
    EXPECT_NE(decoded.str().find(" A G\n"), std::string::npos);
}

TEST(InputSchedule, RefusesWhatItCannotRead) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"1 00000", "1: the pattern is not six characters 0 or 1"},
        {"1 00000X", "1: the pattern is not six characters 0 or 1"},
        {"\nsoon 000001", "2: not a time in seconds"},
        {"-1 000001", "1: not a time in seconds"},
        {"2 000001\n1 000000", "2: the time goes back"},
        {"1.5", "1: a time, a blank and a pattern expected"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tools::parseInputSchedule(c.text).error, c.error) << c.text;
    }
    const auto ok = tools::parseInputSchedule("0 100000\r\n1.25\t000001 # I1\n");
    ASSERT_EQ(ok.error, "");
    ASSERT_EQ(ok.changes.size(), 2u);
    EXPECT_EQ(ok.changes[0].inputsOn, 0b100000);
    EXPECT_EQ(ok.changes[1].time, 1.25);
    EXPECT_EQ(ok.changes[1].inputsOn, 0b000001);
}

}  // namespace
