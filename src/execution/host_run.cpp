#include "execution/host_run.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/card_link.h"
#include "console/command_table.h"
#include "console/line_facts.h"
#include "console/screens.h"
#include "execution/host_commands.h"
#include "execution/pass_pacing.h"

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
    return c.state.Store.at(c.state.CurrentLine).command;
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

// How a pass ended: with the Flow the run leaves with, or with the run going
// on; whether it changed anything, whether it read the inputs, and whether
// it did what a loop is run for (PassFacts::worked).
struct PassResult {
    std::optional<Flow> end;
    bool changedSomething = false;
    bool readInputs = false;
    bool worked = false;
};

bool anyAxisActive(const Console& c) {
    return c.state.axis(card::kAxisA).active == 1 || c.state.axis(card::kAxisB).active == 1;
}

// Whether performing `row` talks to the card, lets time pass (a WAIT of
// `waitSeconds`) or moves a loop counter. Reading the inputs, waiting for an axis that is
// already at rest and jumping change nothing: a pass of only those finds the
// same answers the next time round.
bool stepChanges(const Console& c, const console::CommandFacts& row, float waitSeconds,
                 bool counterMoved) {
    using console::HostStep;
    switch (row.step) {
        case HostStep::DirectCommand:
        case HostStep::SetSpeed: return anyAxisActive(c);
        case HostStep::Outputs:
        case HostStep::SelectAxes: return true;
        case HostStep::Wait: return waitSeconds > 0.0f;
        case HostStep::Loop: return counterMoved;
        case HostStep::Finish:
        case HostStep::InputBranch:
        case HostStep::Until:
        case HostStep::Jump:
        case HostStep::Nothing:
        case HostStep::Quit: return false;
    }
    return true;
}

// A still pass comes round to the same answers the next time: it changed
// nothing and, when it read the inputs, came back to the line it began on
// (one whose inputs lead elsewhere may have work on its way there).
bool isStill(const PassResult& pass, int startLine, int endLine) {
    return !pass.changedSomething && (!pass.readInputs || endLine == startLine);
}

// One pass through the test order. Every test compares with the line that is
// current at that moment, so a pass may perform several lines. A GOTO ends
// the pass: the next one starts at once, at its target.
PassResult runPass(Console& c, RunKeys& keys, console::StoreFacts& facts, RunSummary& summary) {
    using End = RunSummary::End;
    PassResult pass;
    const auto ends = [&](End end, Flow flow) {
        summary.end = end;
        summary.line = c.state.CurrentLine;
        pass.end = flow;
    };
    // The current line's row of the table (none for any other text), read
    // again only when a line performed moves the current line on.
    const console::CommandFacts* current = facts.at(c.state.CurrentLine).row;
    for (const console::CommandFacts& row : console::kCommandTable) {
        if (current != &row) continue;
        ++summary.linesPerformed;
        if (row.step == console::HostStep::Quit) {
            ends(End::Quit, Flow::MainMode);
            c.state.CurrentLine = c.state.RunStartLine;
            return pass;
        }
        const float waitSeconds = facts.at(c.state.CurrentLine).value1;
        const long& counter = c.state.LoopCounters[static_cast<std::size_t>(c.state.CurrentLine)];
        const long counterBefore = counter;
        const long looksBefore = keys.waitLooks();
        const auto outputsBefore = c.state.OutputStates;
        const CommandOutcome outcome = performCommand(c, keys, facts);
        current = facts.at(c.state.CurrentLine).row;
        if (stepChanges(c, row, waitSeconds, counter != counterBefore)) pass.changedSomething = true;
        // A wait that looked waited: for a move (FNSH) or for time (WAIT).
        if (counter != counterBefore || keys.waitLooks() != looksBefore ||
            c.state.OutputStates != outputsBefore) {
            pass.worked = true;
        }
        if (row.step == console::HostStep::InputBranch || row.step == console::HostStep::Until) {
            pass.readInputs = true;
        }
        switch (outcome) {
            case CommandOutcome::Next: break;
            case CommandOutcome::MissingAxis: ends(End::MissingAxis, Flow::MainMode); return pass;
            case CommandOutcome::Stopped:
                ends(End::Stopped, Flow::MainMode);
                stopRun(c);
                return pass;
            case CommandOutcome::OutsideStore:
                ends(End::End, Flow::MainMode);
                endOfProgram(c);
                return pass;
        }
        if (row.step == console::HostStep::Jump) return pass;
    }
    if (currentCommand(c) == kHandBackCommand) ends(End::HandBack, Flow::Return);
    if (currentCommand(c).empty()) {
        ends(End::End, Flow::MainMode);
        endOfProgram(c);
    }
    return pass;
}

}  // namespace

// The screen is drawn once, for the line current when the run starts, and is
// not updated while the program runs. The keyboard is read once per pass;
// a key that is not a stop key is taken and ignored. Passes go on one after
// another; once they have gone round long enough without changing anything
// (a GOTO loop, an UNTL waiting on its inputs, a line held on an unknown
// command), PassPacer has each wait for something that can change them.
Flow runProgram(Console& c, RunSummary& summary) {
    summary = RunSummary{};
    c.state.RunStartLine = c.state.CurrentLine;
    c.state.ModeTitle = kRunningTitle;
    console::drawMainScreen(c);
    c.state.CurrentLine = 1;
    RunKeys keys(c.typeAhead);
    // No line changes while the program runs: each is read once.
    console::StoreFacts facts(c.state.Store);
    PassPacer pacer(c.clock);
    // Where the last pass from each line ended: a pass whose input test
    // leads another way than before reacts to a change of the inputs.
    std::vector<int> lastEnd(static_cast<std::size_t>(console::kLastLine) + 1, 0);
    for (;;) {
        if (isStopKey(keys.read())) {
            summary.end = RunSummary::End::Stopped;
            summary.line = c.state.CurrentLine;
            return stopRun(c);
        }
        const int startLine = c.state.CurrentLine;
        const PassResult pass = runPass(c, keys, facts, summary);
        if (pass.end) return *pass.end;
        const int endLine = c.state.CurrentLine;
        int& wayBefore = lastEnd[static_cast<std::size_t>(startLine)];
        const bool newWay = pass.readInputs && endLine != wayBefore;
        wayBefore = endLine;
        pacer.afterPass({isStill(pass, startLine, endLine), pass.worked || newWay});
    }
}

Flow runProgram(Console& c) {
    RunSummary summary;
    return runProgram(c, summary);
}

// Exactly one line is performed; a line of any other text is not, and
// CurrentLine stays on it. A jump that would leave lines 1..1000 ends the
// step as a step on the end of the program does.
Flow stepProgram(Console& c, Key& optionKey) {
    RunKeys keys(c.typeAhead);
    const std::string command = currentCommand(c);
    const console::CommandFacts* row = console::findCommand(command);
    if (row != nullptr && row->step == console::HostStep::Quit) {
        // Before any run RunStartLine is still 0: the editor and the listing
        // keys take line 0 as the line before line 1.
        c.state.CurrentLine = c.state.RunStartLine;
        return Flow::MainMode;
    }
    if (row != nullptr) {
        const CommandOutcome outcome = performCommand(c, keys);
        if (outcome == CommandOutcome::MissingAxis) return Flow::MainMode;
        if (outcome == CommandOutcome::OutsideStore) {
            console::drawMainScreen(c);
            return Flow::MainMode;
        }
        if (row->step != console::HostStep::Jump) console::advanceListingRow(c.state);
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
