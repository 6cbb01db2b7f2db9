// Sending the program into an axis's program memory, and starting it there.
#pragma once

#include "console/console.h"

namespace execution {

// F5 in the option menu; returns to the option-menu key loop.
void sendProgram(console::Console& c);
// F7 in the option menu; returns to the option-menu key loop.
void runProgramOnCard(console::Console& c);

}  // namespace execution
