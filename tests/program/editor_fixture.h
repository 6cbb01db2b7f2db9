// A console on test parts with the main screen drawn, and the few helpers
// the editor tests script with.
#pragma once

#include <initializer_list>
#include <string>

#include "console/screens.h"
#include "support/console_fixture.h"

namespace program_test {

struct Editor : testing_support::ConsoleFixture {
    Editor() { console::drawMainScreen(console); }

    console::ConsoleState& st() { return console.state; }
    const console::ProgramLine& line(int k) const { return console.state.Store.at(k); }

    void key(char ch) { keys.push(platform::Key::ch(static_cast<std::uint8_t>(ch))); }
    void esc() { keys.push(platform::Key::ch(platform::kEsc)); }
    void answers(std::initializer_list<const char*> texts) {
        for (const char* text : texts) keys.answer(text);
    }

    // Lines 1..count hold "NUM" with their own number as param1.
    void fillProgram(int count) {
        for (int k = 1; k <= count; ++k) setLine(k, "NUM", std::to_string(k));
    }

    // A prompt-box row from column 3, without its trailing blanks.
    std::string boxRow(int r) const { return trimmed(row(r, 3, 48)); }
};

}  // namespace program_test
