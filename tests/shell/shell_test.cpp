/*
 * Runs the shell from the search for the card to the end of its key loops, on a simulated card,
 * ports, keyboard, screen and clock. startUp probes for the card, loads the axes it found and
 * draws the main screen; runLoops then takes the queued keys in main mode and in the option menu.
 * F9 or F10 makes runLoops return. A script without them ends in ScriptEnded, and the test checks
 * the screen and ConsoleState as the loop left them.
 */
#include <gtest/gtest.h>

#include "card/detection.h"
#include "console/screens.h"
#include "shell/shell.h"
#include "support/console_fixture.h"

namespace {

using platform::Key;
using testing_support::ConsoleFixture;
using testing_support::ScriptEnded;
namespace scan = platform::scan;


// Both sides are checked because they hold different figures: the card has rates (232 and 255),
// while ConsoleState keeps the speeds 1000 and 5000. The index number is 400 in both.
TEST(StartUp, FindsBothAxesInitialisesThemAndDrawsTheMainScreen) {
    ConsoleFixture f;
    shell::startUp(f.console);
    const console::ConsoleState& st = f.console.state;
    EXPECT_EQ(st.BoardAddress, 0x300);
    EXPECT_EQ(st.DetectedAxes, card::kBothAxes);
    for (int axis : {1, 2}) {
        EXPECT_EQ(f.card.axisNow(axis).indexNumber(), 400) << "InitAxis loaded axis " << axis;
        EXPECT_EQ(f.card.axisNow(axis).baseRate(), 232);
        EXPECT_EQ(f.card.axisNow(axis).maxRate(), 255);
        EXPECT_EQ(f.card.axisNow(axis).divider(), 24);
    }
    // Both axes are initialised, but only A starts out active.
    EXPECT_EQ(st.axis(card::kAxisA).active, 1);
    EXPECT_EQ(st.axis(card::kAxisB).active, 0);
    for (const auto& a : st.Axes) {
        EXPECT_EQ(a.baseSpeed, 1000);
        EXPECT_EQ(a.maxSpeed, 5000);
        EXPECT_EQ(a.indexNumber, 400);
    }
    EXPECT_EQ(st.CurrentLine, 1);
    EXPECT_EQ(st.ListingRow, 1);
    EXPECT_EQ(f.row(1, 13, 49), console::kBanner);
    EXPECT_EQ(f.row(17, 1, 9), "MAIN MODE");
}

TEST(StartUp, InitialisesOnlyTheAxesTheProbeFound) {
    ConsoleFixture f(cardsim::CardOptions{.axisA = true, .axisB = false});
    shell::startUp(f.console);
    EXPECT_EQ(f.console.state.DetectedAxes, card::kAxisAOnly);
    EXPECT_EQ(f.card.axisNow(1).indexNumber(), 400);
    bool anythingToB = false;
    for (const auto& a : f.ports.writes()) anythingToB |= a.port == 0x305;
    EXPECT_TRUE(anythingToB) << "the probe still asks axis B";
    // Loading B would add writes to this port, so a count of exactly two shows that B was probed
    // and then left alone.
    EXPECT_EQ(f.ports.writesTo(0x305).size(), 2u) << "only the two probes' N reached B's port";
}

// The card sits at 0x310, so the first probe at 0x300 finds nothing and the dialogue starts.
TEST(DetectBoard, AsksForAnAddressUntilACardAnswers) {
    ConsoleFixture f(cardsim::CardOptions{.base = 0x310});
    f.keys.answer("3A0");  // not a number: asked again by the line input
    f.keys.answer("50");   // would be address 0: refused, asked again
    f.keys.answer("310");
    int found = shell::DetectBoard(f.console);
    EXPECT_EQ(found, card::kBothAxes);
    EXPECT_EQ(f.console.state.BoardAddress, 0x310);
    // The list of accesses covers the whole search, so a probe made for the refused "50" would
    // show up here as a port below 0x300.
    for (const auto& a : f.ports.accesses()) {
        ASSERT_GE(a.port, 0x300) << "no traffic to the PC's own ports";
    }
}

TEST(DetectBoard, DialogueTextsAndColours) {
    ConsoleFixture f(cardsim::CardOptions{.base = 0x310});
    // No answer is queued, so the prompt throws and leaves the complete dialogue on the screen.
    EXPECT_THROW(shell::DetectBoard(f.console), ScriptEnded);
    EXPECT_EQ(f.row(5, 1, 53), "THE SOFTWARE IS NOT DETECTING A TRX640 SERIES INDEXER");
    EXPECT_EQ(f.row(6, 1, 18), "AT ADDRESS HEX 300");
    EXPECT_EQ(f.colours(6, 1), "7/0");
    // Column 12 is where "HEX 300" begins, after the 11 characters of "AT ADDRESS ", so the
    // address stands out from the text around it.
    EXPECT_EQ(f.colours(6, 12), "2/0");
    EXPECT_EQ(f.row(7, 1, 43), "TO CONTINUE WITHOUT A BOARD PRESS THE 0 KEY");
    EXPECT_EQ(f.row(8, 1, 61), "IF THERE IS A BOARD INSTALLED AT THE PROPER ADDRESS AND IT IS");
    EXPECT_EQ(f.row(9, 1, 49), " NOT RESPONDING, CONTINUE AND IT WILL BE DETECTED");
    EXPECT_EQ(f.row(10, 1, 80), std::string(80, ' '));
    EXPECT_EQ(f.row(11, 1, 47), "Please Enter a new HEX Address (0 to CONTINUE):");
    EXPECT_EQ(f.colours(11, 1), "15/0");
    EXPECT_EQ(f.row(12, 1, 5), "HEX? ");
}

TEST(DetectBoard, ZeroContinuesWithoutACardAfterOneMoreProbe) {
    ConsoleFixture f(cardsim::CardOptions{.base = 0x310});
    f.keys.answer("0");
    shell::startUp(f.console);
    EXPECT_EQ(f.console.state.DetectedAxes, card::kNoAxis);
    // The 0 typed is not taken as an address: BoardAddress still holds 0x300, and startUp carries
    // on to the main screen with no axis detected.
    EXPECT_EQ(f.console.state.BoardAddress, 0x300);
    EXPECT_EQ(f.row(17, 1, 9), "MAIN MODE");
}

// Starts the console with a program of `lines` GO lines and runs the key
// loops until the script ends or F9.
void runKeys(ConsoleFixture& f, std::initializer_list<Key> keys, int lines = 0) {
    shell::startUp(f.console);
    for (int k = 1; k <= lines; ++k) f.setLine(k, "GO");
    for (Key k : keys) f.keys.push(k);
    shell::runLoops(f.console);
}

// The loop stays in the menu and waits for another key, so running out of script is the expected
// end here.
TEST(KeyLoops, F6OpensTheOptionMenu) {
    ConsoleFixture f;
    EXPECT_THROW(runKeys(f, {Key::ext(scan::F6)}), ScriptEnded);
    EXPECT_EQ(f.row(17, 1, 19), "OPTION MENU        ");
    EXPECT_EQ(f.console.state.ModeTitle, "OPTION MENU     ");
    EXPECT_EQ(f.row(20, 2, 16), " F1-TERMINAL   ");
}

TEST(KeyLoops, F6InTheOptionMenuGoesBackToMainMode) {
    ConsoleFixture f;
    EXPECT_THROW(runKeys(f, {Key::ext(scan::F6), Key::ext(scan::F6)}), ScriptEnded);
    // "MAIN MODE" is two letters shorter than "OPTION MENU", so the blanks after it are needed to
    // wipe the "NU" left in columns 10 and 11.
    EXPECT_EQ(f.row(17, 1, 18), "MAIN MODE         ");
    EXPECT_EQ(f.console.state.ModeTitle, "MAIN MODE         ");
    EXPECT_EQ(f.row(20, 2, 16), " F1 - INSERT   ");
}

TEST(KeyLoops, F9AndF10QuitFromBothLoops) {
    const std::vector<std::vector<Key>> scripts = {
        {Key::ext(scan::F9)},
        {Key::ext(scan::F10)},
        {Key::ext(scan::F6), Key::ext(scan::F9)},
        {Key::ext(scan::F6), Key::ext(scan::F10)},
    };
    for (const auto& script : scripts) {
        ConsoleFixture f;
        shell::startUp(f.console);
        for (Key k : script) f.keys.push(k);
        // No throw is expected: a quit key that was ignored would run the script dry, and the
        // ScriptEnded from that would fail the test.
        shell::runLoops(f.console);  // returns: the program ends
        // The banner begins at row 1, column 13, so a blank there shows that the main screen was
        // cleared.
        EXPECT_EQ(f.screen.cell(1, 13).code, ' ');
        EXPECT_EQ(f.colours(12, 40), "7/0");
    }
}

// CurrentLine goes 1, 2, 3, 4 with the two '2' keys and Down, then back to 3 with '8'. F8, 'q' and
// code 82 must not change it.
TEST(KeyLoops, DigitsScrollF8AndUnknownKeysDoNothing) {
    ConsoleFixture f;
    EXPECT_THROW(runKeys(f, {Key::ch('2'), Key::ch('2'), Key::ext(scan::Down), Key::ch('8'),
                             Key::ext(scan::F8), Key::ch('q'), Key::ext(82)}, 5),
                 ScriptEnded);
    EXPECT_EQ(f.console.state.CurrentLine, 3);
    EXPECT_EQ(f.console.state.ListingRow, 3);
    EXPECT_EQ(f.row(17, 1, 18), "MAIN MODE         ");
    EXPECT_EQ(f.row(20, 2, 16), " F1 - INSERT   ");
}

TEST(KeyLoops, OptionMenuScrollsToo) {
    ConsoleFixture f;
    EXPECT_THROW(runKeys(f, {Key::ext(scan::F6), Key::ext(scan::PageDown), Key::ch('2'),
                             Key::ext(scan::Up), Key::ext(scan::F8)}, 30),
                 ScriptEnded);
    EXPECT_EQ(f.console.state.CurrentLine, 11);
    EXPECT_EQ(f.row(17, 1, 19), "OPTION MENU        ");
}

// A run's WAIT and a single step's FNSH take the keys typed meanwhile off
// the keyboard while they look for their own key. Those not yet read when
// the run or step ends belong to the key loop that follows, up to the
// keyboard buffer's 15; they used to be dropped with the run.
TEST(KeyLoops, KeysTypedDuringAWaitGoToTheLoopThatFollows) {
    std::vector<Key> twentyScrolls(20, Key::ch('2'));
    twentyScrolls.insert(twentyScrolls.begin(), Key::ch(platform::kEsc));
    const struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> program;  // command, param1 of lines 1, 2, ...
        std::vector<Key> typed;            // typed in main mode
        std::vector<Key> duringWait;       // typed a second into the wait
        int row, col;
        std::string shown;  // what the loop that follows put there
        int currentLine;
    } cases[] = {
        {"run, WAIT: Esc stops it, F6 opens the option menu",
         {{"WAIT", "5"}, {"GOTO", "1"}}, {Key::ext(scan::F7)}, {Key::ch(platform::kEsc), Key::ext(scan::F6)},
         17, 1, "OPTION MENU", 1},
        {"step, FNSH ended by Esc: the F5 typed before it loads",
         {{"FNSH", ""}}, {Key::ext(scan::F6), Key::ext(scan::F2)}, {Key::ext(scan::F5), Key::ch(platform::kEsc)},
         20, 20, "NO PROGRAM FILES FOUND", 2},
        {"run, WAIT: 21 keys typed, the buffer keeps the first 15",
         {{"WAIT", "5"}, {"GOTO", "1"}}, {Key::ext(scan::F7)}, twentyScrolls,
         17, 1, "MAIN MODE", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleFixture f;
        shell::startUp(f.console);
        f.card.holdBusy(1, true);  // an FNSH waits until a stop key
        // Lines after the program for the listing keys to move through.
        for (int k = 1; k <= 30; ++k) f.setLine(k, "UNIT");
        // The case's program overwrites the first UNIT lines, so it has to be stored after them.
        int k = 1;
        for (const auto& [command, param1] : c.program) f.setLine(k++, command, param1);
        for (Key typed : c.typed) f.keys.push(typed);
        const double typedAt = f.clock.elapsed() + 1.0;
        // The queue is also empty while a WAIT or FNSH looks for its key, so an empty queue must
        // not end the script at once. The throw comes only when the clock is more than 30 seconds
        // past the typing, well after the 5 second WAIT.
        f.keys.onEmpty([&] {
            if (f.clock.elapsed() > typedAt + 30) throw ScriptEnded{};
        });
        // The flag lives in the lambda, hence mutable, and lets the keys be typed only once;
        // without it they would be pushed again at every idle call after typedAt. The captured
        // references stay valid because runLoops ends within the same loop pass.
        f.clock.onIdle([&, done = false]() mutable {
            if (done || f.clock.elapsed() < typedAt) return;
            for (Key pressed : c.duringWait) f.keys.push(pressed);
            done = true;
        });
        EXPECT_THROW(shell::runLoops(f.console), ScriptEnded);
        // The end column is inclusive, hence the - 1: "MAIN MODE" from column 1 has 9 characters
        // and ends in column 9.
        EXPECT_EQ(f.row(c.row, c.col, c.col + static_cast<int>(c.shown.size()) - 1), c.shown);
        EXPECT_EQ(f.console.state.CurrentLine, c.currentLine);
    }
}

}  // namespace
