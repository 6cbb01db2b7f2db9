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
    // The console waits when it idles right after finding no key (a look
    // that is not followed by an idle throws away keys typed ahead).
    void pressKeyWhenWaiting() {
        keys.onEmpty([this] { emptyLook_ = clock.idleCount(); });
        clock.onIdle([this] {
            if (emptyLook_ != clock.idleCount() - 1) return;
            if (atWait) throw testing_support::ScriptEnded{};
            atWait = screen;
            keys.push(platform::Key::ch(' '));
        });
    }
    std::optional<platform::Screen> atWait;
    long emptyLook_ = -2;  // the idle count when the keyboard last had no key

    std::string trimmedRow(int r) const { return trimmed(row(r)); }

    // The main screen is up: banner on row 1 and the main-mode menu.
    bool mainScreenShown() const {
        return row(1, 13, 49) == console::kBanner && row(20, 2, 16) == " F1 - INSERT   ";
    }
};

}  // namespace files_test
