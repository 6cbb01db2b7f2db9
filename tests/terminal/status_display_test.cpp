/*
 * Checks the terminal's status screen cell by cell, and the number fields it is made of. The
 * screen tests type keys or set a record, run until the console waits for a key, and then compare
 * rows and colours at fixed columns, so a shift of one cell fails. The field tests call the
 * formatting functions directly and need no console.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "terminal/status_display.h"
#include "terminal_test_parts.h"

namespace {

using namespace terminal_test;
using platform::Key;

// A value row as drawn: label and value for each axis, framed, with the
// two shadow cells after it.
std::string valueRow(const std::string& label, const std::string& a, const std::string& b) {
    // A label has nine characters and a value normally eight; with one blank they fill the 18
    // cells of an axis's half. Two halves, three bars and two shadow cells make 41 columns, and a
    // longer value makes the row longer.
    return V + label + a + " " + V + label + b + " " + V + "  ";
}

TEST(TerminalScreen, RightAfterStartUp) {
    TerminalFixture f;
    f.runUntilScriptEnds();

    EXPECT_EQ(f.row(1, 30, 42), "TERMINAL MODE");
    EXPECT_TRUE(f.coloursAre(1, 30, 42, "15/9"));
    EXPECT_EQ(f.colours(1, 29), "7/1") << "the rest of the screen is cleared in 7 on 1";
    EXPECT_EQ(f.colours(25, 80), "7/1");

    EXPECT_EQ(f.row(2, 1, 41), TL + hline(18) + TD + hline(18) + TR + "  ");
    EXPECT_EQ(f.row(3, 1, 41), V + " AXIS A           " + V + " AXIS B           " + V + "  ");
    EXPECT_EQ(f.row(4, 1, 41), valueRow(" BASE:   ", "    1000", "    1000"));
    EXPECT_EQ(f.row(5, 1, 41), valueRow(" MAX:    ", "    5000", "    5000"));
    EXPECT_EQ(f.row(6, 1, 41), valueRow(" ACCL:   ", "      10", "      10"));
    EXPECT_EQ(f.row(7, 1, 41), valueRow(" DECEL:  ", "      10", "      10"));
    EXPECT_EQ(f.row(8, 1, 41), valueRow(" NUMBER: ", "+    400", "+    400"));
    EXPECT_EQ(f.row(9, 1, 41), valueRow(" POS:    ", "       0", "       0"));
    EXPECT_EQ(f.row(10, 1, 41), BL + hline(18) + TU + hline(18) + BR + "  ");

    // Axis A is active: its heading is red; axis B's is black.
    EXPECT_TRUE(f.coloursAre(3, 2, 19, "4/7"));
    EXPECT_TRUE(f.coloursAre(3, 21, 38, "0/7"));
    EXPECT_EQ(f.colours(3, 1), "0/7");
    EXPECT_EQ(f.colours(3, 20), "0/7");
    EXPECT_EQ(f.colours(3, 39), "0/7");
    for (int r = 4; r <= 10; ++r) EXPECT_TRUE(f.coloursAre(r, 1, 39, "0/7"));
    // The shadow: two columns on the right from row 3, one row below from column 2.
    EXPECT_EQ(f.colours(2, 40), "7/1");
    // The shadow is blank and black on black, so the row texts above cannot tell it from empty
    // screen; only the colours can.
    for (int r = 3; r <= 10; ++r) EXPECT_TRUE(f.coloursAre(r, 40, 41, "0/0"));
    EXPECT_EQ(f.colours(11, 1), "7/1");
    EXPECT_TRUE(f.coloursAre(11, 2, 41, "0/0"));
    EXPECT_EQ(f.colours(11, 42), "7/1");

    EXPECT_EQ(f.row(13, 1, 22), "ENTER COMMAND CHOICE: ");
    EXPECT_TRUE(f.coloursAre(13, 1, 22, "1/7"));
    EXPECT_EQ(f.colours(13, 23), "7/1");
    EXPECT_EQ(f.row(17, 1, 40), rep(' ', 40)) << "no prompt box while no command asks";
}

TEST(TerminalScreen, CommandLegend) {
    TerminalFixture f;
    f.runUntilScriptEnds();
    EXPECT_EQ(f.row(2, 45, 79), TL + hline(15) + TD + hline(15) + TR + "  ");
    const std::string rows[7] = {
        V + " A ACCELERATION" + V + " N INDEX NUMBER" + V + "  ",
        V + " B BASE SPEED  " + V + " O SET OUTPUTS " + V + "  ",
        V + " D DECELERATION" + V + " P SET POSITION" + V + "  ",
        V + " G GO (INDEX)  " + V + " Z ZERO POSITN " + V + "  ",
        V + " H HOME        " + V + " " + PM + " DIRECTION   " + V + "  ",
        V + " I GET INPUTS  " + V + rep(' ', 15) + V + "  ",
        V + " M MAX SPEED   " + V + rep(' ', 15) + V + "  ",
    };
    for (int i = 0; i < 7; ++i) {
        const int r = 3 + i;
        EXPECT_EQ(f.row(r, 45, 79), rows[i]) << "row " << r;
        EXPECT_TRUE(f.coloursAre(r, 45, 46, "0/7"));
        // The command's key has its own colour, at column 47 on the left and 63 on the right. The
        // loop checks the same colours on the last two rows, whose right half holds no command, so
        // the blank cells there are coloured too.
        EXPECT_EQ(f.colours(r, 47), "15/7");
        EXPECT_TRUE(f.coloursAre(r, 48, 60, "4/7"));
        EXPECT_TRUE(f.coloursAre(r, 61, 62, "0/7"));
        EXPECT_EQ(f.colours(r, 63), "15/7");
        EXPECT_TRUE(f.coloursAre(r, 64, 76, "4/7"));
        EXPECT_EQ(f.colours(r, 77), "0/7");
        EXPECT_TRUE(f.coloursAre(r, 78, 79, "0/0"));
    }
    EXPECT_EQ(f.row(10, 45, 79), BL + hline(15) + TU + hline(15) + BR + "  ");
    EXPECT_TRUE(f.coloursAre(10, 45, 77, "0/7"));
    EXPECT_TRUE(f.coloursAre(10, 78, 79, "0/0"));
    EXPECT_EQ(f.colours(2, 78), "7/1");
    EXPECT_EQ(f.colours(11, 46), "7/1");
    EXPECT_TRUE(f.coloursAre(11, 47, 79, "0/0"));
    EXPECT_EQ(f.colours(11, 80), "7/1");
}

TEST(TemplateFields, WholeNumbersAndTheOverflowForm) {
    struct Case {
        float value;
        const char* shown;
    };
    // The field is eight characters wide with a minus sign counted: -9999999 just fills it, while
    // -10000000 needs nine and is shown in full behind a percent sign.
    const Case cases[] = {
        {0, "       0"},
        {-400, "    -400"},
        {16777216, "16777216"},  // eight digits still fit
        {-9999999, "-9999999"},
        {100000000, "%100000000"},
        {-10000000, "%-10000000"},
        {0.5f, "       0"},  // halves to the even neighbour
        {1.5f, "       2"},
        {2.5f, "       2"},
        {-2.5f, "      -2"},
        {2.6f, "       3"},
        {-0.4f, "       0"},  // no "-0"
    };
    for (const Case& c : cases) {
        EXPECT_EQ(terminal::wholeField(c.value), c.shown) << "value " << c.value;
    }
    // Values beyond any whole count still give a short field, never a row
    // of forty digits; values that are no number show as such.
    const float huge = std::numeric_limits<float>::max();
    EXPECT_EQ(terminal::wholeField(huge).front(), '%');
    EXPECT_LT(terminal::wholeField(huge).size(), 20u);
    EXPECT_EQ(terminal::wholeField(-std::numeric_limits<float>::infinity()), "    -INF");
    EXPECT_EQ(terminal::wholeField(std::nanf("")), "     NAN");
}

TEST(TemplateFields, IndexNumberWithTheDirectionAsItsSign) {
    // The first argument is the direction, 1 for plus and 0 for minus. After the sign and a blank
    // the number has six cells, so 999999 fits and 1000000 takes the overflow form.
    EXPECT_EQ(terminal::signedField(1, 400), "+    400");
    EXPECT_EQ(terminal::signedField(0, 400), "-    400");
    EXPECT_EQ(terminal::signedField(1, 999999), "+ 999999");
    EXPECT_EQ(terminal::signedField(0, 1000000), "- %1000000");
}

TEST(TerminalScreen, DirectionMinusAndGoFromZeroShowMinus400) {
    TerminalFixture f;
    // The minus key sets the direction and "g" then moves by the index number: 0 - 400 = -400.
    // Axis B is not active and keeps its plus sign and position.
    f.keys.type("-g");
    f.runUntilScriptEnds();
    EXPECT_EQ(f.row(8, 1, 41), valueRow(" NUMBER: ", "-    400", "+    400"));
    EXPECT_EQ(f.row(9, 1, 41), valueRow(" POS:    ", "    -400", "       0"));
}

TEST(TerminalScreen, AnOverflowingPositionPushesTheRestOfItsRowRight) {
    TerminalFixture f;
    // "%100000000" is ten characters in a field of eight, so all that follows it on the row moves
    // by two: the closing bar from column 39 to 41, the shadow to 42 and 43.
    f.axisA().position = 100000000;
    f.runUntilScriptEnds();
    EXPECT_EQ(f.row(9, 1, 43), valueRow(" POS:    ", "%100000000", "       0"));
    EXPECT_EQ(f.colours(9, 41), "0/7") << "the bar moved two columns right";
    EXPECT_TRUE(f.coloursAre(9, 42, 43, "0/0"));
    EXPECT_EQ(f.row(8, 1, 41), valueRow(" NUMBER: ", "+    400", "+    400"))
        << "the other rows keep their places";
}

TEST(TerminalScreen, AMoveOfAMillionStepsOverflowsTheIndexNumber) {
    TerminalFixture f;
    f.keys.type("p");
    // Starting from position 0, the move is 1000000 steps, which becomes the index number. Its
    // seven digits overflow the six cells there but fit the eight of the position field on the
    // next row.
    f.keys.answer("1000000");
    f.runUntilScriptEnds();
    EXPECT_EQ(f.row(8, 1, 43), valueRow(" NUMBER: ", "+ %1000000", "+    400"));
    EXPECT_EQ(f.row(9, 1, 41), valueRow(" POS:    ", " 1000000", "       0"));
}

TEST(TerminalScreen, AccelerationOfAHalfShowsAsAWholeNumber) {
    TerminalFixture f;
    f.keys.type("a");
    f.keys.answer("0.5");
    f.runUntilScriptEnds();
    EXPECT_EQ(f.axisA().acceleration, 0.5f) << "the record keeps the fraction";
    // The field rounds a half to the even neighbour, so 0.5 is drawn as 0.
    EXPECT_EQ(f.row(6, 1, 41), valueRow(" ACCL:   ", "       0", "      10"));
}

TEST(TerminalScreen, AxisSelectColoursTheHeadings) {
    struct Case {
        std::vector<const char*> entries;  // refused ones first
        bool a;
        bool b;
    };
    // An entry that names neither axis, such as "Q" or "1", is still accepted and switches both
    // off. "ABA", three blanks and an empty entry are refused, and the question takes the next
    // entry.
    const Case cases[] = {
        {{"AB"}, true, true},   {{"ba"}, true, true},        {{"B"}, false, true},
        {{"a"}, true, false},   {{"Q"}, false, false},       {{"1"}, false, false},
        {{"ABA", "B"}, false, true}, {{"   ", "b"}, false, true}, {{"", "a"}, true, false},
    };
    for (const Case& c : cases) {
        TerminalFixture f;
        f.activate(false, true);  // the opposite of start-up, so every flag must be set
        f.keys.type("x");
        for (const char* entry : c.entries) f.keys.answer(entry);
        f.runUntilScriptEnds();
        const std::string what = std::string("last entry \"") + c.entries.back() + "\"";
        EXPECT_EQ(f.axisA().active, c.a ? 1 : 0) << what;
        EXPECT_EQ(f.axisB().active, c.b ? 1 : 0) << what;
        EXPECT_TRUE(f.coloursAre(3, 2, 19, c.a ? "4/7" : "0/7")) << what;
        EXPECT_TRUE(f.coloursAre(3, 21, 38, c.b ? "4/7" : "0/7")) << what;
        EXPECT_EQ(f.row(17, 1, 37), rep(' ', 37)) << what << ": the screen was redrawn";
    }
}

}  // namespace
