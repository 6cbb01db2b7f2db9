/*
 * Checks the terminal's command loop, its prompt box and the effect of its commands on the card
 * and the axis records. The table in commandCases() drives three tests that differ in which axes
 * are active: each prepares a fresh fixture, applies the case's change to a copy of a record to
 * get the expected one, runs the command, and compares the traffic and the records. The remaining
 * tests cover leaving the mode, redrawing, the questions, a run of moves and a card that does not
 * answer.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <vector>

#include "console/screens.h"
#include "terminal_test_parts.h"

namespace {

using namespace terminal_test;
using console::AxisState;
using platform::Key;
using Bytes = std::vector<std::uint8_t>;

TEST(TerminalLoop, EscOrEnterLeaveForMainModeWithTheMainScreen) {
    for (std::uint8_t leave : {platform::kEsc, platform::kEnter}) {
        TerminalFixture f;
        f.console.state.ModeTitle = "MAIN MODE         ";
        f.keys.push(Key::ch(leave));
        f.keys.type("z");  // typed after leaving: not terminal mode's
        // The mode is run directly here because leaving it is a normal return whose value matters.
        // If the first key did not leave, the loop would go on to take the "z" as well.
        EXPECT_EQ(terminal::runTerminalMode(f.console), console::Flow::MainMode);
        EXPECT_EQ(f.row(1, 13, 49), console::kBanner);
        EXPECT_EQ(f.row(1, 30, 42).find("TERMINAL"), std::string::npos);
        EXPECT_EQ(f.keys.pending(), 1u);
    }
}

TEST(TerminalLoop, OnlyACommandRedrawsTheScreen) {
    TerminalFixture f;
    // Each time the loop waits for a key: the first time, mark a cell and
    // type keys that are no command; the second time, check the mark is
    // still there and type a command; the third time, check it is gone.
    int waits = 0;
    bool markKeptByOtherKeys = false;
    bool markClearedByCommand = false;
    // This hook replaces the fixture's own, so it has to throw ScriptEnded itself at the third
    // wait. It runs inside poll(), which still returns Key::none() after the hook has pushed keys;
    // the loop gets them from its next polls.
    f.keys.onEmpty([&] {
        ++waits;
        if (waits == 1) {
            // Row 24 lies below the prompt box and its shadow, which end on row 22, so drawing a
            // box would not remove the mark.
            platform::printAt(f.screen, 24, 1, "#");
            f.keys.type("qC1 ");
            f.keys.push(Key::ext(platform::scan::F1));
            f.keys.push(Key::ext(platform::scan::Up));
            f.keys.push(Key::ch(0));
        } else if (waits == 2) {
            markKeptByOtherKeys = f.row(24, 1, 1) == "#";
            // This command asks no question, so the one key completes it and the third wait comes
            // from the command loop again.
            f.keys.type("Z");
        } else {
            markClearedByCommand = f.row(24, 1, 1) == " ";
            throw testing_support::ScriptEnded{};
        }
    });
    f.runUntilScriptEnds();
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(markKeptByOtherKeys);
    EXPECT_TRUE(markClearedByCommand);
    EXPECT_GT(f.clock.idleCount(), 0) << "the loop idles while no key is waiting";
}

TEST(TerminalPrompts, TheQuestionInThePromptBox) {
    TerminalFixture f;
    f.keys.type("a");
    f.runUntilScriptEnds();  // the console now waits for the entry
    EXPECT_EQ(f.row(17, 1, 39), TL + hline(35) + TR + "  ");
    EXPECT_EQ(f.row(18, 1, 39), V + " ACCELERATION  1-SLOW  127-FAST    " + V + "  ");
    EXPECT_EQ(f.row(19, 1, 39), V + " ENTER A VALUE (1-127): ? " + rep(' ', 9) + V + "  ");
    EXPECT_EQ(f.row(20, 1, 39), V + rep(' ', 35) + V + "  ");
    EXPECT_EQ(f.row(21, 1, 39), BL + hline(35) + BR + "  ");
    EXPECT_TRUE(f.coloursAre(17, 1, 37, "0/7"));
    EXPECT_EQ(f.colours(17, 38), "7/1") << "the top row has no shadow";
    EXPECT_EQ(f.colours(18, 1), "0/7");
    EXPECT_TRUE(f.coloursAre(18, 3, 32, "1/7")) << "the question is blue on white";
    EXPECT_TRUE(f.coloursAre(19, 3, 27, "1/7"));
    for (int r = 18; r <= 21; ++r) EXPECT_TRUE(f.coloursAre(r, 38, 39, "0/0"));
    EXPECT_EQ(f.colours(22, 2), "7/1");
    // This shadow starts at column 3, whereas the one below the status box starts at column 2.
    EXPECT_TRUE(f.coloursAre(22, 3, 39, "0/0"));
    EXPECT_EQ(f.colours(22, 40), "7/1");
    EXPECT_EQ(f.screen.row(), 19);
    // The question's 25 characters start at column 3 and end at column 27, trailing blank
    // included.
    EXPECT_EQ(f.screen.col(), 28) << "the entry is read after \"? \"";
}

TEST(TerminalPrompts, ARefusedEntryClearsTheBoxAndAsksAgainSilently) {
    TerminalFixture f;
    f.keys.type("m");
    // 20001 is one above the highest speed accepted. No second entry is scripted, so the run stops
    // at the repeated question, with the box as the operator would see it.
    f.keys.answer("20001");
    f.runUntilScriptEnds();
    EXPECT_EQ(f.row(18, 1, 37), V + " MAX SPEED" + rep(' ', 25) + V);
    EXPECT_EQ(f.row(19, 1, 37), V + " ENTER THE MAX SPEED: ? " + rep(' ', 11) + V);
    EXPECT_EQ(f.row(20, 1, 37), V + rep(' ', 35) + V) << "the refused entry is gone";
    EXPECT_EQ(f.axisA().maxSpeed, 5000);
}

TEST(TerminalPrompts, AxisSelectReadsItsEntryOnTheThirdRow) {
    TerminalFixture f;
    f.keys.type("X");
    f.runUntilScriptEnds();
    EXPECT_EQ(f.row(18, 1, 37), V + " AXIS SELECT" + rep(' ', 23) + V);
    EXPECT_EQ(f.row(19, 1, 37), V + " ENTER THE ACTIVE AXES (i.e. AB)   " + V);
    EXPECT_EQ(f.row(20, 1, 37), V + " ? " + rep(' ', 32) + V);
}

// A command as the operator gives it: its key, then the entries typed.
struct CommandCase {
    const char* name;
    char key;
    // Refused entries come first; the last one is accepted or cancels the command.
    std::vector<const char*> entries;
    Bytes sent;                       // to each active axis
    // Applied to a copy of the record to give the expected one; it does nothing where the command
    // leaves the record alone.
    std::function<void(AxisState&)> change;  // to each active axis's record
};

// Base speed 400 Hz and position 250 before each command, so that the
// speed pair and the position count show in what is sent.
void prepare(TerminalFixture& f) {
    for (AxisState& axis : f.console.state.Axes) {
        // The other fields keep their start-up values, among them maximum speed 5000, index number
        // 400 and direction plus, and the table below relies on them: "go" ends at 250 + 400 =
        // 650.
        axis.baseSpeed = 400;
        axis.position = 250;
    }
}

const std::vector<CommandCase>& commandCases() {
    // Index numbers go out low byte first: 300 is 44 + 1 * 256, sent as 44, 1. A position is
    // turned into a direction and a distance from 250: 300 is 50 ahead, -50 is 300 behind, and 250
    // itself still sends a move of 0 with direction minus. Text that is no number counts as
    // position 0, hence 250 behind. Either speed command sends both speeds with the divider, in
    // the order B, M, F. An empty entry cancels most questions, but for the index number it means
    // 0, which is sent.
    static const std::vector<CommandCase> cases = {
        {"direction plus", '+', {}, {'+'}, [](AxisState& a) { a.direction = 1; }},
        {"direction minus", '-', {}, {'-'}, [](AxisState& a) { a.direction = 0; }},
        {"acceleration", 'a', {"128", "-1", "127"}, {'A', 127},
         [](AxisState& a) { a.acceleration = 127; }},
        {"acceleration cancelled by 0", 'a', {"0"}, {}, [](AxisState&) {}},
        {"deceleration", 'd', {"1"}, {'D', 1}, [](AxisState& a) { a.deceleration = 1; }},
        {"deceleration cancelled by an empty entry", 'd', {""}, {}, [](AxisState&) {}},
        // Base 1000 with the remembered maximum 5000: F 4, M 252, B 178.
        {"base speed", 'b', {"65536", "1000"}, {'B', 178, 'M', 252, 'F', 4},
         [](AxisState& a) { a.baseSpeed = 1000; }},
        {"base speed 65535 is accepted", 'b', {"65535"}, {'B', 254, 'M', 252, 'F', 4},
         [](AxisState& a) { a.baseSpeed = 65535; }},
        {"base speed cancelled by 0", 'b', {"0"}, {}, [](AxisState&) {}},
        // Maximum 1000 with the base 400 of the record: F 24, M 255, B 232.
        {"max speed", 'm', {"20001", "1000"}, {'B', 232, 'M', 255, 'F', 24},
         [](AxisState& a) { a.maxSpeed = 1000; }},
        {"max speed 20000 is accepted", 'm', {"20000"}, {'B', 1, 'M', 252, 'F', 1},
         [](AxisState& a) { a.maxSpeed = 20000; }},
        {"max speed cancelled by an empty entry", 'm', {""}, {}, [](AxisState&) {}},
        {"index number", 'n', {"-1", "65536", "65535"}, {'N', 255, 255},
         [](AxisState& a) { a.indexNumber = 65535; }},
        {"an empty index number is 0", 'n', {""}, {'N', 0, 0},
         [](AxisState& a) { a.indexNumber = 0; }},
        {"home type 1", 'h', {"2", "1"}, {'H', 1}, [](AxisState&) {}},
        {"home type 0", 'h', {"0"}, {'H', 0}, [](AxisState&) {}},
        {"home cancelled", 'h', {""}, {}, [](AxisState&) {}},
        {"go", 'g', {}, {'G'}, [](AxisState& a) { a.position = 650; }},
        {"position ahead", 'p', {"300"}, {'+', 'N', 50, 0, 'G'},
         [](AxisState& a) { a.indexNumber = 50, a.direction = 1, a.position = 300; }},
        {"position behind", 'p', {"-50"}, {'-', 'N', 44, 1, 'G'},
         [](AxisState& a) { a.indexNumber = 300, a.direction = 0, a.position = -50; }},
        {"position where the axis is", 'p', {"250"}, {'-', 'N', 0, 0, 'G'},
         [](AxisState& a) { a.indexNumber = 0, a.direction = 0; }},
        {"position of a text that is no number", 'p', {"HOME"}, {'-', 'N', 250, 0, 'G'},
         [](AxisState& a) { a.indexNumber = 250, a.direction = 0, a.position = 0; }},
        {"position cancelled", 'p', {""}, {}, [](AxisState&) {}},
        {"zero position", 'z', {}, {}, [](AxisState& a) { a.position = 0; }},
    };
    return cases;
}

// Compares field by field, so a failure shows which value differs. A field added to AxisState goes
// unchecked until it gets a line here.
void expectRecord(const AxisState& got, const AxisState& want, const std::string& what) {
    EXPECT_EQ(got.active, want.active) << what;
    EXPECT_EQ(got.baseSpeed, want.baseSpeed) << what;
    EXPECT_EQ(got.maxSpeed, want.maxSpeed) << what;
    EXPECT_EQ(got.acceleration, want.acceleration) << what;
    EXPECT_EQ(got.deceleration, want.deceleration) << what;
    EXPECT_EQ(got.indexNumber, want.indexNumber) << what;
    EXPECT_EQ(got.direction, want.direction) << what;
    EXPECT_EQ(got.position, want.position) << what;
}

void runCommand(TerminalFixture& f, const CommandCase& c, bool upperCase) {
    // toupper leaves plus and minus as they are, so both runs of those two commands type the same
    // key.
    f.keys.push(Key::ch(static_cast<std::uint8_t>(upperCase ? std::toupper(c.key) : c.key)));
    for (const char* entry : c.entries) f.keys.answer(entry);
    f.runUntilScriptEnds();
    // An Enter that reaches the command loop leaves terminal mode, so if an entry meant to be
    // refused were accepted, later entries could stay unread.
    EXPECT_TRUE(f.keys.empty()) << c.name << ": every entry was asked for";
}

TEST(TerminalCommands, BothAxesActiveAxisAFirst) {
    for (const CommandCase& c : commandCases()) {
        for (bool upperCase : {false, true}) {
            TerminalFixture f;
            f.activate(true, true);
            prepare(f);
            // Both axes hold the same values at this point, so one expected record serves for
            // both.
            AxisState want = f.axisA();
            c.change(want);
            runCommand(f, c, upperCase);
            const std::string what = std::string(c.name) + (upperCase ? " (upper case)" : "");
            EXPECT_EQ(f.card.received(1), c.sent) << what;
            EXPECT_EQ(f.card.received(2), c.sent) << what;
            expectRecord(f.axisA(), want, what + ", axis A");
            expectRecord(f.axisB(), want, what + ", axis B");

            // Every byte to axis A goes out before the first byte to axis B.
            const auto& accesses = f.ports.accesses();
            // firstToB starts at the size of the list, meaning no write to axis B has been found;
            // lastToA ends on the last write to axis A. Reads are skipped, as only the order of
            // the bytes sent matters.
            std::size_t lastToA = 0, firstToB = accesses.size();
            for (std::size_t i = 0; i < accesses.size(); ++i) {
                if (accesses[i].direction != platform::PortAccess::Direction::Out) continue;
                if (accesses[i].port == kCommandPortA) lastToA = i;
                if (accesses[i].port == kCommandPortB && firstToB == accesses.size()) firstToB = i;
            }
            // A command that sends nothing may leave the list empty, and then both indexes are 0
            // and the comparison would fail.
            if (!c.sent.empty()) {
                EXPECT_LT(lastToA, firstToB) << what;
            }
            EXPECT_EQ(f.console.state.LastCardStatus, card::kDone) << what;
        }
    }
}

TEST(TerminalCommands, OnlyTheActiveAxisIsCommanded) {
    for (const CommandCase& c : commandCases()) {
        TerminalFixture f;  // axis A active, as after start-up
        prepare(f);
        AxisState wantA = f.axisA();
        // This copy is taken before the command and stays as it is, so any change to the inactive
        // axis's compared fields fails.
        const AxisState wantB = f.axisB();
        c.change(wantA);
        runCommand(f, c, false);
        EXPECT_EQ(f.card.received(1), c.sent) << c.name;
        EXPECT_TRUE(f.card.received(2).empty()) << c.name;
        expectRecord(f.axisA(), wantA, std::string(c.name) + ", axis A");
        expectRecord(f.axisB(), wantB, std::string(c.name) + ", axis B");
    }
}

TEST(TerminalCommands, NoAxisActiveAsksButSendsAndChangesNothing) {
    for (const CommandCase& c : commandCases()) {
        TerminalFixture f;
        f.activate(false, false);
        prepare(f);
        const AxisState wantA = f.axisA();
        const AxisState wantB = f.axisB();
        runCommand(f, c, false);
        // Not even a read of a port is allowed here, although runCommand has checked that the
        // questions took their entries.
        EXPECT_TRUE(f.ports.accesses().empty()) << c.name;
        expectRecord(f.axisA(), wantA, std::string(c.name) + ", axis A");
        expectRecord(f.axisB(), wantB, std::string(c.name) + ", axis B");
    }
}

TEST(TerminalCommands, GoCountsEachMoveInTheDirectionSet) {
    TerminalFixture f;
    // The position goes 400, 0, -400 and, after the last move of 100, ends at -300. A go sends
    // just its own byte; direction and index number are sent when they are set and then stay in
    // force.
    f.keys.type("g-gg+");
    f.keys.type("n");
    f.keys.answer("100");
    f.keys.type("G");
    f.runUntilScriptEnds();
    EXPECT_EQ(f.axisA().position, 400 - 400 - 400 + 100);
    EXPECT_EQ(f.card.received(1), (Bytes{'G', '-', 'G', 'G', '+', 'N', 100, 0, 'G'}));
}

TEST(TerminalCommands, ASilentCardStillGetsTheRecordsUpdated) {
    TerminalFixture f;
    // Axis A's side of the card stops answering, so the commands time out. The new maximum and the
    // counted move of 400 must still reach the record and the screen, and the time-out is kept as
    // the last status.
    f.card.setAnswering(1, false);
    f.keys.type("m");
    f.keys.answer("2000");
    f.keys.type("g");
    f.runUntilScriptEnds();
    EXPECT_EQ(f.axisA().maxSpeed, 2000);
    EXPECT_EQ(f.axisA().position, 400);
    EXPECT_EQ(f.console.state.LastCardStatus, card::kTimedOut);
    EXPECT_EQ(f.row(5, 1, 19), V + " MAX:        2000 ");
    EXPECT_EQ(f.row(9, 1, 19), V + " POS:         400 ");
}

}  // namespace
