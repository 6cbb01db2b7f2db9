/*
 * Checks a running console between keys and ends the soak at the first broken rule. checkConsole
 * takes the program store, the records, the screen and the time of the last key in turn, while
 * checkFolderNames is a separate call that the soak makes when the number of files changes. All of
 * them report through fail, whose exception unwinds out of the console's loops to main. There
 * screenDump and programDump turn the state left behind into text for the report. Nothing here
 * changes the console or keeps state between calls.
 */
#include "soak/soak_invariants.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "card/detection.h"
#include "console/command_table.h"
#include "console/state.h"

namespace soak {

namespace {

constexpr std::size_t kCommentLength = 24;

// Whether the editor makes the command; the soak's files hold nothing else.
bool isEditorCommand(const std::string& command) {
    const console::CommandFacts* row = console::findCommand(command);
    return row != nullptr && row->hasEditorKey();
}

// " 0", " 12": the download's text form of a record address.
bool isCardAddress(const std::string& text) {
    if (text.empty()) return true;
    // A lone space fails, since all_of over no digits would otherwise accept it. " 12" passes and
    // "12" does not.
    if (text.size() < 2 || text[0] != ' ') return false;
    return std::all_of(text.begin() + 1, text.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// A file name the console may write: a plain name of 1 to 8 characters and
// ".TX6", nothing that leaves the working directory.
bool isPlainProgramName(const std::string& name) {
    constexpr std::string_view kExtension = ".TX6";
    // With the four-character ending this admits 5 to 12 characters, so "A.TX6" passes and ".TX6"
    // fails. It must come first: on a shorter name the subtraction below would wrap and substr
    // would throw.
    if (name.size() <= kExtension.size() || name.size() > 8 + kExtension.size()) return false;
    std::string ending = name.substr(name.size() - kExtension.size());
    // The ending is compared without regard to case, so "a.tx6" passes too.
    for (char& c : ending) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ending != kExtension) return false;
    const std::string stem = name.substr(0, name.size() - kExtension.size());
    if (stem == "." || stem == "..") return false;
    return std::none_of(stem.begin(), stem.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

void checkStore(const console::ConsoleState& s, const std::string& lastKeys) {
    // n becomes the number of lines before the first empty command, at most kLastLine. The loop
    // below therefore never hands an empty command to isEditorCommand.
    int n = 0;
    while (n < console::kLastLine && !s.Store.at(n + 1).command.empty()) ++n;
    if (!s.Store.at(console::kLastLine + 1).command.empty()) fail("a line past the table reads non-empty", lastKeys);
    for (int k = 1; k <= n; ++k) {
        const console::ProgramLine& line = s.Store.at(k);
        const std::string where = " on line " + std::to_string(k);
        if (!isEditorCommand(line.command)) fail("unknown command \"" + line.command + "\"" + where, lastKeys);
        if (line.comment.size() > kCommentLength) fail("a comment of more than 24 characters" + where, lastKeys);
        if (!isCardAddress(line.cardAddress)) fail("a malformed card address" + where, lastKeys);
    }
}

void checkRecords(const console::ConsoleState& s, const std::string& lastKeys) {
    // CurrentLine: 1..1001 from the editor and the scroll keys (add mode
    // stands on the line after a 1000-line program); the host run and the
    // single step may leave it anywhere a jump can reach inside the store
    // and QUIT hands back RunStartLine, so 0..1001 is the range.
    if (s.CurrentLine < 0 || s.CurrentLine > console::kLastLine + 1) {
        fail("CurrentLine " + std::to_string(s.CurrentLine) + " out of 0..1001", lastKeys);
    }
    if (s.ListingRow < 1 || s.ListingRow > 10) {
        fail("ListingRow " + std::to_string(s.ListingRow) + " out of 1..10", lastKeys);
    }
    if (s.BoardAddress < 0 || s.BoardAddress > 65535) fail("BoardAddress out of 0..65535", lastKeys);
    const int axes = s.DetectedAxes;
    // The results are compared by name, not as a range, so this holds whatever numbers the
    // constants have.
    if (axes != card::kNoAxis && axes != card::kAxisAOnly && axes != card::kBothAxes &&
        axes != card::kAxisBOnly) {
        fail("DetectedAxes " + std::to_string(axes) + " is no probe result", lastKeys);
    }
    // One slot more than kLastLine lets a line number from 1 to kLastLine index the counters
    // directly.
    if (s.LoopCounters.size() != static_cast<std::size_t>(console::kLastLine) + 1) {
        fail("the loop counters no longer cover the store", lastKeys);
    }
}

void checkScreen(const platform::Screen& screen, const std::string& lastKeys) {
    using platform::Screen;
    const auto inside = [](int row, int col) {
        return row >= 1 && row <= Screen::kRows && col >= 1 && col <= Screen::kCols;
    };
    if (!inside(screen.row(), screen.col())) fail("the cursor is off the screen", lastKeys);
    // Only the latest write is looked at, so the screen must report a valid cell even before the
    // first key.
    if (!inside(screen.lastPutRow(), screen.lastPutCol())) fail("a cell was written off the screen", lastKeys);
}

}  // namespace

// Never returns. The checks rely on this: they go on after a call to fail as if the rule had held.
void fail(const std::string& what, const std::string& lastKeys) {
    throw SoakFailure{what + "\n  last keys: " + lastKeys};
}

void checkConsole(const testing_support::ConsoleFixture& f, double lastKeySeconds,
                  const std::string& lastKeys) {
    const console::ConsoleState& s = f.console.state;
    checkStore(s, lastKeys);
    checkRecords(s, lastKeys);
    checkScreen(f.screen, lastKeys);
    // Catches a slow key once the console asks for the next one; the soak's idle hook applies the
    // same bound while a wait is still going on. Exactly the bound passes.
    if (lastKeySeconds > kKeyTimeBound) {
        fail("a key took " + std::to_string(lastKeySeconds) + " virtual seconds", lastKeys);
    }
}

void checkFolderNames(const testing_support::MemoryFolder& folder, const std::string& lastKeys) {
    for (const auto& [name, bytes] : folder.files) {
        if (!isPlainProgramName(name)) fail("a file was written under the name \"" + name + "\"", lastKeys);
    }
}

std::string screenDump(const platform::Screen& screen) {
    std::string out;
    for (int row = 1; row <= platform::Screen::kRows; ++row) {
        std::string text = screen.rowText(row);
        for (char& c : text) {
            const auto u = static_cast<unsigned char>(c);
            // Replaces byte for byte, so the columns stay aligned: 65 stays "A", 196 becomes "+"
            // and 219 becomes ".". The unsigned copy matters because where char is signed, 196
            // would read as -60 and become ".".
            if (u < 32 || u >= 127) c = u >= 179 && u <= 218 ? '+' : '.';
        }
        out += "  |" + text + "|\n";
    }
    return out;
}

std::string programDump(const console::ConsoleState& state) {
    std::string out = "  CurrentLine " + std::to_string(state.CurrentLine) + ", ListingRow " +
                      std::to_string(state.ListingRow) + "\n";
    // Stops at the first empty command, as checkStore does, and tests the bound before reading the
    // line.
    for (int k = 1; k <= console::kLastLine && !state.Store.at(k).command.empty(); ++k) {
        const console::ProgramLine& line = state.Store.at(k);
        out += "  " + std::to_string(k) + ": " + line.command + " [" + line.param1 + "] [" +
               line.param2 + "] [" + line.comment + "]\n";
    }
    return out;
}

}  // namespace soak
