// The line editor: insert mode, add mode and deleting the current line.
#pragma once

#include "console/console.h"

namespace program {

// F1 in main mode: inserts lines in front of CurrentLine until Esc or Enter.
void insertMode(console::Console& c);
// F2 in main mode: appends lines after the program's last line until Esc or Enter.
void addMode(console::Console& c);
// F3 in main mode (and a cancelled entry): removes CurrentLine, moving every
// later program line up one place, and redraws the main screen.
void deleteCurrentLine(console::Console& c);

}  // namespace program
