/*
 * Draws the console's main screen, menus, command legend and program listing into a screen held in
 * memory, then compares text and colours cell by cell. Expected rows are written out in full, so a
 * box that shifts by one column fails. The listing tests set CurrentLine and ListingRow by hand
 * before drawing or scrolling, since those two together decide which program lines are visible and
 * which one is red. Scroll operations are checked both for the state they leave and for whether
 * they redraw.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "console/command_table.h"
#include "console/screens.h"
#include "support/console_fixture.h"

namespace {

using Parts = testing_support::ConsoleFixture;

std::string rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
// Corners, lines and tees of single-line boxes in code page 437. Each is one byte and one screen
// cell, so string lengths in the expected rows equal column counts.
const std::string TL = "\xDA", TR = "\xBF", BL = "\xC0", BR = "\xD9", H = "\xC4", V = "\xB3",
                  TD = "\xC2", TU = "\xC1";

TEST(MainScreen, BannerBackgroundAndRegions) {
    Parts p;
    console::drawMainScreen(p.console);
    EXPECT_EQ(p.row(1, 13, 49), "KORVELL - TRX640 SOFTWARE VERSION 2.0");
    EXPECT_EQ(p.colours(1, 13), "15/9");
    EXPECT_EQ(p.colours(1, 1), "0/9");
    EXPECT_EQ(p.colours(15, 40), "0/9") << "cells outside boxes keep the clear's background";
    EXPECT_EQ(p.colours(25, 80), "0/9");
    EXPECT_EQ(p.row(16, 1, 9), "LINE:  1 ");
    EXPECT_EQ(p.colours(16, 1), "4/1");
    EXPECT_EQ(p.row(17, 1, 9), "MAIN MODE");
    EXPECT_EQ(p.colours(17, 1), "15/1");
    // Column 80 stays plain background: the legend's shadow, the rightmost thing drawn, ends at
    // column 79.
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(p.colours(r, 80), "0/9") << "column 80, row " << r;
}

TEST(MainScreen, MainAndOptionMenus) {
    Parts p;
    console::drawMainScreen(p.console);
    // Three fields of 15 columns between four borders make 49 columns, so the menu box spans
    // columns 1 to 49.
    EXPECT_EQ(p.row(19, 1, 49), TL + rep('\xC4', 15) + TD + rep('\xC4', 15) + TD + rep('\xC4', 15) + TR);
    EXPECT_EQ(p.row(20, 1, 51), V + " F1 - INSERT   " + V + " F4 - SAVE     " + V + " F7 - RUN      " + V + "  ");
    EXPECT_EQ(p.row(21, 1, 49), V + " F2 - ADD      " + V + " F5 - LOAD     " + V + " F8 - STOP     " + V);
    EXPECT_EQ(p.row(22, 1, 49), V + " F3 - DELETE   " + V + " F6 - MORE     " + V + " F9 - QUIT     " + V);
    EXPECT_EQ(p.row(23, 1, 49), BL + rep('\xC4', 15) + TU + rep('\xC4', 15) + TU + rep('\xC4', 15) + BR);
    EXPECT_EQ(p.colours(20, 2), "0/7");
    // The shadow is black on black, two columns wide (50 and 51) beside the box, and on row 24 it
    // is shifted right by two, running from column 3 to 51.
    EXPECT_EQ(p.colours(20, 50), "0/0");
    EXPECT_EQ(p.colours(20, 52), "0/9");
    EXPECT_EQ(p.colours(24, 2), "0/9");
    EXPECT_EQ(p.colours(24, 3), "0/0");
    EXPECT_EQ(p.colours(24, 51), "0/0");
    EXPECT_EQ(p.colours(19, 50), "0/9") << "the top row has no shadow";

    // Drawn over the main menu without a clear, so each label has to be padded to the full field
    // or the old text would show through. The field without a command is blanked for the same
    // reason.
    console::drawOptionMenu(p.console);
    EXPECT_EQ(p.row(20, 1, 49), V + " F1-TERMINAL   " + V + " F4-PRINT      " + V + " F7-PROG RUN   " + V);
    EXPECT_EQ(p.row(21, 1, 49), V + " F2-SINGLE STEP" + V + " F5-PROG SEND  " + V + rep(' ', 15) + V);
    EXPECT_EQ(p.row(22, 1, 49), V + " F3-PROG CLEAR " + V + " F6-MORE       " + V + " F9-QUIT       " + V);
}

// The menu and the prompt box share rows 19 to 23 and columns 1 to 49, and the menu has to cover
// the box completely. One screen gets only the menu, the other gets the box in between, and all
// 2000 cells must match.
TEST(MainScreen, PromptBoxThenMenuGivesTheMenuAlone) {
    Parts menuOnly, promptThenMenu;
    console::drawMainScreen(menuOnly.console);
    console::drawMainScreen(promptThenMenu.console);
    console::drawEditPromptBox(promptThenMenu.console);
    EXPECT_EQ(promptThenMenu.row(19, 1, 49), TL + rep('\xC4', 47) + TR);
    EXPECT_EQ(promptThenMenu.row(21, 1, 51), V + rep(' ', 47) + V + "  ");
    // The box leaves blue on white as the current colours, ready for text printed inside it.
    EXPECT_EQ(promptThenMenu.screen.fg(), 1);
    EXPECT_EQ(promptThenMenu.screen.bg(), 7);
    console::drawMainMenu(promptThenMenu.console);
    for (int r = 1; r <= 25; ++r) {
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(menuOnly.screen.cell(r, col), promptThenMenu.screen.cell(r, col)) << r << "," << col;
        }
    }
}

TEST(MainScreen, PromptBoxShadowIsThreeShorterThanTheMenus) {
    Parts p;
    // The bare background makes the end of the shadow visible: it stops at column 48, where the
    // menus' shadow runs on to 51.
    p.screen.setColours(0, 9);
    p.screen.clear();
    console::drawEditPromptBox(p.console);
    EXPECT_EQ(p.colours(24, 48), "0/0");
    EXPECT_EQ(p.colours(24, 49), "0/9");
}

TEST(MainScreen, CommandLegend) {
    Parts p;
    console::drawMainScreen(p.console);
    EXPECT_EQ(p.row(2, 55, 77), TL + rep('\xC4', 21) + TR);
    EXPECT_EQ(p.row(3, 55, 79), V + " \xF1 CW/CCW MOTION     " + V + "  ");
    EXPECT_EQ(p.row(14, 55, 77), V + " N NUMBER TO INDEX   " + V);
    EXPECT_EQ(p.row(21, 55, 77), V + " Z ZERO POSITION     " + V);
    EXPECT_EQ(p.row(22, 55, 77), BL + rep('\xC4', 21) + BR);
    // The key in column 57 is bright white and the text after it red, both on the box's white
    // background.
    EXPECT_EQ(p.colours(4, 57), "15/7");
    EXPECT_EQ(p.colours(4, 58), "4/7");
    // The legend box spans columns 55 to 77, so its side shadow lies in 78 and 79, and the one
    // below it runs from 57 to 79.
    EXPECT_EQ(p.colours(4, 78), "0/0");
    EXPECT_EQ(p.colours(23, 56), "0/9");
    EXPECT_EQ(p.colours(23, 57), "0/0");
    EXPECT_EQ(p.colours(23, 79), "0/0");
}

// The legend names every command the editor has a key for, each once, and
// only those: the key mark stands for "+" and "-", and a command with two
// keys (SETZ: S or Z) needs one of them there.
TEST(MainScreen, CommandLegendNamesEachEditorCommandOnce) {
    Parts p;
    console::drawMainScreen(p.console);
    std::map<const console::CommandFacts*, int> named;
    // Rows 3 to 21 are the legend's inside, one command each, with the key in column 57.
    for (int row = 3; row <= 21; ++row) {
        const std::uint8_t key = p.screen.cell(row, 57).code;
        const std::string keys = key == 0xF1 ? "+-" : std::string(1, static_cast<char>(key));
        for (char k : keys) {
            const console::CommandFacts* command = console::commandForKey(k);
            // Stops the test here, so a null command never gets into the counts.
            ASSERT_NE(command, nullptr) << "legend row " << row << " names no command";
            ++named[command];
        }
    }
    for (const console::CommandFacts& command : console::kCommandTable) {
        // A command the legend never named is inserted with count 0 by the lookup. That makes a
        // missing command fail when it has an editor key and pass when it has none.
        const int expected = command.hasEditorKey() ? 1 : 0;
        EXPECT_EQ(named[&command], expected) << command.mnemonic;
    }
}

void fillProgram(console::ConsoleState& st, int lines) {
    for (int k = 1; k <= lines; ++k) st.Store.edit(k).command = "GO";
}

TEST(Listing, EmptyProgramShowsTenEmptySlots) {
    Parts p;
    console::drawListing(p.console);
    EXPECT_EQ(p.row(2, 1, 50), TL + rep('\xC4', 48) + TR);
    // Border, the number with a blank on each side, 45 blanks and border make 50 columns; the two
    // after them are shadow.
    EXPECT_EQ(p.row(3, 1, 52), V + " 1 " + rep(' ', 45) + V + "  ");
    EXPECT_EQ(p.row(12, 1, 6), V + " 10  ");
    EXPECT_EQ(p.row(13, 1, 50), BL + rep('\xC4', 48) + BR);
    EXPECT_EQ(p.colours(3, 2), "4/7") << "the current line is red";
    EXPECT_EQ(p.colours(4, 2), "15/7");
    EXPECT_EQ(p.colours(14, 3), "0/0");
    EXPECT_EQ(p.colours(14, 52), "0/0");
    // Drawing the listing also draws the status lines below it, and leaves the cursor on row 18 in
    // white on blue.
    EXPECT_EQ(p.screen.row(), 18);
    EXPECT_EQ(p.screen.fg(), 15);
    EXPECT_EQ(p.screen.bg(), 1);
}

TEST(Listing, FieldsAtTheirColumnsAndLongFieldsCovered) {
    Parts p;
    // The command starts at column 6, param1 at 11, param2 at 23 and the comment at 26. Fields are
    // printed in that order without being cut, so a later one overwrites the tail of an earlier
    // one.
    auto& line = p.console.state.Store.edit(2);
    line = {"LOOP", "1234567890123456", "5", "COMMENT", ""};
    auto& lone = p.console.state.Store.edit(3);
    lone = {"NUM", "ABCDEFGHIJKLMNOPQRS", "", "", ""};
    console::drawListing(p.console);
    // param2 covers column 23 only; param1's 14th and 15th characters stay
    // visible until the comment starts at column 26.
    EXPECT_EQ(p.row(4, 1, 32), V + " 2  LOOP 123456789012" + "5" + "45" + "COMMENT");
    // With param2 and the comment empty nothing covers param1, and its 19 characters run from
    // column 11 to 29.
    EXPECT_EQ(p.row(5, 6, 29), "NUM  ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(p.colours(4, 6), "0/7");
}

TEST(Listing, LineNumbersFromOneHundredHaveTheirBlankCovered) {
    Parts p;
    fillProgram(p.console.state, 120);
    p.console.state.CurrentLine = 105;
    p.console.state.ListingRow = 5;
    console::drawListing(p.console);
    // " 101 " needs columns 2 to 6, but the command starts at 6 and replaces the trailing blank.
    EXPECT_EQ(p.row(3, 1, 7), V + " 101GO");
    EXPECT_EQ(p.row(7, 1, 7), V + " 105GO");
    EXPECT_EQ(p.colours(7, 6), "4/7");
    EXPECT_EQ(p.row(16, 1, 11), "LINE:  105 ");
}

// Each case runs one operation on a fresh console. The row counts from 1 to 10 inside the window,
// not from the top of the screen.
struct ScrollCase {
    const char* name;
    int lines, current, row;
    void (*op)(console::Console&);
    int wantCurrent, wantRow;
    bool redrawn;
};

// Inside the window the row moves with the line; at its edge the row stays and the lines move.
// Paging changes the line by 10 and clamps it to the program: from 20 it goes up to 10, from 10 it
// would reach 0 and becomes 1 in row 1, and on 3 lines paging down stops at 3.
TEST(Listing, ScrollOperations) {
    const ScrollCase cases[] = {
        {"up on empty", 0, 3, 4, console::scrollUp, 1, 4, false},
        {"down on empty", 0, 3, 4, console::scrollDown, 1, 4, false},
        {"page up on empty", 0, 1, 1, console::pageUp, 1, 1, true},
        {"page down on empty", 0, 1, 1, console::pageDown, 1, 10, true},
        {"up on line 1", 5, 1, 3, console::scrollUp, 1, 1, true},
        {"up inside window", 5, 3, 3, console::scrollUp, 2, 2, true},
        {"up at top row", 25, 15, 1, console::scrollUp, 14, 1, true},
        {"down on last line", 5, 5, 5, console::scrollDown, 5, 5, false},
        {"down inside", 25, 3, 3, console::scrollDown, 4, 4, true},
        {"down at row 10", 25, 12, 10, console::scrollDown, 13, 10, true},
        {"down past the end", 5, 8, 2, console::scrollDown, 5, 10, true},
        {"page up from 20", 25, 20, 10, console::pageUp, 10, 10, true},
        {"page up from 10", 25, 10, 10, console::pageUp, 1, 1, true},
        {"page down on 3 lines", 3, 1, 1, console::pageDown, 3, 10, true},
        {"page down inside", 25, 2, 2, console::pageDown, 12, 2, true},
    };
    for (const ScrollCase& c : cases) {
        Parts p;
        fillProgram(p.console.state, c.lines);
        p.console.state.CurrentLine = c.current;
        p.console.state.ListingRow = c.row;
        c.op(p.console);
        EXPECT_EQ(p.console.state.CurrentLine, c.wantCurrent) << c.name;
        EXPECT_EQ(p.console.state.ListingRow, c.wantRow) << c.name;
        // A new screen has no box corner at row 2, column 1, so finding one there shows that the
        // operation drew the listing.
        bool drawn = p.screen.cell(2, 1).code == 0xDA;
        EXPECT_EQ(drawn, c.redrawn) << c.name;
    }
}

TEST(Listing, PageDownOnAShortProgramHighlightsInItsOwnRow) {
    Parts p;
    fillProgram(p.console.state, 3);
    console::pageDown(p.console);
    EXPECT_EQ(console::listingTopLine(p.console.state), 1);
    EXPECT_EQ(p.colours(5, 2), "4/7") << "line 3 in window row 3";
    EXPECT_EQ(p.colours(3, 2), "15/7");
}

TEST(Listing, PageUpTwiceFromLineTwenty) {
    Parts p;
    fillProgram(p.console.state, 25);
    p.console.state.CurrentLine = 20;
    p.console.state.ListingRow = 10;
    console::pageUp(p.console);
    EXPECT_EQ(p.row(3, 1, 4), V + " 1 ");
    EXPECT_EQ(p.row(12, 1, 5), V + " 10 ");
    EXPECT_EQ(p.colours(12, 2), "4/7");
    console::pageUp(p.console);
    EXPECT_EQ(p.console.state.CurrentLine, 1);
    EXPECT_EQ(p.console.state.ListingRow, 1);
}

}  // namespace
