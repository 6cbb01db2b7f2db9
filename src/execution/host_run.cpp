#include "execution/host_run.h"

#include <optional>
#include <string>
#include <string_view>

#include "console/screens.h"
#include "execution/host_commands.h"

namespace execution {

using console::Console;
using console::Flow;
using platform::Key;

namespace {

constexpr const char* kRunningTitle = "RUNNING            ";
// A command of this one character hands control straight back to the loop
// that started the run or step.
constexpr std::string_view kHandBackCommand = "\x1b";

const std::string& currentCommand(const Console& c) {
    return c.state.store.at(c.state.CurrentLine).command;
}

Flow stopRun(Console& c) {
    c.state.CurrentLine = 1;
    console::drawMainScreen(c);
    return Flow::MainMode;
}

Flow endOfProgram(Console& c) {
    console::drawListing(c);
    return Flow::MainMode;
}

// One pass through the test order. Every test compares with the line that is
// current at that moment, so a pass may perform several lines. Gives the
// Flow the run leaves with when it ends in this pass.
std::optional<Flow> runPass(Console& c, RunKeys& keys) {
    for (std::string_view mnemonic : kTestOrder) {
        if (currentCommand(c) != mnemonic) continue;
        if (mnemonic == "QUIT") {
            c.state.CurrentLine = c.state.RunStartLine;
            return Flow::MainMode;
        }
        switch (performCommand(c, keys)) {
            case CommandOutcome::Next: break;
            case CommandOutcome::MissingAxis: return Flow::MainMode;
            case CommandOutcome::Stopped: return stopRun(c);
            case CommandOutcome::OutsideStore: return endOfProgram(c);
        }
        if (mnemonic == "GOTO") return std::nullopt;
    }
    if (currentCommand(c) == kHandBackCommand) return Flow::Return;
    if (currentCommand(c).empty()) return endOfProgram(c);
    return std::nullopt;
}

}  // namespace

// The screen is drawn once, for the line current when the run starts, and is
// not updated while the program runs. The keyboard is read once per pass;
// a key that is not a stop key is taken and ignored. One idle between passes
// keeps a looping program from spinning the processor.
Flow runProgram(Console& c) {
    c.state.RunStartLine = c.state.CurrentLine;
    c.state.ModeTitle = kRunningTitle;
    console::drawMainScreen(c);
    c.state.CurrentLine = 1;
    RunKeys keys(c.keyboard);
    for (;;) {
        if (isStopKey(keys.read())) return stopRun(c);
        if (std::optional<Flow> end = runPass(c, keys)) return *end;
        c.clock.idle();
    }
}

// Exactly one line is performed; a line of any other text is not, and
// CurrentLine stays on it. A jump that would leave lines 1..1000 ends the
// step as a step on the end of the program does.
Flow stepProgram(Console& c, Key& optionKey) {
    RunKeys keys(c.keyboard);
    const std::string command = currentCommand(c);
    if (command == "QUIT") {
        c.state.CurrentLine = c.state.RunStartLine;
        return Flow::MainMode;
    }
    if (isRunMnemonic(command)) {
        const CommandOutcome outcome = performCommand(c, keys);
        if (outcome == CommandOutcome::MissingAxis) return Flow::MainMode;
        if (outcome == CommandOutcome::OutsideStore) {
            console::drawMainScreen(c);
            return Flow::MainMode;
        }
        if (command != "GOTO") console::advanceListingRow(c.state);
    } else if (command == kHandBackCommand) {
        return Flow::Return;
    } else if (command.empty()) {
        console::drawMainScreen(c);
        return Flow::MainMode;
    }
    optionKey = keys.read();
    if (optionKey.isChar(platform::kEsc) || optionKey.isExt(platform::scan::F8)) {
        return Flow::MainMode;
    }
    console::drawListing(c);
    return Flow::Return;
}

}  // namespace execution
