#include "platform/visible_text.h"

#include <cstdio>

namespace platform {

namespace {

void escape(unsigned char byte, std::string& out) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    out += text;
}

// An invisible character that hides text or reorders what a terminal shows,
// from the three bytes of its UTF-8: the zero-width spaces and joiners and
// the direction marks (U+200B..U+200F), the line and paragraph separators
// and the direction embeddings and overrides (U+2028..U+202E), the
// direction isolates (U+2066..U+2069) and the byte-order mark (U+FEFF).
bool hidesText(unsigned char b0, unsigned char b1, unsigned char b2) {
    if (b0 == 0xE2 && b1 == 0x80) return (b2 >= 0x8B && b2 <= 0x8F) || (b2 >= 0xA8 && b2 <= 0xAE);
    if (b0 == 0xE2 && b1 == 0x81) return b2 >= 0xA6 && b2 <= 0xA9;
    return b0 == 0xEF && b1 == 0xBB && b2 == 0xBF;
}

// The length of the valid UTF-8 sequence at the front of `text` that is
// neither a control nor overlong, or 0.
std::size_t printableSequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    if (lead == 0xC2 && byte(1) < 0xA0) return 0;          // C1 controls
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;          // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;         // surrogates
    if (lead == 0xF0 && byte(1) < 0x90) return 0;          // overlong
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;         // past U+10FFFF
    if (length == 3 && hidesText(byte(0), byte(1), byte(2))) return 0;
    return length;
}

std::string visible(std::string_view text, bool keepLineFeeds) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        std::size_t taken = 1;
        if (byte == '\t' || (byte == '\n' && keepLineFeeds) || (byte >= 0x20 && byte < 0x7F)) {
            out += static_cast<char>(byte);
        } else if (byte >= 0x80 && (taken = printableSequence(text)) > 0) {
            out.append(text.substr(0, taken));
        } else {
            taken = 1;
            escape(byte, out);
        }
        text.remove_prefix(taken);
    }
    return out;
}

}  // namespace

std::string visibleText(std::string_view text) { return visible(text, false); }

std::string visibleLines(std::string_view text) { return visible(text, true); }

}  // namespace platform
