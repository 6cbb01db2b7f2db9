#include "program/editor.h"

#include <algorithm>

#include "console/colours.h"
#include "console/line_input.h"
#include "console/screens.h"
#include "program/command_entry.h"

namespace program {

namespace {

using console::ConsoleState;
using console::kLastLine;
using console::ProgramStore;

static_assert(kLastLine == 1000, "the full-program notice names the store's capacity");
constexpr const char* kFullNotice = "PROGRAM IS FULL (1000 LINES)";

void showModeTitle(console::Console& c, const char* shown, console::ColourPair colours,
                   const char* modeTitle) {
    console::setColours(c.screen, colours);
    platform::printAt(c.screen, 17, 1, shown);
    c.state.ModeTitle = modeTitle;
}

bool endsMode(platform::Key key) {
    return key.isChar(platform::kEsc) || key.isChar(platform::kEnter);
}

// Waits for a command key or an end key; every other key is ignored.
// Returns the entry to run, or nullptr when the mode ends.
const console::CommandFacts* waitForCommandKey(console::Console& c) {
    for (;;) {
        platform::Key key = console::waitForKey(c.keyboard, c.clock);
        if (endsMode(key)) return nullptr;
        if (const console::CommandFacts* entry = entryForKey(key)) return entry;
    }
}

// A new line at CurrentLine fits when the program's last line can move down
// one slot (or, past the program's end, when CurrentLine itself is a slot).
bool insertFits(const ConsoleState& st) {
    if (!ProgramStore::holds(st.CurrentLine)) return false;
    return st.CurrentLine > st.LineCount || st.LineCount < kLastLine;
}

// Moves lines CurrentLine..LineCount down one slot and empties CurrentLine.
void openGap(ConsoleState& st) {
    for (int k = st.LineCount; k >= st.CurrentLine; --k) st.Store.edit(k + 1) = st.Store.at(k);
    st.Store.edit(st.CurrentLine) = console::ProgramLine{};
}

void showFullNotice(console::Console& c) { showPromptNotice(c, kFullNotice); }

}  // namespace

void deleteCurrentLine(console::Console& c) {
    ConsoleState& st = c.state;
    console::countLines(st);
    // Every line from CurrentLine up moves up one place until an empty line
    // has taken the last place: inside the program that is the line after
    // its end, whatever its length; a half-made line standing alone after a
    // gap is simply emptied. A slot past the table reads as empty.
    if (ProgramStore::holds(st.CurrentLine)) {
        for (int k = st.CurrentLine;; ++k) {
            const console::ProgramLine next = st.Store.at(k + 1);
            st.Store.edit(k) = next;
            if (next.command.empty()) break;
        }
    }
    console::drawMainScreen(c);
}

void insertMode(console::Console& c) {
    ConsoleState& st = c.state;
    // Line 0 (where a single step's QUIT leaves CurrentLine before any run)
    // stands before line 1: lines are inserted in front of line 1.
    if (st.CurrentLine < 1) st.CurrentLine = 1;
    for (;;) {
        showModeTitle(c, "INSERT MODE   ", console::colour::ModeTitle, "INSERT MODE     ");
        console::countLines(st);
        if (!insertFits(st)) {
            // Nothing was moved yet; the mode ends as Esc would end it.
            showFullNotice(c);
            if (st.CurrentLine > kLastLine) st.CurrentLine = kLastLine;
            console::drawMainScreen(c);
            return;
        }
        openGap(st);
        console::drawListing(c);
        const console::CommandFacts* entry = waitForCommandKey(c);
        if (entry == nullptr) {
            deleteCurrentLine(c);  // closes the gap again
            return;
        }
        console::advanceListingRow(st);
        runCommandEntry(c, *entry);
    }
}

void addMode(console::Console& c) {
    ConsoleState& st = c.state;
    showModeTitle(c, "ADD MODE       ", console::colour::AddModeTitle, "ADD MODE     ");
    console::countLines(st);
    st.ListingRow = std::clamp(st.LineCount + 1, 1, 10);
    st.CurrentLine = st.LineCount + 1;
    console::drawListing(c);
    for (;;) {
        if (!ProgramStore::holds(st.CurrentLine)) {
            showFullNotice(c);
            break;
        }
        const console::CommandFacts* entry = waitForCommandKey(c);
        if (entry == nullptr) break;
        console::advanceListingRow(st);
        runCommandEntry(c, *entry);
        console::drawListing(c);
    }
    console::countLines(st);
    if (st.CurrentLine > st.LineCount) st.CurrentLine = std::max(st.LineCount, 1);
    console::drawMainScreen(c);
}

}  // namespace program
