// The keyboard as DOS hands it over: nothing, one character, or an extended
// key (character 0 followed by its scan code).
#pragma once

#include <cstdint>

namespace platform {

struct Key {
    enum class Kind : std::uint8_t { None, Char, Extended };
    Kind kind = Kind::None;
    std::uint8_t code = 0;  // the character, or the scan code of an extended key

    static constexpr Key none() { return {}; }
    static constexpr Key ch(std::uint8_t c) { return {Kind::Char, c}; }
    static constexpr Key ext(std::uint8_t scan) { return {Kind::Extended, scan}; }

    constexpr bool present() const { return kind != Kind::None; }
    constexpr bool isChar(std::uint8_t c) const { return kind == Kind::Char && code == c; }
    constexpr bool isExt(std::uint8_t scan) const { return kind == Kind::Extended && code == scan; }
    constexpr bool operator==(const Key&) const = default;
};

// Scan codes of the extended keys the console knows.
namespace scan {
inline constexpr std::uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64,
                              F7 = 65, F8 = 66, F9 = 67, F10 = 68;
inline constexpr std::uint8_t Up = 72, Down = 80, PageUp = 73, PageDown = 81;
inline constexpr std::uint8_t Home = 71, End = 79, Left = 75, Right = 77, Insert = 82,
                              Delete = 83;
}  // namespace scan

inline constexpr std::uint8_t kEsc = 27;
inline constexpr std::uint8_t kEnter = 13;
inline constexpr std::uint8_t kBackspace = 8;
inline constexpr std::uint8_t kTab = 9;

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Takes the next waiting key without waiting and without echo;
    // Key::none() when no key is waiting.
    virtual Key poll() = 0;
};

}  // namespace platform
