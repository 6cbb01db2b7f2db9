// Sending the program into an axis's program memory, and starting it there.
#pragma once

#include <string>

#include "console/console.h"

namespace execution {

// The bytes a line's record takes in the card's program memory.
int recordLength(const std::string& command);
// F5 in the option menu; returns to the option-menu key loop.
void sendProgram(console::Console& c);
// F7 in the option menu; returns to the option-menu key loop.
void runProgramOnCard(console::Console& c);

}  // namespace execution
