/*
 * Drives the terminal's output and input commands from typed keys and checks the port traffic, the
 * output states and the screen. Each test queues its keys first and then runs until the console
 * asks for a key the script lacks, so the screen is read as it stood at that wait.
 */
#include <gtest/gtest.h>

#include "terminal/io_commands.h"
#include "terminal_test_parts.h"

namespace {

using namespace terminal_test;
using Bytes = std::vector<std::uint8_t>;

TEST(SetOutputs, PatternsChangeOnlyTheirPositions) {
    TerminalFixture f;
    f.keys.type("o");
    f.keys.answer("10X1X0");
    f.keys.type("O");
    f.keys.answer("XXXXX1");
    f.keys.type("o");
    f.keys.answer("X1XXXX");
    f.keys.type("o");
    f.keys.answer("XXXXXX");  // writes the unchanged pattern again
    f.runUntilScriptEnds();
    // Output 1 is the highest bit, 32, and output 6 the lowest, 1. From all off, 10X1X0 gives 32 +
    // 4 = 36, XXXXX1 adds 1 for 37, and X1XXXX adds 16 for 53.
    EXPECT_EQ(f.ports.writesTo(kOutputPort), (Bytes{36, 37, 53, 53}));
    EXPECT_EQ(f.card.outputRegister(), 53);
    EXPECT_EQ(f.console.state.OutputStates, (std::array<float, 6>{1, 1, 0, 1, 0, 1}));
}

TEST(SetOutputs, RefusedPatternsWriteNothingAndAreAskedAgain) {
    TerminalFixture f;
    f.activate(false, false);  // the outputs do not depend on the axes
    f.keys.type("o");
    // The command key is typed once, so each refusal must lead back to the question. The last
    // entry has six characters inside its quotes, but one is a comma.
    for (const char* refused : {"10X1X", "10X1X00", "10x1X0", "10 1X0", "102XX0", "\"1,0X1X\""}) {
        f.keys.answer(refused);
    }
    f.keys.answer("\"1X0X11\"");
    f.runUntilScriptEnds();
    EXPECT_EQ(f.ports.writesTo(kOutputPort), (Bytes{32 + 2 + 1}));
    EXPECT_EQ(f.console.state.OutputStates, (std::array<float, 6>{1, 0, 0, 0, 1, 1}));
}

TEST(SetOutputs, AnEmptyEntryCancels) {
    TerminalFixture f;
    // Output 3 starts on, so a cancel that cleared the states would show.
    f.console.state.OutputStates = {0, 0, 1, 0, 0, 0};
    f.keys.type("o");
    f.keys.answer("");
    f.runUntilScriptEnds();
    EXPECT_TRUE(f.ports.accesses().empty());
    EXPECT_EQ(f.console.state.OutputStates, (std::array<float, 6>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(f.row(13, 1, 22), "ENTER COMMAND CHOICE: ") << "back in the command loop";
}

TEST(SetOutputs, TheQuestion) {
    TerminalFixture f;
    f.keys.type("o");
    f.runUntilScriptEnds();
    EXPECT_EQ(f.row(18, 1, 37), V + " ENTER 6 CHARACTERS (XX1X01)" + rep(' ', 7) + V);
    EXPECT_EQ(f.row(19, 1, 37), V + " 0-OFF, 1-ON, X-NO CHANGE" + rep(' ', 10) + V);
    EXPECT_EQ(f.row(20, 1, 37), V + " OUTPUT ? " + rep(' ', 25) + V);
    EXPECT_TRUE(f.coloursAre(20, 3, 8, "1/7"));
    EXPECT_TRUE(f.coloursAre(20, 10, 11, "1/7"));
    EXPECT_EQ(f.screen.col(), 12) << "the entry follows \"? \" at column 10";
}

TEST(GetInputs, ShowsTheCardsInputsAndWaitsForAKey) {
    TerminalFixture f;
    // With both axes inactive, this also shows that reading the inputs does not depend on them.
    f.activate(false, false);
    f.card.setInput(5, true);
    f.card.setInput(1, true);
    f.keys.type("i");
    f.runUntilScriptEnds();  // the console now waits for the key
    EXPECT_EQ(f.row(18, 1, 37), V + " THE INPUTS READ: (0-OFF, 1-ON)    " + V);
    EXPECT_EQ(f.row(19, 1, 37), V + " I6:0 I5:1 I4:0 I3:0 I2:0 I1:1     " + V);
    EXPECT_EQ(f.row(20, 1, 37), V + " PRESS ANY KEY TO CONTINUE" + rep(' ', 9) + V);
    EXPECT_TRUE(f.coloursAre(19, 3, 32, "1/7"));
    EXPECT_EQ(f.ports.readsFrom(0x306).size(), 6u) << "each input read once";

    // Any key ends the notice; the loop then redraws the screen.
    f.keys.type("k");
    f.keys.type("z");
    f.runUntilScriptEnds();
    EXPECT_EQ(f.row(19, 1, 37), rep(' ', 37));
}

TEST(GetInputs, AllOff) {
    TerminalFixture f;
    f.keys.type("I");
    f.runUntilScriptEnds();
    EXPECT_EQ(f.row(19, 3, 32), "I6:0 I5:0 I4:0 I3:0 I2:0 I1:0 ");
}

}  // namespace
