// The interpreter around the command steps: passes, stop keys, the ends of a
// run and of a single step, and what each leaves on the screen.
#include "execution/host_run_fixture.h"

namespace host_run_test {
namespace {

using console::Flow;

TEST_F(HostRun, ProgramWithoutQuitEndsAtItsFirstEmptyLineAndRedrawsTheListing) {
    parts.program({{"ACCL", "3"}, {"DECL", "4"}});
    parts.f.setLine(4, "ACCL", "99");  // after the gap: not part of the program
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_EQ(parts.state().CurrentLine, 3);
    EXPECT_EQ(parts.received(1), bytes({'A', 3, 'D', 4}));
    EXPECT_EQ(parts.f.row(16, 1, 9), "LINE:  3 ");
    EXPECT_EQ(parts.f.row(17, 1, 19), "RUNNING            ");
    EXPECT_EQ(parts.state().ModeTitle, "RUNNING            ");
}

TEST_F(HostRun, EmptyProgramEndsInTheFirstPass) {
    parts.state().CurrentLine = 6;
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_EQ(parts.state().CurrentLine, 1);
    EXPECT_EQ(parts.state().RunStartLine, 6);
    EXPECT_EQ(parts.f.row(16, 1, 9), "LINE:  1 ");
}

TEST_F(HostRun, QuitGoesBackToTheStartLineAndLeavesTheScreenAlone) {
    parts.program({{"ACCL", "2"}, {"WAIT", "0.01"}, {"QUIT"}, {"ACCL", "9"}});
    parts.state().CurrentLine = 3;
    std::uint64_t changesDuringRun = 0;
    parts.watch([&] { changesDuringRun = parts.f.screen.changes(); });
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_EQ(parts.state().CurrentLine, 3);
    EXPECT_EQ(parts.received(1), bytes({'A', 2}));
    ASSERT_NE(changesDuringRun, 0u);
    EXPECT_EQ(parts.f.screen.changes(), changesDuringRun) << "nothing drawn after the wait";
}

TEST_F(HostRun, CommandOfCodeEscapeReturnsToTheCaller) {
    parts.program({{"ACCL", "2"}, {"\x1b"}, {"ACCL", "9"}});
    EXPECT_EQ(parts.run(), Flow::Return);
    EXPECT_EQ(parts.state().CurrentLine, 2);
    EXPECT_EQ(parts.received(1), bytes({'A', 2}));
}

TEST_F(HostRun, EachStopKeyEndsAGotoLoopAtOnce) {
    for (platform::Key stop : {kEsc, kF8, kDot}) {
        HostRunParts p;
        p.program({{"GOTO", "1"}});
        p.state().CurrentLine = 4;
        p.pressAt(0.5, stop);
        EXPECT_EQ(p.run(), Flow::MainMode);
        EXPECT_EQ(p.state().CurrentLine, 1);
        EXPECT_LT(p.f.clock.elapsed(), 0.51) << "stop key code " << int(stop.code);
        EXPECT_EQ(p.f.row(16, 1, 9), "LINE:  1 ") << "main screen redrawn";
        EXPECT_EQ(p.f.row(1, 13, 49), console::kBanner);
    }
}

TEST_F(HostRun, OnePassPerformsLinesInTestOrderAndReadsOneKey) {
    // ACCL, DECL and DIR+ come in test order: one pass performs all three,
    // then line 4's ACCL waits for the next pass, which reads the Esc. The
    // "x" read by the first pass is taken and ignored.
    parts.program({{"ACCL", "1"}, {"DECL", "2"}, {"DIR+"}, {"ACCL", "4"}});
    parts.f.keys.type("x");
    parts.f.keys.push(kEsc);
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_EQ(parts.received(1), bytes({'A', 1, 'D', 2, '+'}));
    EXPECT_EQ(parts.state().CurrentLine, 1);
}

TEST_F(HostRun, GotoEndsThePassSoTheKeyboardIsReadBeforeTheTarget) {
    // SETZ comes after GOTO in test order; it still waits for the next pass,
    // whose key read finds the Esc.
    parts.program({{"GOTO", "2"}, {"SETZ"}});
    parts.f.keys.type("x");
    parts.f.keys.push(kEsc);
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_TRUE(parts.received(1).empty());
    EXPECT_EQ(parts.state().CurrentLine, 1);
}

// Index, dwell, again: a loop whose last line before the GOTO comes after
// GOTO in the test order ends a pass, so the next pass is the GOTO alone.
// The pass after it must follow at once, whatever that last line is.
TEST(HostRunCycle, EachLoopStartsItsNextPassAtOnceAfterTheGoto) {
    const std::vector<ProgramText> lastLines = {
        {"WAIT", "1"}, {"SETZ"}, {"AXIS", "A"}, {"UNTL", "XXXXXX", "1"}, {"UNIT"}, {"OUT", "1XXXXX"}};
    for (const ProgramText& last : lastLines) {
        SCOPED_TRACE(last.command);
        HostRunParts p;
        p.program({{"NUM", "400"}, {"GO"}, {"FNSH"}, last, {"GOTO", "1"}});
        p.pressAt(10.0, kEsc);
        EXPECT_EQ(p.run(), Flow::MainMode);
        // A 400-step move at the start-up speeds takes well under a second,
        // so ten seconds hold at least four cycles even with a WAIT 1.
        EXPECT_GE(p.count(1, 'G'), 4);
        EXPECT_LT(p.f.clock.elapsed(), 10.1) << "the stop key acts at the next pass";
    }
}

TEST_F(HostRun, UnknownCommandHoldsTheRunIdlingUntilAStopKey) {
    parts.program({{"ACCL", "3"}, {"FOO"}, {"ACCL", "9"}});
    parts.pressAt(2.0, kF8);
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_EQ(parts.received(1), bytes({'A', 3}));
    EXPECT_GE(parts.f.clock.elapsed(), 2.0) << "time passes only by idling";
    EXPECT_EQ(parts.state().CurrentLine, 1);
}

TEST_F(HostRun, BreakKeyEndsAWaitAtOnceAndStopsTheRun) {
    parts.program({{"WAIT", "1E30"}, {"ACCL", "9"}});
    parts.pressAt(1.0, platform::Key::ch('x'));
    parts.pressAt(2.0, platform::Key::ch(execution::kBreakKey));
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_LT(parts.f.clock.elapsed(), 2.1);
    EXPECT_TRUE(parts.received(1).empty()) << "the stop came before line 2";
    EXPECT_EQ(parts.state().CurrentLine, 1);
}

TEST_F(HostRun, StopKeyTypedDuringAWaitActsOnlyAfterTheWait) {
    parts.program({{"WAIT", "10"}, {"ACCL", "9"}});
    parts.pressAt(1.0, kEsc);
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_GE(parts.f.clock.elapsed(), 10.0);
    EXPECT_LT(parts.f.clock.elapsed(), 10.1);
    EXPECT_TRUE(parts.received(1).empty()) << "the stop came before line 2";
    EXPECT_EQ(parts.state().CurrentLine, 1);
}

TEST_F(HostRun, JumpOutsideTheStoreEndsTheRunAsTheEndOfTheProgram) {
    const std::vector<std::vector<ProgramText>> programs = {
        {{"ACCL", "1"}, {"GOTO", "5000"}},
        {{"ACCL", "1"}, {"LOOP", "5000", "2"}},
        {{"ACCL", "1"}, {"INPT", "XXXXXX", "5000"}},
        {{"ACCL", "1"}, {"UNTL", "1XXXXX", "-3"}},
        {{"ACCL", "1"}, {"GOTO", "0"}},
    };
    for (const auto& program : programs) {
        HostRunParts p;
        p.program(program);
        EXPECT_EQ(p.run(), Flow::MainMode) << program[1].command;
        EXPECT_EQ(p.state().CurrentLine, 2) << program[1].command;
        EXPECT_EQ(p.received(1), bytes({'A', 1})) << program[1].command;
        EXPECT_EQ(p.f.row(16, 1, 9), "LINE:  2 ");
    }
}

TEST_F(HostRun, LastSlotOfTheStoreEndsTheRunThere) {
    parts.f.setLine(1, "GOTO", "1000");
    parts.f.setLine(1000, "ACCL", "7");
    EXPECT_EQ(parts.run(), Flow::MainMode);
    EXPECT_EQ(parts.state().CurrentLine, 1000);
    EXPECT_EQ(parts.received(1), bytes({'A', 7}));
}

// ---- single step ---------------------------------------------------------

TEST_F(HostRun, StepPerformsExactlyOneLineAndMovesTheListingRow) {
    parts.program({{"ACCL", "1"}, {"DECL", "2"}});
    parts.state().ListingRow = 4;
    platform::Key key = kF2;
    EXPECT_EQ(parts.step(key), Flow::Return);
    EXPECT_EQ(parts.received(1), bytes({'A', 1}));
    EXPECT_EQ(parts.state().CurrentLine, 2);
    EXPECT_EQ(parts.state().ListingRow, 5);
    EXPECT_FALSE(key.present()) << "no key was waiting";
    EXPECT_EQ(parts.f.row(16, 1, 9), "LINE:  2 ");
}

TEST_F(HostRun, StepKeepsTheListingRowAtTenAndOnAGoto) {
    struct Case {
        const char* command;
        const char* param1;
        int rowBefore;
        int rowAfter;
        int lineAfter;
    };
    for (const Case& t : {Case{"ACCL", "5", 10, 10, 4}, Case{"GOTO", "1", 4, 4, 1},
                          Case{"GOTO", "7", 10, 10, 7}}) {
        HostRunParts p;
        p.f.setLine(3, t.command, t.param1);
        p.state().CurrentLine = 3;
        p.state().ListingRow = t.rowBefore;
        platform::Key key = kF2;
        EXPECT_EQ(p.step(key), Flow::Return);
        EXPECT_EQ(p.state().ListingRow, t.rowAfter) << t.command << " " << t.param1;
        EXPECT_EQ(p.state().CurrentLine, t.lineAfter) << t.command << " " << t.param1;
    }
}

TEST_F(HostRun, QuitInAStepBeforeAnyRunGivesLineZero) {
    parts.f.setLine(3, "QUIT");
    parts.state().CurrentLine = 3;
    platform::Key key = kF2;
    EXPECT_EQ(parts.step(key), Flow::MainMode);
    EXPECT_EQ(parts.state().CurrentLine, 0);
}

TEST_F(HostRun, QuitInAStepGoesBackToWhereTheLastRunStarted) {
    parts.program({{"ACCL", "1"}, {"QUIT"}});
    parts.state().CurrentLine = 2;
    ASSERT_EQ(parts.run(), Flow::MainMode);  // starts at 2, quits back to 2
    parts.state().CurrentLine = 2;
    parts.state().RunStartLine = 5;
    platform::Key key = kF2;
    EXPECT_EQ(parts.step(key), Flow::MainMode);
    EXPECT_EQ(parts.state().CurrentLine, 5);
}

TEST_F(HostRun, KeyReadAtTheEndOfAStepIsHandedToTheOptionMenu) {
    struct Case {
        platform::Key key;
        Flow flow;
    };
    for (const Case& t : {Case{kF5, Flow::Return}, Case{kDot, Flow::Return},
                          Case{kEsc, Flow::MainMode}, Case{kF8, Flow::MainMode}}) {
        HostRunParts p;
        p.program({{"WAIT", "1"}});
        p.pressAt(0.5, t.key);  // typed while the step waits
        platform::Key key = kF2;
        EXPECT_EQ(p.step(key), t.flow) << int(t.key.code);
        EXPECT_EQ(key, t.key);
        EXPECT_EQ(p.state().CurrentLine, 2);
        EXPECT_GE(p.f.clock.elapsed(), 1.0);
    }
}

TEST_F(HostRun, StepOnTheEndOfTheProgramOrAnEscapeCommandPerformsNothing) {
    // The empty line: the main screen is drawn and main mode takes over.
    parts.state().CurrentLine = 1;
    parts.state().ModeTitle = "OPTION MENU     ";
    platform::Key key = kF2;
    EXPECT_EQ(parts.step(key), Flow::MainMode);
    EXPECT_EQ(parts.f.row(1, 13, 49), console::kBanner);

    // Code 27: straight back, no key read, nothing drawn.
    HostRunParts p;
    p.f.setLine(1, "\x1b");
    p.f.keys.push(kF5);
    const std::uint64_t before = p.f.screen.changes();
    key = kF2;
    EXPECT_EQ(p.step(key), Flow::Return);
    EXPECT_EQ(key, kF2);
    EXPECT_EQ(p.f.keys.pending(), 1u);
    EXPECT_EQ(p.f.screen.changes(), before);
}

TEST_F(HostRun, StepOnAnUnknownCommandStaysOnIt) {
    parts.f.setLine(1, "FOO", "1");
    parts.state().ListingRow = 3;
    parts.f.keys.push(kF5);
    platform::Key key = kF2;
    EXPECT_EQ(parts.step(key), Flow::Return);
    EXPECT_EQ(key, kF5);
    EXPECT_EQ(parts.state().CurrentLine, 1);
    EXPECT_EQ(parts.state().ListingRow, 3);
    EXPECT_TRUE(parts.f.ports.accesses().empty());
}

TEST_F(HostRun, StepOffTheLastSlotEndsLikeTheEndOfTheProgram) {
    parts.f.setLine(1000, "ACCL", "7");
    parts.state().CurrentLine = 1000;
    platform::Key key = kF2;
    EXPECT_EQ(parts.step(key), Flow::MainMode);
    EXPECT_EQ(parts.state().CurrentLine, 1000);
    EXPECT_EQ(parts.received(1), bytes({'A', 7}));
    EXPECT_EQ(parts.f.row(1, 13, 49), console::kBanner);
}

}  // namespace
}  // namespace host_run_test
