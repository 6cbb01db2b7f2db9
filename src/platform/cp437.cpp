#include "platform/cp437.h"

namespace platform {

std::optional<std::uint8_t> unicodeToCp437(char32_t ch) {
    // Code 0 is skipped: it shares the blank's glyph, and a typed blank is 32.
    for (int code = 1; code < 256; ++code) {
        if (cp437ToUnicode[static_cast<std::size_t>(code)] == ch) {
            return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}

}  // namespace platform
