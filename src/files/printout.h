// The printed listing and clearing the program.
#pragma once

#include "console/console.h"

namespace files {

// F4 in the option menu; ends in the main-mode key loop.
console::Flow printProgram(console::Console& c);
// F3 in the option menu; returns to the option-menu key loop.
void clearProgram(console::Console& c);

}  // namespace files
