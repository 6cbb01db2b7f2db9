// Terminal mode: direct commands to the active axes, one key per command.
#pragma once

#include "console/console.h"

namespace terminal {

// F1 in the option menu; runs until Esc or Enter, draws the main screen and
// returns Flow::MainMode.
console::Flow runTerminalMode(console::Console& c);

// The whole terminal screen as every pass of the command loop draws it: the
// status display, the command legend and "ENTER COMMAND CHOICE: " on row 13,
// left in 1 on 7 with the cursor after it.
void drawTerminalScreen(console::Console& c);

// The command legend box at rows 2-10, columns 45-77, with its shadow;
// leaves 0 on 0.
void drawTerminalLegend(console::Console& c);
// Clears and frames rows 17-21, columns 1-37, where the commands ask their
// questions; leaves 1 on 7 for the question and the echoed entry.
void drawTerminalPromptBox(console::Console& c);

}  // namespace terminal
