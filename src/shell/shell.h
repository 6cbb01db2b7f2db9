// The console's entry point: start-up, board detection dialogue, the two
// key loops and the trampoline that runs whichever loop is due.
#pragma once

#include "console/console.h"

namespace shell {

// Board detection with its address dialogue; may change BoardAddress.
// Returns the DetectedAxes code of the final probe.
int DetectBoard(console::Console& c);

// Start-up, in order: clear, the default BoardAddress, DetectBoard, InitAxis for
// the axes found, the axis records, CurrentLine/ListingRow/ModeTitle, the
// main screen.
void startUp(console::Console& c);

// One key loop each; they run until the operator leaves them and return
// where to go next (never Flow::Return).
console::Flow mainModeLoop(console::Console& c);
console::Flow optionMenuLoop(console::Console& c);

// Runs the loops from main mode until the operator ends the program; the
// screen is then cleared in 7 on 0.
void runLoops(console::Console& c);

// The whole console: start-up, then the loops. Returns the exit status.
int runConsole(console::Console& c);

}  // namespace shell
