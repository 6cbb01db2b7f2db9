// Running the program from the PC, command by command, or one step at a time.
#pragma once

#include "console/console.h"

namespace execution {

// F7 in main mode. Flow::MainMode, or Flow::Return when the run met a
// command of code 27.
console::Flow runProgram(console::Console& c);
// F2 in the option menu: performs CurrentLine once. The key read at its end
// is stored in `optionKey` for the option menu's dispatch. Flow::Return
// (back to the option menu) or Flow::MainMode.
console::Flow stepProgram(console::Console& c, platform::Key& optionKey);
// Performs the line CurrentLine and moves CurrentLine on. Flow::MainMode
// when an AXIS line names an axis the card lacks, else Flow::Return.
console::Flow performCommand(console::Console& c);

}  // namespace execution
