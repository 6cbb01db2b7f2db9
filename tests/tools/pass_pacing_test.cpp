// How a host run that waits on its inputs is paced: on the simulated card
// it sleeps until the input changes, on ports that cannot tell it looks once
// a pass time; either way it sees the change within that time, and the
// console and `indexcon simulate` count the same passes for the same run.
#include "execution/pass_pacing.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <variant>

#include "execution/host_run_fixture.h"
#include "machine/bench_machine.h"
#include "machine/machine_file.h"
#include "tools/simulation.h"

namespace host_run_test {
namespace {

// Switches input 1 on at `seconds` after the run began, and tells the
// clock's waits of that moment, as the simulated machine forecasts its
// inputs.
struct InputAt final : platform::WaitSource {
    InputAt(HostRunParts& parts, double seconds) : p(parts), at(seconds) {}
    double nextDeadline(double) override { return done ? platform::kNoDeadline : at; }
    void service(double) override {}
    void look() {
        if (!done && p.f.clock.elapsed() >= at) {
            p.f.card.setInput(1, true);
            done = true;
        }
    }
    HostRunParts& p;
    double at;
    bool done = false;
};

struct Waited {
    execution::RunSummary summary;
    double reaction = 0.0;  // from the input change to the end of the run
};

// UNTL XXXXX1 on itself until input 1 comes on `after` seconds into the run,
// then QUIT.
Waited waitOnInput(bool cardForecasts, double after) {
    HostRunParts p;
    p.f.clock.setLongestJump(platform::kNoDeadline);  // a real wait sleeps to its moment
    if (!cardForecasts) p.f.clock.waits().removeCardForecast(p.f.card);
    p.program({{"UNTL", "XXXXX1", "1"}, {"QUIT"}});
    InputAt input(p, p.f.clock.elapsed() + after);
    platform::WaitRegistration registration(p.f.clock.waits(), input);
    p.watch([&] { input.look(); });
    Waited w;
    execution::runProgram(p.f.console, w.summary);
    w.reaction = p.f.clock.elapsed() - input.at;
    return w;
}

TEST(PassPacing, RunWaitingOnAnInputSeesItWithinOnePassTime) {
    const Waited sim = waitOnInput(true, 100.0);
    EXPECT_EQ(sim.summary.end, execution::RunSummary::End::Quit);
    EXPECT_GE(sim.reaction, 0.0);
    EXPECT_LE(sim.reaction, execution::kPassSeconds);
    // The simulated card forecasts its change: past the free passes the run
    // sleeps until it, however long it is.
    EXPECT_LE(sim.summary.linesPerformed, execution::kIdlePassesBeforePacing + 10);

    const Waited ports = waitOnInput(false, 10.0);
    EXPECT_EQ(ports.summary.end, execution::RunSummary::End::Quit);
    EXPECT_LE(ports.reaction, execution::kPortPassSeconds + 1e-9);
    // Ports that cannot tell are looked at once a port pass time, often
    // enough to see a pulse of 0.1 ms.
    EXPECT_LT(execution::kPortPassSeconds, 0.0001);
    EXPECT_NEAR(static_cast<double>(ports.summary.linesPerformed),
                execution::kIdlePassesBeforePacing + 10.0 / execution::kPortPassSeconds, 50.0);
}

TEST(PassPacing, ConsoleAndSimulateCountTheSamePasses) {
    for (double after : {0.0005, 2.5, 40.0}) {
        SCOPED_TRACE(after);
        const Waited console = waitOnInput(true, after);
        console::ProgramStore store;
        store.edit(1) = {"UNTL", "XXXXX1", "1", "", ""};
        store.edit(2) = {"QUIT", "", "", "", ""};
        tools::SimulationSetup setup;
        setup.inputs = {{after, 0x01}};
        const tools::SimulationOutcome simulated = tools::simulate(store, setup, nullptr);
        ASSERT_TRUE(simulated.report);
        EXPECT_EQ(simulated.report->ended, tools::RunEnd::Quit);
        EXPECT_EQ(simulated.report->linesPerformed, console.summary.linesPerformed);
    }
}

// Input 1 active for `width` seconds once a second from `start` on, as a
// bench machine's pulse.
struct PulseBench final : cardsim::Bench {
    PulseBench(double first, double active) : start(first), width(active) {}
    std::uint8_t wired() const override { return 0x01; }
    std::uint8_t levels() const override { return on ? 0x01 : 0x00; }
    double nextChange(const cardsim::AxesInSight&) const override {
        if (last < start) return start;
        const double rise = start + std::floor(last - start);
        return on ? rise + width : rise + 1.0;
    }
    void runTo(double t, const cardsim::AxesInSight&) override {
        last = t;
        // The same sums as nextChange(), so a change falls due exactly once.
        on = t >= start && t < start + std::floor(t - start) + width;
    }
    void outputsChanged(double, std::uint8_t) override {}
    std::optional<cardsim::HomeSwitch> homeSwitch(int) const override { return std::nullopt; }
    double start, width;
    double last = 0.0;
    bool on = false;
};

// A paced run's wait for the card's change wakes late, as a real clock's
// does; the pass it wakes reads the card as of the change, so a pulse that
// is over by the time the run wakes is seen as a busy poll sees it. So it
// is when the woken pass spends longer than the pulse before it reads the
// card (its keyboard poll, as on a slow PC).
TEST(PassPacing, AWaitThatWakesLateSeesAShortPulse) {
    const std::vector<std::vector<ProgramText>> programs = {
        {{"UNTL", "XXXXX1", "1"}, {"OUT", "XXXXX1"}, {"UNTL", "XXXXX0", "3"}, {"OUT", "XXXXX0"},
         {"LOOP", "1", "4"}, {"QUIT"}},
        {{"INPT", "XXXXX1", "3"}, {"GOTO", "1"}, {"OUT", "XXXXX1"}, {"INPT", "XXXXX0", "6"},
         {"GOTO", "4"}, {"OUT", "XXXXX0"}, {"LOOP", "1", "4"}, {"QUIT"}},
    };
    for (const auto& program : programs) {
        for (const double keyPoll : {0.0, 0.00012}) {
            SCOPED_TRACE(program.front().command + " key poll " + std::to_string(keyPoll));
            HostRunParts p;
            PulseBench pulse(3.0, 0.0001);
            p.f.card.setBench(&pulse);
            p.f.clock.setLongestJump(platform::kNoDeadline);
            p.f.clock.setWakeLateness(0.00015);
            p.keyPollTakes(keyPoll);
            p.pressAt(20.0, kF8);  // the run that missed a pulse ends too
            p.program(program);
            execution::RunSummary summary;
            execution::runProgram(p.f.console, summary);
            p.f.card.setBench(nullptr);
            EXPECT_EQ(summary.end, execution::RunSummary::End::Quit);
            const Bytes outputs = p.f.ports.writesTo(kOutputPort);
            EXPECT_EQ(std::count(outputs.begin(), outputs.end(), 0x01), 5) << "every pulse is seen";
            EXPECT_NEAR(p.f.clock.elapsed(), 7.0, 0.01) << "the fifth pulse at 7 s ends the run";
        }
    }
    // A run that ends in the pass a late wake-up started leaves the card at
    // the clock's time.
    HostRunParts p;
    PulseBench pulse(3.0, 0.0001);
    p.f.card.setBench(&pulse);
    p.f.clock.setLongestJump(platform::kNoDeadline);
    p.f.clock.setWakeLateness(0.00015);
    p.program({{"UNTL", "XXXXX1", "1"}});
    execution::RunSummary summary;
    execution::runProgram(p.f.console, summary);
    EXPECT_EQ(summary.end, execution::RunSummary::End::End);
    p.f.card.setInput(2, true);
    EXPECT_EQ(p.f.card.lastChange(), p.f.clock.elapsed());
    p.f.card.setBench(nullptr);
}

// The same for a cam of one step (49 us at 20370 Hz), waited for by an UNTL
// during the move.
TEST(PassPacing, AWaitThatWakesLateSeesAOneStepCam) {
    HostRunParts p;
    const machine::MachineRead read = machine::parseMachineFile(
        "[[input]]\nnumber = 1\nname = \"CAM\"\nkind = \"position\"\naxis = \"A\"\n"
        "from = 1000\nto = 1000\n",
        "cam.toml", {});
    ASSERT_TRUE(read.ok()) << read.error();
    machine::BenchMachine cam(read.value());
    p.f.card.setBench(&cam);
    p.f.clock.setLongestJump(platform::kNoDeadline);
    p.f.clock.setWakeLateness(0.00015);
    p.program({{"MAX", "12223"}, {"BASE", "20000"}, {"NUM", "5000"}, {"GO"}, {"UNTL", "XXXXX1", "5"},
               {"OUT", "XXXXX1"}, {"FNSH"}, {"QUIT"}});
    execution::RunSummary summary;
    execution::runProgram(p.f.console, summary);
    p.f.card.setBench(nullptr);
    EXPECT_EQ(summary.end, execution::RunSummary::End::Quit) << "the cam is seen";
}

TEST(PassPacing, LoopsThatChangeNothingAreHeldAndOthersAreNot) {
    struct Case {
        std::vector<ProgramText> program;
        bool held;  // paced until the stop key: few passes in 5 s
    };
    const std::vector<Case> cases = {
        {{{"GOTO", "1"}}, true},
        {{{"GOTO", "2"}, {"GOTO", "1"}}, true},
        {{{"INPT", "1XXXXX", "1"}, {"GOTO", "1"}}, true},
        {{{"LOOP", "1", "0"}}, true},
        {{{"FNSH"}, {"GOTO", "1"}}, true},
        {{{"AXIS", "Q"}, {"ACCL", "5"}, {"GOTO", "2"}}, true},
        {{{"FOO"}}, true},
        // Loops whose passes take turns at sending the card the same setting
        // (or a move of no steps) and at doing nothing: each pass has the
        // 1 ms of a pass that does not wait.
        {{{"MAX", "20000"}, {"FNSH"}, {"GOTO", "1"}}, false},
        {{{"AXIS", "Q"}, {"GO"}, {"FNSH"}, {"INPT", "XXXXX1", "5"}, {"GOTO", "2"}}, false},
        {{{"NUM", "0"}, {"GO"}, {"FNSH"}, {"GOTO", "1"}}, false},
        {{{"ACCL", "5"}, {"GOTO", "1"}}, false},
        {{{"OUT", "1XXXXX"}, {"GOTO", "1"}}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.program.front().command + " " + k.program.front().param1);
        HostRunParts p;
        p.f.clock.setLongestJump(platform::kNoDeadline);  // a real wait sleeps to its moment
        p.program(k.program);
        p.pressAt(5.0, kEsc);
        execution::RunSummary summary;
        execution::runProgram(p.f.console, summary);
        EXPECT_EQ(summary.end, execution::RunSummary::End::Stopped);
        // Held: the free passes (of two lines at most), then the run sleeps
        // until the key. Not held: the card takes bytes in no virtual time,
        // so the pass time paces the run as the PC's own time would. Either
        // way the key is seen on time.
        EXPECT_LT(p.f.clock.elapsed(), 5.0 + execution::kPassSeconds + 1e-9);
        if (k.held) {
            EXPECT_LE(summary.linesPerformed, 2 * (execution::kIdlePassesBeforePacing + 5));
        } else {
            EXPECT_GT(summary.linesPerformed, 5000);
            EXPECT_LT(summary.linesPerformed, 5 * (execution::kIdlePassesBeforePacing + 5000));
        }
    }
}

}  // namespace
}  // namespace host_run_test
