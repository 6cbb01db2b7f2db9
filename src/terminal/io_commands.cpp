/*
 * Shows the card's inputs and sets its outputs from a typed pattern. enterOutputs asks until
 * applyOutputPattern accepts the entry, stores the result in c.state.OutputStates and sends all
 * six states from there. An X therefore repeats what the console last recorded, not what the card
 * reports. showInputs only reads and stores nothing.
 */
#include "terminal/io_commands.h"

#include <string>

#include "card/commands.h"
#include "console/line_input.h"
#include "terminal/terminal_mode.h"

namespace terminal {

using console::Console;

std::optional<std::array<float, 6>> applyOutputPattern(const std::array<float, 6>& states,
                                                        std::string_view pattern) {
    if (pattern.size() != states.size()) return std::nullopt;
    // Every character is checked before any state changes.
    for (char k : pattern) {
        if (k != '0' && k != '1' && k != 'X') return std::nullopt;
    }
    // Works on a copy, position by position: states 1,1,0,0,1,0 with "XX1X01" become 1,1,1,0,0,1.
    std::array<float, 6> result = states;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        if (pattern[k] == '1') result[k] = 1;
        if (pattern[k] == '0') result[k] = 0;
    }
    return result;
}

void showInputs(Console& c) {
    platform::Screen& s = c.screen;
    drawTerminalPromptBox(c);
    s.locate(18, 3);
    s.printLine("THE INPUTS READ: (0-OFF, 1-ON) ");
    s.locate(19, 3);
    for (int input = 6; input >= 1; --input) {
        // Each input is a separate call to the card, so the six values are not from one instant.
        const int state = card::ReadInput(c.link, c.state.BoardAddress, input);
        s.print("I" + std::to_string(input) + ":" + std::to_string(state) + " ");
    }
    platform::printAt(s, 20, 3, "PRESS ANY KEY TO CONTINUE");
    console::WaitAnyKey(c);
}

void enterOutputs(Console& c) {
    platform::Screen& s = c.screen;
    for (;;) {
        drawTerminalPromptBox(c);
        platform::printAt(s, 18, 3, "ENTER 6 CHARACTERS (XX1X01)");
        platform::printAt(s, 19, 3, "0-OFF, 1-ON, X-NO CHANGE");
        platform::printAt(s, 20, 3, "OUTPUT");
        s.locate(20, 10);
        const std::string entry = console::inputText(c, "");
        // Tested before the pattern, which would refuse an empty entry for its length and leave no
        // way to cancel.
        if (entry.empty()) return;
        if (const auto states = applyOutputPattern(c.state.OutputStates, entry)) {
            // The record is replaced before the call, because SetOutputs is given the record.
            c.state.OutputStates = *states;
            card::SetOutputs(c.link, c.state.BoardAddress, c.state.OutputStates);
            return;
        }
    }
}

}  // namespace terminal
