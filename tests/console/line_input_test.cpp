/*
 * Checks how a typed line becomes a text or a number, first through the parsing rules alone and
 * then through the whole prompt on a simulated screen. The rule tests pass strings straight to
 * entryItem and entryNumber. The prompt tests queue keys first, because inputText and inputNumber
 * run until an entry is accepted, and then compare the returned value with the echo left on the
 * screen. An entry that breaks the rules costs a "Redo from start" row and a second prompt, so
 * those tests queue a second answer.
 */
#include <gtest/gtest.h>

#include "console/line_input.h"
#include "support/console_fixture.h"

namespace {

using Parts = testing_support::ConsoleFixture;

// The item is compared only when the entry is accepted; refused rows carry an empty one as filler.
struct ItemCase {
    const char* raw;
    bool accepted;
    const char* item;
};

// Blanks outside quotes are trimmed at both ends, those inside are kept. A missing closing quote
// is forgiven, but text after a closing quote, or a comma outside quotes, refuses the entire
// entry.
TEST(LineInput, ItemRules) {
    const ItemCase cases[] = {
        {"  \tABC", true, "ABC"},
        {"ABC   ", true, "ABC"},
        {"A B C", true, "A B C"},
        {"\"A, B \"", true, "A, B "},
        {"\"A, B\"  ", true, "A, B"},
        {"\"open", true, "open"},
        {"\"A\"B", false, ""},
        {"A,B", false, ""},
        {"A,", false, ""},
        {"", true, ""},
        {"   ", true, ""},
    };
    for (const ItemCase& c : cases) {
        auto item = console::entryItem(c.raw);
        ASSERT_EQ(item.has_value(), c.accepted) << c.raw;
        if (c.accepted) {
            EXPECT_EQ(*item, c.item) << c.raw;
        }
    }
}

// Nothing typed counts as 0, and D works as an exponent letter like E, so "2d2" is 200. "1E99" is
// refused because it exceeds the range of a float.
TEST(LineInput, NumberRules) {
    struct Case {
        const char* item;
        bool accepted;
        float value;
    } cases[] = {
        {"", true, 0}, {"12", true, 12}, {"-3.5", true, -3.5f}, {"+7", true, 7},
        {".5", true, 0.5f}, {"1E3", true, 1000}, {"2d2", true, 200}, {"3A0", false, 0},
        {"12 34", false, 0}, {"-", false, 0}, {"1E", false, 0}, {"1E99", false, 0},
    };
    for (const Case& c : cases) {
        auto value = console::entryNumber(c.item, false);
        ASSERT_EQ(value.has_value(), c.accepted) << c.item;
        if (c.accepted) {
            EXPECT_FLOAT_EQ(*value, c.value) << c.item;
        }
    }
    EXPECT_FALSE(console::entryNumber("12", true).has_value()) << "a quoted entry is no number";
}

TEST(LineInput, PromptEchoAndLineEnd) {
    Parts p;
    p.screen.locate(20, 3);
    p.keys.answer("  hello");
    EXPECT_EQ(console::inputText(p.console, "AXIS"), "hello");
    // "AXIS? " fills columns 3 to 8, the two typed blanks 9 and 10, and "hel" 11 to 13. The echo
    // keeps the leading blanks that the returned text drops.
    EXPECT_EQ(p.row(20, 3, 13), "AXIS?   hel");
    EXPECT_EQ(p.screen.row(), 21);
    EXPECT_EQ(p.screen.col(), 1);
}

TEST(LineInput, RedoFromStartThenAskAgain) {
    Parts p;
    p.screen.locate(5, 1);
    p.keys.answer("3A0");
    p.keys.answer("300");
    EXPECT_FLOAT_EQ(console::inputNumber(p.console, "HEX"), 300);
    // The refused entry stays on row 5, the message takes row 6 and the repeated prompt row 7.
    EXPECT_EQ(p.row(5, 1, 9), "HEX? 3A0 ");
    EXPECT_EQ(p.row(6, 1, 16), "Redo from start ");
    EXPECT_EQ(p.row(7, 1, 9), "HEX? 300 ");
}

TEST(LineInput, CommaRefusedForText) {
    Parts p;
    p.keys.answer("A,B");
    p.keys.answer("\"A,B\"");
    EXPECT_EQ(console::inputText(p.console, ""), "A,B");
    EXPECT_EQ(p.row(2, 1, 15), "Redo from start");
}

TEST(LineInput, EmptyNumberIsZero) {
    Parts p;
    p.keys.answer("");
    EXPECT_FLOAT_EQ(console::inputNumber(p.console, "X"), 0);
}

TEST(LineInput, BackspaceAndEscEdit) {
    Parts p;
    p.screen.locate(1, 1);
    // Backspace takes off the "c", F1 adds nothing, and the last answer brings "e" and the line
    // end: "abde".
    p.keys.type("abc");
    p.keys.push(platform::Key::ch(platform::kBackspace));
    p.keys.type("d");
    p.keys.push(platform::Key::ext(platform::scan::F1));  // ignored
    p.keys.answer("e");
    EXPECT_EQ(console::inputText(p.console, ""), "abde");
    EXPECT_EQ(p.row(1, 1, 7), "? abde ");

    // Esc drops everything typed so far, so only "right" is returned.
    p.keys.type("wrong");
    p.keys.push(platform::Key::ch(platform::kEsc));
    p.keys.answer("right");
    EXPECT_EQ(console::inputText(p.console, ""), "right");
}

TEST(LineInput, TypingPastTheScreenEdgeStaysInside) {
    Parts p;
    p.screen.locate(25, 70);
    // 400 characters are more than an entry may hold: the surplus is dropped with a bell, and the
    // cursor must still be on the bottom row afterwards.
    std::string longEntry(400, 'x');
    p.keys.answer(longEntry);
    std::string got = console::inputText(p.console, "");
    EXPECT_EQ(got.size(), console::kMaxEntryLength);
    EXPECT_GT(p.screen.bellCount(), 0);
    EXPECT_EQ(p.screen.row(), 25);
}

}  // namespace
