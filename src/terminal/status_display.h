// The axis status display of terminal mode: what the console last told each
// axis, axis A on the left and axis B on the right, drawn from the records.
#pragma once

#include <string>

#include "console/console.h"

namespace terminal {

// Clears the screen in the current colours (the caller sets 7 on 1), prints
// the title and draws the status box with both axes' values and its shadow.
// Leaves the colours at 0 on 0.
void drawStatusDisplay(console::Console& c);

// A value through the "########" template: the whole number right-aligned in
// 8 columns, or in full with "%" in front when it needs more room.
std::string wholeField(float value);
// A value through the "+ ######" / "- ######" template: the sign shows the
// direction (1 plus, else minus), the whole number is right-aligned in 6
// columns, or in full with "%" in front when it needs more room.
std::string signedField(float direction, float value);

}  // namespace terminal
