// A console on test parts for the program-file, printout and clear tests,
// with a way to look at the screen while the console waits for a key.
#pragma once

#include <optional>
#include <string>

#include "console/screens.h"
#include "support/console_fixture.h"

namespace files_test {

struct Files : testing_support::ConsoleFixture {
    console::ConsoleState& st() { return console.state; }

    // The first time the console waits for a key the script does not hold,
    // the screen is kept in `atWait` and a key is pressed; a second such
    // wait ends the scenario.
    void pressKeyWhenWaiting() {
        keys.onEmpty([this] {
            if (atWait) throw testing_support::ScriptEnded{};
            atWait = screen;
            keys.push(platform::Key::ch(' '));
        });
    }
    std::optional<platform::Screen> atWait;

    std::string trimmedRow(int r) const { return trimmed(row(r)); }

    // The main screen is up: banner on row 1 and the main-mode menu.
    bool mainScreenShown() const {
        return row(1, 13, 49) == console::kBanner && row(20, 2, 16) == " F1 - INSERT   ";
    }
};

}  // namespace files_test
