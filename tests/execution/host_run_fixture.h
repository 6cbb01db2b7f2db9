// Test parts shared by the host-driven run tests: a console on the simulated
// card with axis A active, programs written line by line, and keys pressed
// at chosen moments of virtual time.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/screens.h"
#include "console/state.h"
#include "execution/host_commands.h"
#include "execution/host_run.h"
#include "support/console_fixture.h"

namespace host_run_test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kInputPort = 0x306;
inline constexpr std::uint16_t kOutputPort = 0x307;
// No scenario here needs more virtual time or more looks at an empty
// keyboard; a run still going then has hung, and the test ends with an error.
inline constexpr double kWatchdogSeconds = 600.0;
inline constexpr long kWatchdogPolls = 10'000'000;

inline Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

struct ProgramText {
    ProgramText(std::string c, std::string p1 = {}, std::string p2 = {})
        : command(std::move(c)), param1(std::move(p1)), param2(std::move(p2)) {}
    std::string command;
    std::string param1;
    std::string param2;
};

// A console as start-up leaves it (axis A active), with a key script that
// reads as empty instead of ending the scenario, and watchdogs on virtual
// time and on empty reads.
struct HostRunParts {
    explicit HostRunParts(cardsim::CardOptions options = {}) : f(options), keyTimes(f.clock.waits(), keyDeadlines) {
        console::setStartupAxisStates(f.console.state);
        f.keys.onEmpty([this] {
            if (++emptyPolls > kWatchdogPolls) throw testing_support::ScriptEnded{};
            f.clock.advance(keyPollSeconds);
        });
        f.clock.onIdle([this] { atIdle(); });
    }

    // Writes the program from line 1 on.
    void program(const std::vector<ProgramText>& lines) {
        int k = 1;
        for (const ProgramText& line : lines) f.setLine(k++, line.command, line.param1, line.param2);
    }

    // Presses `key` once virtual time has reached `seconds`; the clock's
    // idles land on that moment.
    void pressAt(double seconds, platform::Key key) { timedKeys.push_back({seconds, key}); }
    // Runs `action` at every idle of the console (after the timed keys).
    void watch(std::function<void()> action) { watchers.push_back(std::move(action)); }
    // Every look at an empty keyboard takes this much virtual time, as the
    // work at the start of each pass (the keyboard, a paint, the trace) does
    // on a slow PC before the pass reads the card.
    void keyPollTakes(double seconds) { keyPollSeconds = seconds; }

    console::Flow run() { return execution::runProgram(f.console); }
    console::Flow step(platform::Key& optionKey) { return execution::stepProgram(f.console, optionKey); }
    execution::CommandOutcome perform() {
        execution::RunKeys keys(f.console.typeAhead);
        return execution::performCommand(f.console, keys);
    }

    console::ConsoleState& state() { return f.console.state; }
    Bytes received(int axis) { return f.card.received(axis); }
    std::size_t inputReads() const { return f.ports.readsFrom(kInputPort).size(); }
    // Whether the text stands anywhere on the screen, also where it wraps
    // from one row to the next.
    bool screenShows(const std::string& text) const {
        std::string all;
        for (int r = 1; r <= platform::Screen::kRows; ++r) all += f.row(r);
        return all.find(text) != std::string::npos;
    }
    // How often a byte arrived at an axis (a command letter, where no
    // operand byte of the program can take its value).
    long count(int axis, char letter) {
        const Bytes got = received(axis);
        return std::count(got.begin(), got.end(), static_cast<std::uint8_t>(letter));
    }

    testing_support::ConsoleFixture f;

private:
    struct TimedKey {
        double seconds;
        platform::Key key;
        bool pressed = false;
    };

    void atIdle() {
        if (f.clock.elapsed() > kWatchdogSeconds) throw testing_support::ScriptEnded{};
        for (TimedKey& t : timedKeys) {
            if (!t.pressed && f.clock.elapsed() >= t.seconds) {
                f.keys.push(t.key);
                t.pressed = true;
            }
        }
        for (auto& action : watchers) action();
    }

    // Tells the clock when the next timed key is due; the key itself is
    // pressed by atIdle(), once the clock has got there.
    struct KeyDeadlines final : platform::WaitSource {
        explicit KeyDeadlines(const std::vector<TimedKey>& timedKeys) : keys(timedKeys) {}
        double nextDeadline(double) override {
            double next = platform::kNoDeadline;
            for (const TimedKey& t : keys) {
                if (!t.pressed) next = std::min(next, t.seconds);
            }
            return next;
        }
        void service(double) override {}
        const std::vector<TimedKey>& keys;
    };

    std::vector<TimedKey> timedKeys;
    std::vector<std::function<void()>> watchers;
    long emptyPolls = 0;
    double keyPollSeconds = 0.0;
    KeyDeadlines keyDeadlines{timedKeys};
    platform::WaitRegistration keyTimes;
};

inline constexpr platform::Key kEsc = platform::Key::ch(platform::kEsc);
inline constexpr platform::Key kF8 = platform::Key::ext(platform::scan::F8);
inline constexpr platform::Key kDot = platform::Key::ch('.');
inline constexpr platform::Key kF2 = platform::Key::ext(platform::scan::F2);
inline constexpr platform::Key kF5 = platform::Key::ext(platform::scan::F5);

struct HostRun : ::testing::Test {
    HostRunParts parts;
};

}  // namespace host_run_test
