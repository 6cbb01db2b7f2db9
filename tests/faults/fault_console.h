// A whole console for the fault tests: the fixture's parts, with a folder of
// the test's choosing, and helpers that prove the console still works after
// a fault.
#pragma once

#include <functional>
#include <string>

#include "console/console.h"
#include "console/state.h"
#include "shell/shell.h"
#include "support/console_fixture.h"

namespace faults {

// The fixture's recording ports with a hook called after every access, so
// a fault can strike at an exact point of an exchange with the card.
class StrikingPorts final : public platform::PortIo {
public:
    explicit StrikingPorts(platform::PortIo& inner) : inner_(inner) {}
    std::uint8_t in8(std::uint16_t port) override {
        const std::uint8_t value = inner_.in8(port);
        after();
        return value;
    }
    void out8(std::uint16_t port, std::uint8_t value) override {
        inner_.out8(port, value);
        after();
    }
    // `action` runs once, right after the access that makes `when` hold.
    void strikeWhen(std::function<bool()> when, std::function<void()> action) {
        when_ = std::move(when);
        action_ = std::move(action);
    }

private:
    void after() {
        if (when_ && when_()) {
            when_ = nullptr;
            action_();
        }
    }
    platform::PortIo& inner_;
    std::function<bool()> when_;
    std::function<void()> action_;
};

// A console that runs on the fixture's screen, keyboard, clock, card and
// printer, and on `folder`.
struct FaultConsole {
    explicit FaultConsole(platform::ProgramFolder* folder = nullptr)
        : ports(f.ports), console({f.screen, f.keys, f.clock, ports, f.printer, folder ? *folder : f.folder}) {
        f.clock.onIdle([this] {
            if (f.clock.elapsed() > kHangBound) throw Hung{};
        });
    }

    testing_support::ConsoleFixture f;
    StrikingPorts ports;
    console::Console console;

    void setLine(int k, std::string command, std::string p1 = {}, std::string p2 = {},
                 std::string comment = {}) {
        console::ProgramLine& line = console.state.Store.edit(k);
        line.command = std::move(command);
        line.param1 = std::move(p1);
        line.param2 = std::move(p2);
        line.comment = std::move(comment);
    }

    // Lines 1..k as they stand, for comparing before and after a fault.
    std::vector<console::ProgramLine> lines(int count) const {
        std::vector<console::ProgramLine> out;
        for (int k = 1; k <= count; ++k) out.push_back(console.state.Store.at(k));
        return out;
    }

    // The keys after a fault are still handled: from main mode, add mode
    // appends a GO line, Esc leaves it, F9 ends the loops. Returns the
    // program's length afterwards.
    int addGoLineAndQuit() {
        f.keys.push(platform::Key::ext(platform::scan::F2));
        f.keys.type("G");
        f.keys.answer("");  // no comment
        f.keys.push(platform::Key::ch(platform::kEsc));
        f.keys.push(platform::Key::ext(platform::scan::F9));
        shell::runLoops(console);
        console::countLines(console.state);
        return console.state.LineCount;
    }

    // Once the console waits for a key with none left, `check` looks at the
    // screen (a notice waiting for a key), then one key is typed; the next
    // wait for a key ends the scenario.
    // The console waits when it idles right after finding no key (a look
    // that is not followed by an idle throws away keys typed ahead).
    void whenWaitingForKey(std::function<void()> check) {
        f.keys.onEmpty([this] { emptyLook_ = f.clock.idleCount(); });
        f.clock.onIdle([this, check = std::move(check), calls = 0]() mutable {
            if (f.clock.elapsed() > kHangBound) throw Hung{};
            if (emptyLook_ != f.clock.idleCount() - 1) return;
            if (++calls > 1) throw testing_support::ScriptEnded{};
            check();
            f.keys.push(platform::Key::ch(' '));
        });
    }
    long emptyLook_ = -2;  // the idle count when the keyboard last had no key

    // Thrown when a scenario runs on past any reasonable virtual time.
    struct Hung {};
    static constexpr double kHangBound = 3600.0;
};

}  // namespace faults
