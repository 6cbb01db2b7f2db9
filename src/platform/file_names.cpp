#include "platform/file_names.h"

#include <cstdint>
#include <optional>

#include "platform/cp437.h"

namespace platform {

namespace {

constexpr char32_t kHouse = 127;
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isSurrogate(char32_t ch) { return ch >= 0xD800 && ch <= 0xDFFF; }

void appendUtf8(std::string& out, char32_t ch) {
    auto byte = [&out](std::uint32_t value) { out += static_cast<char>(value); };
    if (ch < 0x80) {
        byte(ch);
    } else if (ch < 0x800) {
        byte(0xC0 | (ch >> 6));
        byte(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        byte(0xE0 | (ch >> 12));
        byte(0x80 | ((ch >> 6) & 0x3F));
        byte(0x80 | (ch & 0x3F));
    } else {
        byte(0xF0 | (ch >> 18));
        byte(0x80 | ((ch >> 12) & 0x3F));
        byte(0x80 | ((ch >> 6) & 0x3F));
        byte(0x80 | (ch & 0x3F));
    }
}

// The character UTF-8 encodes at the start of `text` and its length in bytes;
// nothing when the bytes there are no well-formed UTF-8 (overlong forms and
// surrogates included).
struct Decoded {
    char32_t ch;
    std::size_t length;
};
std::optional<Decoded> decodeUtf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length = 0;
    char32_t ch = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, ch = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, ch = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, ch = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < length) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        ch = (ch << 6) | (next & 0x3F);
    }
    if (ch < minimum || ch > kLastCodePoint || isSurrogate(ch)) return std::nullopt;
    return Decoded{ch, length};
}

void appendBraced(std::string& out, std::uint32_t value, int digits) {
    out += '{';
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHexDigits[(value >> shift) & 0xF];
    out += '}';
}

// The code of a character the console shows as itself in a name.
std::optional<std::uint8_t> shownAsItself(char32_t ch) {
    if (ch == U'{') return std::nullopt;
    std::optional<std::uint8_t> code = unicodeToCp437(ch);
    if (!code || *code < 32 || *code == kHouse) return std::nullopt;
    return code;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A braced form at the start of `text`: the bytes on disk it stands for and
// its length; nothing when the text there is no such form.
struct Braced {
    std::string bytes;
    std::size_t length;
};
std::optional<Braced> readBraced(std::string_view text) {
    const std::size_t close = text.find('}');
    if (text[0] != '{' || close == std::string_view::npos) return std::nullopt;
    const std::size_t digits = close - 1;
    if (digits != 2 && (digits < 4 || digits > 6)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 1; i < close; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    Braced braced{{}, close + 1};
    if (digits == 2) {
        braced.bytes = std::string(1, static_cast<char>(value));
    } else {
        if (value > kLastCodePoint || isSurrogate(value)) return std::nullopt;
        appendUtf8(braced.bytes, value);
    }
    return braced;
}

}  // namespace

std::string consoleFileName(std::string_view diskName) {
    std::string shown;
    while (!diskName.empty()) {
        const std::optional<Decoded> decoded = decodeUtf8(diskName);
        if (!decoded) {
            appendBraced(shown, static_cast<unsigned char>(diskName[0]), 2);
            diskName.remove_prefix(1);
            continue;
        }
        if (std::optional<std::uint8_t> code = shownAsItself(decoded->ch)) {
            shown += static_cast<char>(*code);
        } else {
            appendBraced(shown, decoded->ch, decoded->ch > 0xFFFF ? (decoded->ch > 0xFFFFF ? 6 : 5) : 4);
        }
        diskName.remove_prefix(decoded->length);
    }
    return shown;
}

std::string diskFileName(std::string_view consoleName) {
    std::string disk;
    while (!consoleName.empty()) {
        if (std::optional<Braced> braced = readBraced(consoleName)) {
            disk += braced->bytes;
            consoleName.remove_prefix(braced->length);
            continue;
        }
        const auto code = static_cast<unsigned char>(consoleName[0]);
        // Codes below the blank and 127 are the ASCII controls here, not the
        // glyphs the screen gives them: a name holds text.
        appendUtf8(disk, code < 32 || code == kHouse ? char32_t{code} : cp437ToUnicode[code]);
        consoleName.remove_prefix(1);
    }
    return disk;
}

}  // namespace platform
