// The console's line input: a question, "? ", an echoed entry ended with
// Enter; and the key waits every question and notice uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace console {

// The longest entry the operator can type; further keys only ring the bell.
inline constexpr std::size_t kMaxEntryLength = 255;

// Reads the raw line the operator types at the cursor, echoing it, until
// Enter. Backspace removes the last character, Esc the whole entry; extended
// keys are ignored. The line is ended afterwards.
std::string readEntryLine(platform::Screen& screen, platform::Keyboard& keyboard,
                          platform::Clock& clock);

// The item of an entry: leading blanks and tabs dropped; a double-quoted
// item runs to the next double quote; otherwise it ends at the end and loses
// its trailing blanks. nullopt when the entry goes on after its first item.
std::optional<std::string> entryItem(std::string_view raw);

// The value of a numeric entry: empty gives 0; nullopt when it is no number.
std::optional<float> entryNumber(std::string_view item, bool quoted);

// Prints the prompt and "? " and reads a text entry; refuses (with "Redo
// from start") an entry that goes on after its first item.
std::string inputText(platform::Screen& screen, platform::Keyboard& keyboard,
                      platform::Clock& clock, std::string_view prompt);
// The same for a number: an empty entry gives 0, a non-number is refused.
float inputNumber(platform::Screen& screen, platform::Keyboard& keyboard,
                  platform::Clock& clock, std::string_view prompt);

inline std::string inputText(Console& c, std::string_view prompt) {
    return inputText(c.screen, c.keyboard, c.clock, prompt);
}
inline float inputNumber(Console& c, std::string_view prompt) {
    return inputNumber(c.screen, c.keyboard, c.clock, prompt);
}

// Waits for a key (idling between polls) and returns it.
platform::Key waitForKey(platform::Keyboard& keyboard, platform::Clock& clock);
// Reads the keyboard until a key is waiting, takes that key and discards it.
// The card link's documented key wait, hence its UpperCamelCase name.
void WaitAnyKey(Console& c);
// Waits until at least `seconds` have passed.
void waitSeconds(platform::Clock& clock, double seconds);

}  // namespace console
