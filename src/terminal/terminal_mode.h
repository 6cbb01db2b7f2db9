// Terminal mode: direct commands to the active axes, one key per command.
#pragma once

#include "console/console.h"

namespace terminal {

// F1 in the option menu; runs until Esc or Enter, draws the main screen and
// returns Flow::MainMode.
console::Flow runTerminalMode(console::Console& c);

}  // namespace terminal
