/*
 * Checks the terminal model as plain data, with no terminal attached: how screen colours map to
 * what a terminal can show, how colour pairs are handed out, and which cells an update has to
 * send. ColourPairs and ShownScreen remember earlier calls, so the order of calls inside a test is
 * part of what it checks. The notice for a small terminal and the window title are compared as
 * text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "platform/tty_model.h"

namespace {

using platform::ColourPairs;
using platform::mapColours;
using platform::Screen;
using platform::ShownScreen;
using platform::TerminalColours;

TEST(TerminalColours, ExactOnSixteenBestEffortOnEight) {
    struct Case {
        int fg, bg, colours;
        // In order: foreground, background, bold, reverse.
        TerminalColours want;
    };
    // From 16 colours up, the mapping swaps bits 0 and 2 of the number: 12 is 1100 and becomes
    // 1001, which is 9. On eight colours the brightness bit is dropped after the swap, and a
    // bright foreground turns into bold: 14 becomes 11, then 3 with bold.
    const Case cases[] = {
        {15, 9, 256, {15, 12, false, false}},  // banner: bright white on light blue
        // DOS numbers red and blue, cyan and brown the other way round from
        // ANSI; green and magenta, grey and white keep their numbers.
        {4, 1, 16, {1, 4, false, false}},
        {3, 6, 16, {6, 3, false, false}},
        {11, 14, 16, {14, 11, false, false}},
        {12, 13, 16, {9, 13, false, false}},
        {2, 5, 16, {2, 5, false, false}},
        {8, 10, 16, {8, 10, false, false}},
        {0, 7, 16, {0, 7, false, false}},      // boxes
        {15, 9, 8, {7, 4, true, false}},       // bright fg bold, light blue folded to blue
        {9, 0, 8, {4, 0, true, false}},
        {14, 3, 8, {3, 6, true, false}},       // yellow is bold brown
        {0, 7, 8, {0, 7, false, false}},
        {15, 9, 0, {7, 0, true, true}},        // no colours: bold and reverse
        {0, 0, 0, {7, 0, false, false}},       // shadow stays plain
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mapColours(c.fg, c.bg, c.colours), c.want)
            << c.fg << " on " << c.bg << " with " << c.colours << " colours";
    }
}

// Curses keeps pair 0 for the default colours, so numbering starts at 1. isNew is true just the
// first time a combination is seen, when the pair still has to be defined.
TEST(ColourPairs, AllocatedOnDemandFromOneAndReused) {
    ColourPairs pairs(256);
    auto first = pairs.pairFor(15, 12);
    EXPECT_EQ(first.pair, 1);
    EXPECT_TRUE(first.isNew);
    auto second = pairs.pairFor(0, 7);
    EXPECT_EQ(second.pair, 2);
    EXPECT_TRUE(second.isNew);
    auto again = pairs.pairFor(15, 12);
    EXPECT_EQ(again.pair, 1);
    EXPECT_FALSE(again.isNew);
}

TEST(ColourPairs, AllSixteenBySixteenFitWhenThePairsDo) {
    // 16 x 16 combinations plus the reserved pair 0 make 257.
    ColourPairs pairs(257);
    std::set<int> seen;
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 16; ++bg) seen.insert(pairs.pairFor(fg, bg).pair);
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 256);
}

TEST(ColourPairs, FullTableSharesPairOneWithoutRedefining) {
    ColourPairs pairs(3);  // pairs 1 and 2 usable
    EXPECT_EQ(pairs.pairFor(1, 0).pair, 1);
    EXPECT_EQ(pairs.pairFor(2, 0).pair, 2);
    // With both pairs taken, the third combination borrows pair 1. Were isNew true here, a caller
    // defining the pair anew would recolour the cells already drawn with it.
    auto overflow = pairs.pairFor(3, 0);
    EXPECT_EQ(overflow.pair, 1);
    EXPECT_FALSE(overflow.isNew);
    EXPECT_EQ(ColourPairs(0).pairFor(1, 0).pair, 0) << "no pairs at all: default colours";
}

TEST(ShownScreen, FirstUpdatePaintsAllThenOnlyChanges) {
    Screen screen;
    ShownScreen shown;
    EXPECT_EQ(shown.update(screen).size(), std::size_t{Screen::kRows * Screen::kCols});
    EXPECT_TRUE(shown.update(screen).empty()) << "nothing changed";

    platform::printAt(screen, 3, 10, "AB");
    screen.setColours(4, 1);
    // Rows and columns count from 1, so this is the last cell. Writing it must not scroll, or more
    // than three cells would differ. The new colours apply to Z alone, as A and B were printed
    // before them.
    platform::printAt(screen, 25, 80, "Z");
    auto changes = shown.update(screen);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].row, 3);
    EXPECT_EQ(changes[0].col, 10);
    EXPECT_EQ(changes[0].cell.code, 'A');
    EXPECT_EQ(changes[1].col, 11);
    EXPECT_EQ(changes[2].row, 25);
    EXPECT_EQ(changes[2].col, 80);
    EXPECT_EQ(changes[2].cell, (platform::Cell{'Z', 4, 1}));
}

TEST(ShownScreen, ColourOnlyChangeAndRewriteOfSameCell) {
    Screen screen;
    ShownScreen shown;
    platform::printAt(screen, 1, 1, "X");
    // The result is dropped: this call only sets what the next update compares with.
    shown.update(screen);

    platform::printAt(screen, 1, 1, "X");  // same code, same colours
    EXPECT_TRUE(shown.update(screen).empty());

    screen.setColours(15, 9);
    platform::printAt(screen, 1, 1, "X");  // same code, new colours
    EXPECT_EQ(shown.update(screen).size(), 1u);

    shown.invalidate();
    EXPECT_EQ(shown.update(screen).size(), std::size_t{Screen::kRows * Screen::kCols})
        << "after a clear of the terminal everything is sent again";
}

// A screen of the terminal's size (the panel's) wraps, scrolls and clamps
// at its own edges, and the shown cells follow a change of its size.
TEST(ShownScreen, ASizedScreenIsPaintedWholeAndAgainAfterAResize) {
    Screen screen(40, 120);
    ShownScreen shown;
    EXPECT_EQ(shown.update(screen).size(), std::size_t{40 * 120});

    screen.locate(39, 118);
    screen.print("abc");
    EXPECT_EQ(screen.rowText(39, 118, 120), "abc") << "fits up to column 120";
    screen.locate(40, 119);
    // Starting at column 119, three characters would end at 121, so the whole text moves down
    // instead of being split.
    screen.print("def");
    EXPECT_EQ(screen.scrollCount(), 1) << "moved to the next row below row 40: scrolled";
    EXPECT_EQ(screen.rowText(38, 118, 120), "abc");
    EXPECT_EQ(screen.rowText(40, 1, 3), "def");
    screen.locate(99, 200);
    EXPECT_EQ(screen.row(), 40);
    EXPECT_EQ(screen.col(), 120);
    EXPECT_EQ(screen.rowText(39).size(), 120u);
    // Compared with the blank first paint, abc on row 38 and def on row 40 differ, so the last
    // change is the f at column 3.
    auto changes = shown.update(screen);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().row, 40);
    EXPECT_EQ(changes.back().col, 3);

    screen.resize(25, 80);
    EXPECT_EQ(screen.rowText(1).size(), 80u);
    EXPECT_EQ(shown.update(screen).size(), std::size_t{Screen::kRows * Screen::kCols})
        << "a new size is painted whole";
    EXPECT_TRUE(shown.update(screen).empty());
}

TEST(TooSmallNotice, OnlyBelowEightyByTwentyFiveAndFitsTheWidth) {
    EXPECT_TRUE(platform::tooSmallNotice(80, 25).empty());
    EXPECT_TRUE(platform::tooSmallNotice(200, 60).empty());
    EXPECT_FALSE(platform::tooSmallNotice(80, 24).empty());
    EXPECT_FALSE(platform::tooSmallNotice(79, 25).empty());

    auto lines = platform::tooSmallNotice(70, 20);
    // Joining the lines with single spaces undoes the wrapping, so the wording is checked wherever
    // the breaks fall.
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_LE(line.size(), 70u);
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, "indexcon needs a terminal of at least 80 x 25; this one is 70 x 20. Please enlarge it.");
    // rfind with position 0 matches only at the start of the line.
    EXPECT_EQ(platform::tooSmallNotice(79, 25, "indexcon-panel").front().rfind("indexcon-panel needs", 0), 0u)
        << "the notice names the program it is given";

    // Widths 1 and 5 are shorter than the word indexcon, so wrapping at spaces alone would break
    // the limit.
    for (int width : {1, 5, 12}) {
        for (const auto& line : platform::tooSmallNotice(width, 3)) EXPECT_LE(line.size(), std::size_t(width));
    }
}

TEST(WindowTitle, TerminalsThatTakeItAndSafeText) {
    for (const char* term : {"xterm", "xterm-256color", "tmux-256color", "screen.xterm", "rxvt-unicode"})
        EXPECT_TRUE(platform::takesTitle(term)) << term;
    for (const char* term : {"linux", "vt100", "dumb", ""}) EXPECT_FALSE(platform::takesTitle(term)) << term;

    EXPECT_EQ(platform::titleSequence("indexcon - simulated card"), "\033]0;indexcon - simulated card\007");
    // Only the control bytes go; the printable rest of the inner sequence stays as harmless title
    // text.
    EXPECT_EQ(platform::titleSequence("a\007b\033]0;evil\nc"), "\033]0;ab]0;evilc\007")
        << "control bytes cannot end the title early or start a new sequence";
    // The text is cut to 200 bytes; the other 5 are ESC, ], 0, ; and the closing BEL.
    EXPECT_EQ(platform::titleSequence(std::string(500, 'x')).size(), 200u + 5u);
}

}  // namespace
