// Program files: saving and loading the program as a ".TX6" file.
#pragma once

#include "console/console.h"

namespace files {

// F4 in main mode; returns to the main-mode key loop.
void saveProgram(console::Console& c);
// F5 in main mode; returns to the main-mode key loop.
void loadProgram(console::Console& c);

}  // namespace files
