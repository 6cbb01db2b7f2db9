/*
 * Paints the main screen region by region at fixed rows and columns, and moves the highlighted
 * line of the listing. The position is held as CurrentLine and ListingRow, from which
 * listingTopLine derives the first visible line, so the scroll functions change the pair and then
 * call drawListing. The menus and the prompt box replace one another in rows 19 to 24. A shadow
 * leaves its own colours set, so the colour is set again before the next visible text.
 */
#include "console/screens.h"

#include <array>

#include "console/colours.h"

namespace console {

using platform::boxLine;
using platform::printAt;
using platform::printShadow;
using platform::repeatCode;
namespace glyph = platform::cp437;

namespace {

std::string vertical() { return platform::glyphText(glyph::Vertical); }

using MenuRows = std::array<std::array<const char*, 3>, 3>;

constexpr MenuRows kMainMenu{{
    {" F1 - INSERT   ", " F4 - SAVE     ", " F7 - RUN      "},
    {" F2 - ADD      ", " F5 - LOAD     ", " F8 - STOP     "},
    {" F3 - DELETE   ", " F6 - MORE     ", " F9 - QUIT     "},
}};

constexpr MenuRows kOptionMenu{{
    {" F1-TERMINAL   ", " F4-PRINT      ", " F7-PROG RUN   "},
    {" F2-SINGLE STEP", " F5-PROG SEND  ", "               "},
    {" F3-PROG CLEAR ", " F6-MORE       ", " F9-QUIT       "},
}};

// Cells must be 15 characters wide: the verticals then fall at columns 1, 17, 33 and 49, in line
// with the tees, and 3 * 15 + 2 gives the frame's 47. Nothing is padded here, so the tables carry
// the padding.
void drawMenuBox(Console& c, const MenuRows& cells) {
    platform::Screen& s = c.screen;
    const std::string divider(1, static_cast<char>(glyph::TeeDown));
    setColours(s, colour::Box);
    printAt(s, 19, 1, boxLine(glyph::TopLeft, glyph::Horizontal, 47, glyph::TopRight));
    printAt(s, 19, 17, divider);
    printAt(s, 19, 33, divider);
    for (int i = 0; i < 3; ++i) {
        s.locate(20 + i, 1);
        s.print(vertical());
        s.print(cells[i][0]);
        s.print(vertical());
        s.print(cells[i][1]);
        s.print(vertical());
        s.print(cells[i][2]);
        s.print(vertical());
        printShadow(s, 2);
        setColours(s, colour::Box);
    }
    printAt(s, 23, 1, boxLine(glyph::BottomLeft, glyph::Horizontal, 47, glyph::BottomRight));
    printShadow(s, 2);
    setColours(s, colour::Box);
    const std::string foot(1, static_cast<char>(glyph::TeeUp));
    printAt(s, 23, 17, foot);
    printAt(s, 23, 33, foot);
    s.locate(24, 3);
    printShadow(s, 49);
}

struct LegendEntry {
    std::uint8_t key;
    const char* label;
};

// The 19 entries fill rows 3 to 21, and drawCommandLegend puts the bottom edge at a fixed row 22,
// so another entry needs that edge and its shadow moved too.
constexpr std::array<LegendEntry, 19> kLegend{{
    {glyph::PlusMinus, " CW/CCW MOTION     "},
    {'A', " ACCELERATION      "},
    {'B', " BASE SPEED        "},
    {'D', " DECELERATION      "},
    {'F', " FINISH            "},
    {'G', " GO (INDEX)        "},
    {'H', " HOME              "},
    {'I', " IF INPUTS THEN..  "},
    {'J', " JUMP TO LINE      "},
    {'L', " LOOP TO X,Y TIMES "},
    {'M', " MAX SPEED         "},
    {'N', " NUMBER TO INDEX   "},
    {'O', " SET OUTPUTS TO..  "},
    {'P', " SET NEXT POSITION "},
    {'Q', " QUIT              "},
    {'U', " UNTIL             "},
    {'W', " WAIT X SECONDS    "},
    {'X', " AXIS SELECT       "},
    {'Z', " ZERO POSITION     "},
}};

}  // namespace

void drawMainScreen(Console& c) {
    platform::Screen& s = c.screen;
    setColours(s, colour::MainBackground);
    s.clear();
    setColours(s, colour::Banner);
    s.locate(1, 13);
    s.printLine(kBanner);
    setColours(s, colour::Box);
    drawListing(c);
    drawMainMenu(c);
    drawCommandLegend(c);
}

void drawMainMenu(Console& c) { drawMenuBox(c, kMainMenu); }

void drawOptionMenu(Console& c) { drawMenuBox(c, kOptionMenu); }

void drawBlankBox(platform::Screen& s, int topRow, int innerWidth, int bottomShadow) {
    setColours(s, colour::Box);
    printAt(s, topRow, 1, boxLine(glyph::TopLeft, glyph::Horizontal, innerWidth, glyph::TopRight));
    for (int row = topRow + 1; row <= topRow + 3; ++row) {
        printAt(s, row, 1, boxLine(glyph::Vertical, ' ', innerWidth, glyph::Vertical));
        printShadow(s, 2);
        setColours(s, colour::Box);
    }
    printAt(s, topRow + 4, 1,
            boxLine(glyph::BottomLeft, glyph::Horizontal, innerWidth, glyph::BottomRight));
    printShadow(s, 2);
    s.locate(topRow + 5, 3);
    printShadow(s, bottomShadow);
    setColours(s, colour::Prompt);
}

// Row 19 and inner width 47 match drawMenuBox, so the box covers the menu, and drawing a menu
// again removes the prompt.
void drawEditPromptBox(Console& c) { drawBlankBox(c.screen, 19, 47, 46); }

// The key stands at column 57, the label at 58 to 76 and the right edge at 77, under the frame's
// corner. A label shorter than 19 characters would pull that edge left.
void legendRow(Console& c, int row, std::uint8_t key, const char* label) {
    platform::Screen& s = c.screen;
    setColours(s, colour::Box);
    printAt(s, row, 55, vertical());
    s.print(" ");
    setColours(s, colour::LegendKey);
    s.putChar(key);
    setColours(s, colour::LegendLabel);
    s.print(label);
    setColours(s, colour::Box);
    s.print(vertical());
    printShadow(s, 2);
}

void drawCommandLegend(Console& c) {
    platform::Screen& s = c.screen;
    setColours(s, colour::Box);
    s.locate(2, 55);
    s.printLine(boxLine(glyph::TopLeft, glyph::Horizontal, 21, glyph::TopRight));
    int row = 3;
    for (const LegendEntry& entry : kLegend) legendRow(c, row++, entry.key, entry.label);
    setColours(s, colour::Box);
    printAt(s, 22, 55, boxLine(glyph::BottomLeft, glyph::Horizontal, 21, glyph::BottomRight));
    printShadow(s, 2);
    s.newLine();
    s.locate(23, 57);
    printShadow(s, 23);
}

int listingTopLine(const ConsoleState& state) {
    int top = state.CurrentLine - state.ListingRow + 1;
    return top < 1 ? 1 : top;
}

namespace {

void drawListingRow(Console& c, int windowRow, int line) {
    platform::Screen& s = c.screen;
    const ProgramLine& slot = c.state.Store.at(line);
    // Compared by line number, since ListingRow can differ from the row shown when the top is held
    // at 1.
    bool current = line == c.state.CurrentLine;
    int row = windowRow + 2;
    setColours(s, colour::Box);
    printAt(s, row, 1, vertical());
    setColours(s, current ? colour::CurrentLine : colour::ListingNumber);
    s.print(platform::formatNumber(line));
    setColours(s, current ? colour::CurrentLine : colour::Box);
    printAt(s, row, 6, slot.command);
    printAt(s, row, 11, slot.param1);
    printAt(s, row, 23, slot.param2);
    printAt(s, row, 26, slot.comment);
    setColours(s, colour::Box);
    printAt(s, row, 50, vertical());
    printShadow(s, 2);
}

}  // namespace

void drawListing(Console& c) {
    platform::Screen& s = c.screen;
    int top = listingTopLine(c.state);
    setColours(s, colour::Box);
    printAt(s, 2, 1, boxLine(glyph::TopLeft, glyph::Horizontal, 48, glyph::TopRight));
    // Blanks the inside first, as a shorter field would otherwise leave the end of older text
    // behind. Row 13 is cleared too, then taken by the bottom edge.
    for (int row = 3; row <= 13; ++row) printAt(s, row, 2, repeatCode(' ', 48));
    for (int i = 1; i <= 10; ++i) drawListingRow(c, i, top + i - 1);
    setColours(s, colour::Box);
    printAt(s, 13, 1, boxLine(glyph::BottomLeft, glyph::Horizontal, 48, glyph::BottomRight));
    printShadow(s, 2);
    s.locate(14, 3);
    printShadow(s, 50);
    setColours(s, colour::LineIndicator);
    printAt(s, 16, 1, "LINE: " + platform::formatNumber(c.state.CurrentLine));
    setColours(s, colour::ModeTitle);
    printAt(s, 17, 1, c.state.ModeTitle);
    s.locate(18, 1);
}

void scrollUp(Console& c) {
    ConsoleState& st = c.state;
    // Edits to the store do not update LineCount, so it is counted again before use.
    countLines(st);
    if (st.LineCount == 0) {
        st.CurrentLine = 1;
        return;
    }
    if (st.CurrentLine <= 1) {
        // Line 0, where a single step's QUIT can leave it, counts as line 1.
        st.CurrentLine = 1;
        st.ListingRow = 1;
    } else {
        if (st.ListingRow > 1) --st.ListingRow;
        --st.CurrentLine;
    }
    drawListing(c);
}

void scrollDown(Console& c) {
    ConsoleState& st = c.state;
    countLines(st);
    if (st.LineCount == 0) {
        st.CurrentLine = 1;
        return;
    }
    if (st.CurrentLine == st.LineCount) return;
    if (st.ListingRow < 10) ++st.ListingRow;
    if (st.CurrentLine > st.LineCount) {
        st.ListingRow = 10;
        st.CurrentLine = st.LineCount;
    } else {
        ++st.CurrentLine;
    }
    drawListing(c);
}

void pageUp(Console& c) {
    ConsoleState& st = c.state;
    countLines(st);
    if (st.CurrentLine < 11) {
        st.CurrentLine = 1;
        st.ListingRow = 1;
    } else {
        st.CurrentLine -= 10;
    }
    drawListing(c);
}

void pageDown(Console& c) {
    ConsoleState& st = c.state;
    countLines(st);
    st.CurrentLine += 10;
    if (st.CurrentLine > st.LineCount) {
        st.ListingRow = 10;
        st.CurrentLine = st.LineCount == 0 ? 1 : st.LineCount;
    }
    drawListing(c);
}

}  // namespace console
