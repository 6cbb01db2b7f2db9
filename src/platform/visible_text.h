// Bytes from a user's file shown on a terminal: control bytes and escape
// sequences must not act on it, so they are written as \xHH, as the console
// shows a name it cannot display in braces.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `text` with every control byte (below 0x20 but the tab, and 0x7F), every
// byte of a C1 control (U+0080..U+009F in UTF-8) and every byte that is not
// part of valid UTF-8 written as \xHH, and so are the bytes of the invisible
// characters that hide or reorder text (zero-width spaces, direction marks
// and overrides, the byte-order mark); a backslash stays as it is.
std::string visibleText(std::string_view text);

// The same for a text of several lines: the line feeds are kept.
std::string visibleLines(std::string_view text);

}  // namespace platform
