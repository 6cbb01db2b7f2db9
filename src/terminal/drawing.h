// The screen-memory drawing helpers that terminal mode's screens are drawn
// with, named once for the whole room.
#pragma once

#include "platform/screen.h"

namespace terminal {

using platform::boxLine;
using platform::glyphText;
using platform::printAt;
using platform::printShadow;
namespace glyph = platform::cp437;

}  // namespace terminal
