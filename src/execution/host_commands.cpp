#include "execution/host_commands.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "card/commands.h"
#include "card/detection.h"
#include "card/speeds.h"
#include "console/command_table.h"
#include "console/line_facts.h"
#include "console/line_input.h"
#include "console/screens.h"
#include "execution/host_run.h"

namespace execution {

using console::AxisState;
using console::Console;
using console::ConsoleState;
using console::HostStep;
using console::LineFacts;
using console::ProgramLine;
using platform::Key;

bool isStopKey(Key key) {
    return key.isChar(platform::kEsc) || key.isExt(platform::scan::F8) || key.isChar('.');
}

Key RunKeys::read() {
    if (stop_) {
        const Key key = *stop_;
        stop_.reset();
        return key;
    }
    return keyboard_.poll();
}

bool RunKeys::stopTyped() {
    ++waitLooks_;
    if (stop_) return true;
    const Key key = keyboard_.pollDevice();
    if (!key.present()) return false;
    if (isStopKey(key)) {
        stop_ = key;
        return true;
    }
    keyboard_.putBack(key);
    return false;
}

bool RunKeys::breakTyped() {
    ++waitLooks_;
    if (stop_) return true;
    const Key key = keyboard_.pollDevice();
    if (!key.present()) return false;
    if (key.isChar(kBreakKey)) {
        stop_ = Key::ch(platform::kEsc);
        return true;
    }
    keyboard_.putBack(key);
    return false;
}

long wholeNumber(double value) {
    if (std::isnan(value)) return 0;
    // Half the range of a long: room for a counter to be counted down from.
    constexpr double kLimit = static_cast<double>(std::numeric_limits<long>::max() / 2);
    return static_cast<long>(std::nearbyint(std::clamp(value, -kLimit, kLimit)));
}

bool inputPatternMatches(Console& c, std::string_view pattern) {
    for (std::size_t k = 1; k <= 6; ++k) {
        const char wanted = k <= pattern.size() ? pattern[k - 1] : '\0';
        if (wanted == 'X') continue;
        const int active = card::ReadInput(c.link, c.state.BoardAddress, 7 - static_cast<int>(k));
        if (wanted == '1' && active == 0) return false;
        if (wanted == '0' && active == 1) return false;
    }
    return true;
}

namespace {

// A line number is taken only when it lies in the store; any other target
// ends the run as the end of the program does, and CurrentLine stays.
CommandOutcome goToLine(ConsoleState& state, double target) {
    const long line = wholeNumber(target);
    if (line < 1 || line > console::kLastLine) return CommandOutcome::OutsideStore;
    state.CurrentLine = static_cast<int>(line);
    return CommandOutcome::Next;
}

CommandOutcome nextLine(ConsoleState& state) { return goToLine(state, state.CurrentLine + 1.0); }

bool isActive(const Console& c, int axisNumber) {
    return c.state.axis(axisNumber).active == 1;
}

using console::forEachActiveAxis;

// The line's own card command (its letter and operand) to each active axis.
CommandOutcome directCommand(Console& c, const LineFacts& line) {
    // The direct commands take plain numbers, never a pattern.
    const double value = line.recordOperand.value_or(0.0);
    forEachActiveAxis(c, [&](int axis, AxisState&) {
        return card::SendAxisCommand(c.link, c.state.BoardAddress, axis, line.row->record.letter,
                                     value);
    });
    return nextLine(c.state);
}

// BASE and MAX: the axis record takes the new speed, the card both speeds.
CommandOutcome setSpeed(Console& c, const LineFacts& line) {
    forEachActiveAxis(c, [&](int axis, AxisState& record) {
        (line.row->record.speed == console::Speed::Base ? record.baseSpeed : record.maxSpeed) =
            line.value1;
        return card::SetSpeeds(c.link, c.state.BoardAddress, axis, record.baseSpeed,
                               record.maxSpeed);
    });
    return nextLine(c.state);
}

// The line a jump goes to: the one named by the row's jump field.
CommandOutcome jumpOf(ConsoleState& state, const LineFacts& line) {
    return goToLine(state, *line.jumpTarget);
}

// Waits for each active axis to end its move. The wait has no time limit, as
// a move may rightly take long; a stop key ends it instead, and the run then
// stops as for a stop key.
CommandOutcome finish(Console& c, RunKeys& keys) {
    constexpr double kNoLimit = std::numeric_limits<double>::infinity();
    for (int axisNumber : {card::kAxisA, card::kAxisB}) {
        if (keys.stopPending()) break;
        if (!isActive(c, axisNumber)) continue;
        c.state.LastCardStatus = card::WaitReady(c.link, c.state.BoardAddress, axisNumber,
                                                 kNoLimit, [&keys] { return keys.stopTyped(); });
    }
    const CommandOutcome moved = nextLine(c.state);
    return keys.stopPending() ? CommandOutcome::Stopped : moved;
}

// Measured on the monotonic clock, so a wait across midnight ends on time.
// Keys typed meanwhile go back into the keyboard buffer, so a stop key acts once the
// wait is over. Only the break key (Ctrl-C) ends the wait early and stops
// the run: the editor takes any time from 0 up, and a wait of hours entered
// by mistake must not hold the console with no way out.
CommandOutcome wait(Console& c, RunKeys& keys, const LineFacts& line) {
    const double seconds = line.value1;
    // The end is compared as the moment the wait was told, so a clock that
    // lands exactly on it ends the wait there.
    const double end = c.clock.elapsed() + seconds;
    const platform::WaitFor what = platform::WaitFor::until(end, true);
    while (c.clock.elapsed() < end) {
        if (keys.breakTyped()) return CommandOutcome::Stopped;
        c.clock.idle(what);
    }
    return nextLine(c.state);
}

CommandOutcome outputs(Console& c, const ProgramLine& line) {
    const std::string& pattern = line.param1;
    for (std::size_t k = 0; k < c.state.OutputStates.size() && k < pattern.size(); ++k) {
        if (pattern[k] == '1') c.state.OutputStates[k] = 1;
        if (pattern[k] == '0') c.state.OutputStates[k] = 0;
    }
    card::SetOutputs(c.link, c.state.BoardAddress, c.state.OutputStates);
    return nextLine(c.state);
}

CommandOutcome inputBranch(Console& c, const ProgramLine& text, const LineFacts& line) {
    if (inputPatternMatches(c, text.param1)) return jumpOf(c.state, line);
    return nextLine(c.state);
}

CommandOutcome until(Console& c, const ProgramLine& text, const LineFacts& line) {
    if (inputPatternMatches(c, text.param1)) return nextLine(c.state);
    return jumpOf(c.state, line);
}

// The counter of the LOOP's own line: 1 ends the loop, 0 starts it with the
// repeat count, any other value counts down. Counters keep their values
// across runs, steps and edits, so a stopped loop finishes its count later.
CommandOutcome loop(Console& c, const LineFacts& line) {
    long& counter = c.state.LoopCounters[static_cast<std::size_t>(c.state.CurrentLine)];
    if (counter == 1) {
        counter = 0;
        return nextLine(c.state);
    }
    if (counter == 0) {
        counter = wholeNumber(line.value2);
    } else if (counter > std::numeric_limits<long>::lowest()) {
        --counter;
    }
    return jumpOf(c.state, line);
}

// The message is held for a moment so that it can be read before the main
// screen is drawn over it.
void showMissingAxis(Console& c, int axisNumber) {
    c.screen.printLine("Axis number " + std::to_string(axisNumber) + " is not available");
    console::waitSeconds(c.clock, kMissingAxisNoticeSeconds);
    console::drawMainScreen(c);
}

// Whether the card has the axis, from two probes in a row.
bool axisPresent(Console& c, int axisNumber) {
    const int first = card::ProbeBoard(c.link, c.state.BoardAddress);
    const int second = card::ProbeBoard(c.link, c.state.BoardAddress);
    if (axisNumber == card::kAxisA) return first == card::kAxisAOnly || second == card::kBothAxes;
    return first == card::kBothAxes || second == card::kAxisBOnly;
}

int axisOfLetter(char letter) {
    if (letter == 'A' || letter == 'a') return card::kAxisA;
    if (letter == 'B' || letter == 'b') return card::kAxisB;
    return 0;
}

// Switches on the axes named by the letters, each after asking the card
// whether it has it; the first missing axis ends the run or step there.
CommandOutcome selectAxes(Console& c, const ProgramLine& line) {
    for (AxisState& axis : c.state.Axes) axis.active = 0;
    for (char letter : line.param1) {
        const int axisNumber = axisOfLetter(letter);
        if (axisNumber == 0) continue;
        if (!axisPresent(c, axisNumber)) {
            showMissingAxis(c, axisNumber);
            return CommandOutcome::MissingAxis;
        }
        c.state.axis(axisNumber).active = 1;
    }
    return nextLine(c.state);
}

// The one dispatch from a row's step kind to what the PC does for it.
// `text` is the line as typed, for the steps that read its characters
// (patterns, axis letters); `line` what it means.
CommandOutcome perform(Console& c, RunKeys& keys, const ProgramLine& text, const LineFacts& line) {
    switch (line.row->step) {
        case HostStep::DirectCommand: return directCommand(c, line);
        case HostStep::SetSpeed: return setSpeed(c, line);
        case HostStep::Finish: return finish(c, keys);
        case HostStep::Wait: return wait(c, keys, line);
        case HostStep::Outputs: return outputs(c, text);
        case HostStep::InputBranch: return inputBranch(c, text, line);
        case HostStep::Until: return until(c, text, line);
        case HostStep::Loop: return loop(c, line);
        case HostStep::Jump: return jumpOf(c.state, line);
        case HostStep::SelectAxes: return selectAxes(c, text);
        case HostStep::Nothing: return nextLine(c.state);
        // The interpreter handles QUIT itself and never hands it here.
        case HostStep::Quit: return CommandOutcome::Next;
    }
    return CommandOutcome::Next;
}

// The line CurrentLine, whose text is `text` and facts are `facts`.
CommandOutcome performLine(Console& c, RunKeys& keys, const ProgramLine& text, LineFacts facts) {
    return facts.row == nullptr ? CommandOutcome::Next : perform(c, keys, text, facts);
}

}  // namespace

CommandOutcome performCommand(Console& c, RunKeys& keys, console::StoreFacts& facts) {
    // Facts of the store hold while no line changes, as in a run: the line
    // itself is read in place.
    const ProgramLine& text = c.state.Store.at(c.state.CurrentLine);
    return performLine(c, keys, text, facts.at(c.state.CurrentLine));
}

CommandOutcome performCommand(Console& c, RunKeys& keys) {
    // A copy: the step works on the line as it stood when it began.
    const ProgramLine text = c.state.Store.at(c.state.CurrentLine);
    return performLine(c, keys, text, console::lineFacts(text));
}

// Used on its own, a wait for an axis that a stop key abandons simply ends;
// the run and the single step use the overload above with their own keys.
console::Flow performCommand(Console& c) {
    RunKeys keys(c.typeAhead);
    return performCommand(c, keys) == CommandOutcome::MissingAxis ? console::Flow::MainMode
                                                                  : console::Flow::Return;
}

}  // namespace execution
