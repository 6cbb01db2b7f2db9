#include "platform/console_model.h"

#include <array>

#include "platform/cp437.h"

namespace platform {

namespace {

namespace vk {
constexpr std::uint16_t Shift = 0x10, Control = 0x11, Menu = 0x12, Pause = 0x13,
                        Capital = 0x14, Escape = 0x1B, Prior = 0x21, Next = 0x22, End = 0x23,
                        Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28,
                        Insert = 0x2D, Delete = 0x2E, F1 = 0x70, F10 = 0x79, NumLock = 0x90,
                        Scroll = 0x91;
}  // namespace vk

struct KeyPair {
    std::uint16_t virtualKey;
    std::uint8_t scanCode;
};

// The scan code of each key DOS reports as an extended key, by virtual key.
constexpr std::array<KeyPair, 10> kCursorKeys = {{
    {vk::Home, scan::Home},
    {vk::Up, scan::Up},
    {vk::Prior, scan::PageUp},
    {vk::Left, scan::Left},
    {vk::Right, scan::Right},
    {vk::End, scan::End},
    {vk::Down, scan::Down},
    {vk::Next, scan::PageDown},
    {vk::Insert, scan::Insert},
    {vk::Delete, scan::Delete},
}};

struct ScanPair {
    std::uint8_t plain;
    std::uint8_t withCtrl;
};

// DOS's codes for Ctrl with the cursor keys that have one.
constexpr std::array<ScanPair, 6> kCtrlCursorKeys = {{
    {scan::Home, 119},
    {scan::PageUp, 132},
    {scan::Left, 115},
    {scan::Right, 116},
    {scan::End, 117},
    {scan::PageDown, 118},
}};

constexpr std::uint8_t kShiftF1 = 84, kCtrlF1 = 94, kAltF1 = 104;

bool isModifierOnly(std::uint16_t virtualKey) {
    switch (virtualKey) {
        case vk::Shift: case vk::Control: case vk::Menu: case vk::Capital:
        case vk::NumLock: case vk::Scroll: case vk::Pause:
            return true;
        default:
            return virtualKey >= 0xA0 && virtualKey <= 0xA5;  // left/right Shift, Ctrl, Alt
    }
}

bool isFunctionScan(std::uint16_t scanCode) {
    return scanCode >= scan::F1 && scanCode <= scan::F10;
}

bool isCursorScan(std::uint16_t scanCode) {
    for (const KeyPair& key : kCursorKeys) {
        if (key.scanCode == scanCode) return true;
    }
    return false;
}

// The scan code of a key without a character: the event's own when it is
// one DOS knows, else the one its virtual key stands for; 0 when neither.
std::uint8_t extendedScan(const ConsoleKeyEvent& event) {
    if (isFunctionScan(event.scanCode) || isCursorScan(event.scanCode)) {
        return static_cast<std::uint8_t>(event.scanCode);
    }
    if (event.virtualKey >= vk::F1 && event.virtualKey <= vk::F10) {
        return static_cast<std::uint8_t>(scan::F1 + (event.virtualKey - vk::F1));
    }
    for (const KeyPair& key : kCursorKeys) {
        if (key.virtualKey == event.virtualKey) return key.scanCode;
    }
    return 0;
}

std::optional<Key> extendedKey(const ConsoleKeyEvent& event) {
    const std::uint8_t code = extendedScan(event);
    if (code == 0) return std::nullopt;
    const bool alt = (event.controlKeys & (console_keys::LeftAlt | console_keys::RightAlt)) != 0;
    const bool ctrl = (event.controlKeys & (console_keys::LeftCtrl | console_keys::RightCtrl)) != 0;
    const bool shift = (event.controlKeys & console_keys::Shift) != 0;
    if (isFunctionScan(code)) {
        const int index = code - scan::F1;
        if (alt) return Key::ext(static_cast<std::uint8_t>(kAltF1 + index));
        if (ctrl) return Key::ext(static_cast<std::uint8_t>(kCtrlF1 + index));
        if (shift) return Key::ext(static_cast<std::uint8_t>(kShiftF1 + index));
        return Key::ext(code);
    }
    if (ctrl) {
        for (const ScanPair& key : kCtrlCursorKeys) {
            if (key.plain == code) return Key::ext(key.withCtrl);
        }
    }
    return Key::ext(code);
}

bool isAsciiLetterOrDigit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

}  // namespace

std::uint16_t consoleAttribute(int dosFg, int dosBg) {
    return static_cast<std::uint16_t>((dosFg & 15) | ((dosBg & 15) << 4));
}

std::optional<Key> dosKey(const ConsoleKeyEvent& event) {
    if (!event.keyDown || isModifierOnly(event.virtualKey)) return std::nullopt;
    // Some consoles give Esc without its character.
    if (event.virtualKey == vk::Escape) return Key::ch(kEsc);
    const char16_t c = event.character;
    if (c == 0) return extendedKey(event);
    // Alt with a letter or digit, but not AltGr (Ctrl and Alt together),
    // which types a character of its own.
    const bool alt = (event.controlKeys & (console_keys::LeftAlt | console_keys::RightAlt)) != 0;
    const bool ctrl = (event.controlKeys & (console_keys::LeftCtrl | console_keys::RightCtrl)) != 0;
    if (alt && !ctrl && isAsciiLetterOrDigit(c) && event.scanCode != 0 && event.scanCode < 0x80) {
        return Key::ext(static_cast<std::uint8_t>(event.scanCode));
    }
    if (c < 0x80) return Key::ch(static_cast<std::uint8_t>(c));
    if (c >= 0xD800 && c <= 0xDFFF) return std::nullopt;  // half of a pair: no code-page glyph
    std::optional<std::uint8_t> code = unicodeToCp437(c);
    if (!code) return std::nullopt;
    return Key::ch(*code);
}

}  // namespace platform
