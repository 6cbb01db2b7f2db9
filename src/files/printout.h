// The printed listing and clearing the program.
#pragma once

#include <string>

#include "console/console.h"

namespace files {

// F4 in the option menu; ends in the main-mode key loop.
console::Flow printProgram(console::Console& c);
// F3 in the option menu; returns to the option-menu key loop.
void clearProgram(console::Console& c);

// The printout of lines 1 to LineCount: one printer line per program line
// in 14-column print zones, each ended by CR LF, then a form feed and CR LF.
std::string printoutText(const console::ConsoleState& state);
// The printout's job name: the program's file name, or the console's name
// for a program never saved or loaded.
std::string printoutTitle(const console::ConsoleState& state);

}  // namespace files
