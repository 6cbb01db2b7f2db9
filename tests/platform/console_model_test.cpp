/*
 * Checks, with plain values and no real console, two translations between DOS conventions and the
 * Windows console: a pair of colour numbers to an attribute word, and a key event to the key a DOS
 * program would read. Each test runs its function over a table of expected results, and the tests
 * share no state, so their order does not matter. Keys are compared as text from a small helper,
 * so a mismatch prints readably.
 */
#include "platform/console_model.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace platform {
namespace {

// The attribute bits of the Windows console (FOREGROUND_BLUE ... BACKGROUND_INTENSITY).
constexpr std::uint16_t kFgBlue = 0x01, kFgGreen = 0x02, kFgRed = 0x04, kFgBright = 0x08,
                        kBgBlue = 0x10, kBgGreen = 0x20, kBgRed = 0x40, kBgBright = 0x80;

// DOS colour numbers and console bits use the same weights (blue 1, green 2, red 4, bright 8), so
// the foreground is the low four bits and the background the next four: 15 on 9 is 0x0F | 0x90 =
// 0x9F.
TEST(ConsoleAttribute, EveryDosColourKeepsItsNumberOnBothSides) {
    struct Case {
        int fg, bg;
        std::uint16_t attribute;
    };
    const Case cases[] = {
        {7, 0, kFgRed | kFgGreen | kFgBlue},                                    // the default
        {15, 9, kFgRed | kFgGreen | kFgBlue | kFgBright | kBgBlue | kBgBright},  // the banner
        {4, 7, kFgRed | kBgRed | kBgGreen | kBgBlue},                           // the current line
        {0, 7, kBgRed | kBgGreen | kBgBlue},                                    // boxes
        {15, 1, kFgRed | kFgGreen | kFgBlue | kFgBright | kBgBlue},             // the mode title
        {2, 0, kFgGreen},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(consoleAttribute(c.fg, c.bg), c.attribute) << c.fg << " on " << c.bg;
    }
    // The table above spells out the bits of a few pairs; this covers all 256, so a bit lost or
    // swapped for a single colour also shows.
    for (int fg = 0; fg < 16; ++fg) {
        for (int bg = 0; bg < 16; ++bg) {
            const std::uint16_t a = consoleAttribute(fg, bg);
            EXPECT_EQ(a & 0x0F, fg);
            EXPECT_EQ((a >> 4) & 0x0F, bg);
            EXPECT_EQ(a & 0xFF00, 0);  // no line or reverse attributes
        }
    }
}

// Extended codes and characters overlap in number: cursor up reads "0+72" and the letter H "char
// 72". An absent key has its own text, so expected absences compare like the rest.
std::string describe(std::optional<Key> key) {
    if (!key) return "nothing";
    if (key->kind == Key::Kind::Extended) return "0+" + std::to_string(key->code);
    return "char " + std::to_string(key->code);
}

// Virtual keys and scan codes of a US keyboard as the console reports them.
constexpr std::uint16_t VK_F1 = 0x70, VK_F9 = 0x78, VK_F10 = 0x79, VK_UP = 0x26, VK_DOWN = 0x28,
                        VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_HOME = 0x24, VK_LEFT = 0x25,
                        VK_ESCAPE = 0x1B, VK_RETURN = 0x0D, VK_BACK = 0x08, VK_SHIFT = 0x10,
                        VK_CONTROL = 0x11, VK_MENU = 0x12, VK_LSHIFT = 0xA0, VK_CAPITAL = 0x14;
// Flags for the event's last field, or-ed there with the Shift, Ctrl and Alt flags of
// console_keys.
constexpr std::uint32_t kEnhanced = 0x0100, kNumLockOn = 0x0020;

TEST(ConsoleKeys, EventsBecomeTheKeysDosHandsOver) {
    using namespace console_keys;
    struct Case {
        const char* what;
        ConsoleKeyEvent event;
        std::optional<Key> key;
    };
    // Modifiers shift a function key's code: Shift adds 25 (59 to 84), Ctrl 35 (67 to 102), Alt 45
    // (68 to 113). AltGr arrives as right Alt plus left Ctrl and must be told from plain Alt, or Q
    // would give extended 16 and not '@'. When the scan code is 0, the virtual key must supply the
    // code, as 0x24 gives 71 for Home.
    const Case cases[] = {
        {"F1", {true, VK_F1, 59, 0, 0}, Key::ext(59)},
        {"F9", {true, VK_F9, 67, 0, 0}, Key::ext(67)},
        {"F10", {true, VK_F10, 68, 0, 0}, Key::ext(68)},
        {"grey cursor up", {true, VK_UP, 72, 0, kEnhanced}, Key::ext(72)},
        {"keypad cursor down", {true, VK_DOWN, 80, 0, 0}, Key::ext(80)},
        {"page up", {true, VK_PRIOR, 73, 0, kEnhanced}, Key::ext(73)},
        {"page down", {true, VK_NEXT, 81, 0, kEnhanced}, Key::ext(81)},
        {"Esc with its character", {true, VK_ESCAPE, 1, 27, 0}, Key::ch(27)},
        {"Esc without a character", {true, VK_ESCAPE, 1, 0, 0}, Key::ch(27)},
        {"Enter", {true, VK_RETURN, 28, 13, 0}, Key::ch(13)},
        {"Backspace", {true, VK_BACK, 14, 8, 0}, Key::ch(8)},
        {"a letter", {true, 'A', 30, u'a', 0}, Key::ch('a')},
        {"keypad 8 with Num Lock", {true, 0x68, 72, u'8', kNumLockOn}, Key::ch('8')},
        {"Ctrl-C typed", {true, 'C', 46, 3, LeftCtrl}, Key::ch(3)},
        {"a character of the code page", {true, 0xDE, 40, u'\u00E4', 0}, Key::ch(0x84)},
        {"a box glyph", {true, 0, 0, u'\u2500', 0}, Key::ch(196)},
        {"a character the code page lacks", {true, 0, 0, u'\u20AC', 0}, std::nullopt},
        {"half a surrogate pair", {true, 0, 0, u'\xD83D', 0}, std::nullopt},
        {"a key released", {false, VK_F1, 59, 0, 0}, std::nullopt},
        {"Shift alone", {true, VK_SHIFT, 42, 0, Shift}, std::nullopt},
        {"left Shift alone", {true, VK_LSHIFT, 42, 0, Shift}, std::nullopt},
        {"Ctrl alone", {true, VK_CONTROL, 29, 0, LeftCtrl}, std::nullopt},
        {"Alt alone", {true, VK_MENU, 56, 0, LeftAlt}, std::nullopt},
        {"Caps Lock", {true, VK_CAPITAL, 58, 0, 0}, std::nullopt},
        {"Shift-F1", {true, VK_F1, 59, 0, Shift}, Key::ext(84)},
        {"Ctrl-F9", {true, VK_F9, 67, 0, RightCtrl}, Key::ext(102)},
        {"Alt-F10", {true, VK_F10, 68, 0, LeftAlt}, Key::ext(113)},
        {"Ctrl-page up", {true, VK_PRIOR, 73, 0, LeftCtrl | kEnhanced}, Key::ext(132)},
        {"Ctrl-cursor left", {true, VK_LEFT, 75, 0, LeftCtrl}, Key::ext(115)},
        {"Ctrl-cursor up has no code of its own", {true, VK_UP, 72, 0, LeftCtrl}, Key::ext(72)},
        {"Alt-A", {true, 'A', 30, u'a', LeftAlt}, Key::ext(30)},
        {"AltGr types its character", {true, 'Q', 16, u'@', RightAlt | LeftCtrl}, Key::ch('@')},
        {"F1 without a scan code", {true, VK_F1, 0, 0, 0}, Key::ext(59)},
        {"Home without a scan code", {true, VK_HOME, 0, 0, 0}, Key::ext(71)},
        {"an unknown key without a character", {true, 0xFF, 0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(dosKey(c.event)), describe(c.key)) << c.what;
    }
}

}  // namespace
}  // namespace platform
