// The Windows console backend's decisions that need no console: the cell
// attribute of a DOS colour pair and the DOS key of a console key event.
// Plain functions, so they are tested on every system.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keyboard.h"

namespace platform {

// The console attribute of a DOS colour pair. The Windows console counts
// colours as the DOS text screen does (blue 1, green 2, red 4, bright 8),
// so each colour keeps its number: foreground in bits 0-3, background in
// bits 4-7.
std::uint16_t consoleAttribute(int dosFg, int dosBg);

// The fields of a console key event the translation reads (KEY_EVENT_RECORD).
struct ConsoleKeyEvent {
    bool keyDown = true;
    std::uint16_t virtualKey = 0;  // VK_ code
    std::uint16_t scanCode = 0;    // the keyboard's scan code, the same as under DOS
    char16_t character = 0;        // the UTF-16 character, 0 for keys without one
    std::uint32_t controlKeys = 0; // dwControlKeyState
};

// Bits of ConsoleKeyEvent::controlKeys.
namespace console_keys {
inline constexpr std::uint32_t RightAlt = 0x0001, LeftAlt = 0x0002, RightCtrl = 0x0004,
                               LeftCtrl = 0x0008, Shift = 0x0010;
}  // namespace console_keys

// The key DOS would hand over for a key-down event, or nothing (key-up
// events, lone modifier keys, characters code page 437 does not have).
// Characters become their code-page-437 codes (Esc 27, Enter 13,
// Backspace 8, Tab 9 included); keys without a character become extended
// keys with their scan code: F1..F10 are 59..68, the cursor and page keys
// 71..83 whether on the keypad or the grey block. With Shift, Ctrl or Alt
// the function keys give DOS's own codes for those combinations (Shift-F1
// is 84, Ctrl-F1 94, Alt-F1 104), so none of them passes for a bare F-key;
// Alt with a letter or digit is 0 and the key's scan code, as under DOS.
// An event without a scan code (some input tools leave it 0) is read by its
// virtual key.
std::optional<Key> dosKey(const ConsoleKeyEvent& event);

}  // namespace platform
