// What must hold whenever the console asks for a key.
#pragma once

#include <string>

#include "console/state.h"
#include "platform/screen.h"
#include "support/console_fixture.h"

namespace soak {

// The longest one key's handling may take in virtual time before the
// console asks for the next key: the longest wait of the card link (a move
// wait of card::kMoveWaitBound) with room to spare. A program's WAIT and
// FNSH look at the keyboard, so they ask for keys while they wait.
inline constexpr double kKeyTimeBound = 400.0;

struct SoakFailure {
    std::string what;
};

[[noreturn]] void fail(const std::string& what, const std::string& lastKeys);

// Checks the store's extent rule and fields, CurrentLine and ListingRow,
// the board records, the cursor and the time the last key took; throws
// SoakFailure naming what broke.
void checkConsole(const testing_support::ConsoleFixture& f, double lastKeySeconds,
                  const std::string& lastKeys);
// Checks that every file on the folder has a plain program name: nothing is
// written outside the working directory.
void checkFolderNames(const testing_support::MemoryFolder& folder, const std::string& lastKeys);

// The 25 rows of the screen and the program's lines as text, for a
// failure report.
std::string screenDump(const platform::Screen& screen);
std::string programDump(const console::ConsoleState& state);

}  // namespace soak
