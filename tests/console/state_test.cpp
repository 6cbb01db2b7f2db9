/*
 * Checks the parts beneath the screens: how far a stored program extends, how text is read as a
 * number, how numbers are printed, and how screen memory wraps and scrolls. LineCount changes only
 * when countLines runs, so the store tests call it after their edits.
 */
#include <gtest/gtest.h>

#include "console/state.h"
#include "platform/screen.h"

namespace {

TEST(ProgramStore, ExtentStopsAtTheFirstEmptyCommand) {
    console::ConsoleState st;
    console::countLines(st);
    EXPECT_EQ(st.LineCount, 0);
    st.Store.edit(1).command = "GO";
    st.Store.edit(2).command = "GO";
    st.Store.edit(4).command = "GO";
    console::countLines(st);
    EXPECT_EQ(st.LineCount, 2);
}

TEST(ProgramStore, FullStoreCountsWithoutLeavingTheTable) {
    console::ConsoleState st;
    for (int k = 1; k <= console::kLastLine; ++k) st.Store.edit(k).command = "GO";
    console::countLines(st);
    EXPECT_EQ(st.LineCount, console::kLastLine);
    // Reading outside the table on either side yields an empty line, which is also what ends the
    // count on a full store.
    EXPECT_TRUE(st.Store.at(console::kLastLine + 1).command.empty());
    EXPECT_TRUE(st.Store.at(-5).command.empty());
}

// Reading stops at the first character that cannot continue the number, and text without one gives
// 0. An exponent letter without digits is ignored, so "1E" is 1, and an overflow is held at the
// largest float.
TEST(NumericValue, LeadingNumberOfTheText) {
    struct Case {
        const char* text;
        float value;
    } cases[] = {{"10", 10}, {"10 SLOW", 10}, {"12AB", 12}, {"ABC", 0}, {"", 0}, {"  -3.5x", -3.5f},
                 {"0.5", 0.5f}, {"1E3", 1000}, {"1E", 1}, {"+", 0}, {"8388609", 8388609.0f},
                 {"1E999", 3.4028234663852886e38f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(console::numericValue(c.text), c.value) << c.text;
}

TEST(NumericValue, WholeTextIsANumberOnlyWhenNothingFollowsIt) {
    for (const char* number : {"10", " 10 ", "-3.5", "1D3", "1E3", ".5"}) {
        EXPECT_TRUE(console::isNumberText(number)) << number;
    }
    // C's strtod would accept "0x10", "inf" and "nan", so this check has to be stricter than that.
    for (const char* other : {"", "ABC", "12AB", "1E", "0x10", "inf", "nan", "+", "1 2"}) {
        EXPECT_FALSE(console::isNumberText(other)) << other;
    }
}

// A blank stands in the sign's place for numbers that are not negative, another follows the
// digits, and the zero before a decimal point is dropped.
TEST(NumberFormat, DosStyle) {
    EXPECT_EQ(platform::formatNumber(7), " 7 ");
    EXPECT_EQ(platform::formatNumber(-3), "-3 ");
    EXPECT_EQ(platform::formatNumber(100), " 100 ");
    EXPECT_EQ(platform::formatNumber(2.5), " 2.5 ");
    EXPECT_EQ(platform::formatNumber(0.5), " .5 ");
    EXPECT_EQ(platform::formatNumber(0), " 0 ");
}

TEST(ScreenMemory, WrapsAtTheRowEndAndScrollsAtTheBottom) {
    platform::Screen s;
    // Only two columns are left, so the three characters move together to row 2.
    s.locate(1, 79);
    s.print("abc");
    EXPECT_EQ(s.rowText(1, 79, 80), "  ") << "a text that does not fit starts on the next row";
    EXPECT_EQ(s.rowText(2, 1, 3), "abc");
    s.locate(3, 75);
    for (char c : std::string("abcdefgh")) s.putChar(static_cast<std::uint8_t>(c));
    EXPECT_EQ(s.rowText(3, 75, 80), "abcdef") << "characters one by one wrap at the edge";
    EXPECT_EQ(s.rowText(4, 1, 2), "gh");
    // From column 2, 79 characters fit on row 5 and the other 21 go to row 6.
    s.locate(5, 2);
    s.print(std::string(100, 'x'));
    EXPECT_EQ(s.rowText(5, 1, 2), " x") << "a text longer than a row is not moved";
    EXPECT_EQ(s.rowText(6, 1, 21), std::string(21, 'x'));
    s.locate(25, 1);
    s.print("bottom");
    s.newLine();
    EXPECT_EQ(s.rowText(24, 1, 6), "bottom");
    EXPECT_EQ(s.row(), 25);
    s.locate(25, 80);
    s.putChar('z');
    EXPECT_EQ(s.rowText(25, 80, 80), "z") << "filling the last cell does not scroll";
    EXPECT_EQ(s.rowText(24, 1, 6), "bottom");
}

}  // namespace
