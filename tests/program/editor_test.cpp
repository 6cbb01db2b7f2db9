/*
 * Runs the program editor on scripted input and checks what it leaves in the store, in CurrentLine
 * and ListingRow, and on the screen. A test fills the store, queues command keys and prompt
 * answers in the order the editor reads them, and only then calls insertMode, addMode or
 * deleteCurrentLine. Where the script holds the key that ends the mode, the call returns and the
 * final state is checked. Where the script runs out first, ScriptEnded is thrown and the checks
 * see a mode still waiting for a key.
 */
#include <gtest/gtest.h>

#include "editor_fixture.h"
#include "program/editor.h"

namespace {

using platform::Key;
using program_test::Editor;
using testing_support::ScriptEnded;

// The commands of lines 1..count joined by blanks, for compact checks.
std::string commands(const Editor& e, int count) {
    std::string out;
    for (int k = 1; k <= count; ++k) {
        if (k > 1) out += ' ';
        out += e.line(k).command.empty() ? "." : e.line(k).command;
    }
    return out;
}

// Marks lines of a filled program so moves can be followed: line k holds
// "NUM" with param1 k (see Editor::fillProgram).
std::string param1s(const Editor& e, int from, int to) {
    std::string out;
    for (int k = from; k <= to; ++k) {
        if (k > from) out += ' ';
        // The dot says only that param1 is empty, not that the whole line is: a QUIT line, which
        // takes no parameter, shows as a dot too.
        out += e.line(k).param1.empty() ? "." : e.line(k).param1;
    }
    return out;
}

// ACCL takes two answers, its parameter and then the comment. GO asks for the comment alone, so
// the empty answer accepts the line instead of cancelling it.
TEST(InsertMode, EmptyProgramFillsLinesInTurn) {
    Editor e;
    e.key('a');
    e.answers({"5", "start"});
    e.key('G');
    e.answers({""});
    e.esc();
    program::insertMode(e.console);
    EXPECT_TRUE(e.keys.empty());
    EXPECT_EQ(commands(e, 3), "ACCL GO .");
    EXPECT_EQ(e.line(1).comment, "start");
    EXPECT_EQ(e.st().CurrentLine, 3) << "Esc leaves the empty line after the last entry";
    EXPECT_EQ(e.st().ListingRow, 3);
    EXPECT_EQ(e.st().ModeTitle, "INSERT MODE     ");
    EXPECT_EQ(e.row(1, 13, 49), console::kBanner) << "the delete at the end redraws the main screen";
}

TEST(InsertMode, TitleAndTheHighlightedGap) {
    Editor e;
    e.fillProgram(3);
    e.st().CurrentLine = 2;
    e.st().ListingRow = 2;
    // With no key queued, the mode opens its gap, draws the listing and throws at its first key
    // read, so the checks below see it as it waits.
    EXPECT_THROW(program::insertMode(e.console), ScriptEnded);
    EXPECT_EQ(e.row(17, 1, 16), "INSERT MODE     ");
    EXPECT_EQ(e.colours(17, 1), "15/1");
    EXPECT_EQ(param1s(e, 1, 5), "1 . 2 3 .") << "the gap is open at CurrentLine";
    EXPECT_EQ(e.row(4, 2, 10), " 2       ") << "the empty new line is listed";
    EXPECT_EQ(e.colours(4, 2), "4/7") << "and highlighted";
    EXPECT_EQ(e.row(5, 2, 13), " 3  NUM  2  ");
}

// The gap is opened before a key is read, so an unchanged store means that it was closed again.
// Enter ends the mode just as Esc does.
TEST(InsertMode, EscAtOnceLeavesTheProgramUnchanged) {
    for (char end : {char(platform::kEsc), char(platform::kEnter)}) {
        Editor e;
        e.fillProgram(3);
        e.st().CurrentLine = 2;
        e.st().ListingRow = 2;
        const console::ProgramStore before = e.st().Store;
        e.key(end);
        program::insertMode(e.console);
        EXPECT_EQ(e.st().Store.lines, before.lines) << int(end);
        EXPECT_EQ(e.st().CurrentLine, 2);
        EXPECT_EQ(e.st().ListingRow, 2);
    }
}

TEST(InsertMode, LinesGoInFrontOfTheCurrentLineAndACancelReinserts) {
    Editor e;
    e.fillProgram(3);
    e.st().CurrentLine = 2;
    e.st().ListingRow = 2;
    e.key('n');
    e.answers({"100", ""});
    e.key('w');
    e.answers({""});  // cancelled: the half-made line is removed
    e.key('q');
    e.answers({""});
    e.esc();
    program::insertMode(e.console);
    EXPECT_TRUE(e.keys.empty());
    EXPECT_EQ(commands(e, 6), "NUM NUM QUIT NUM NUM .");
    // The first dot is the QUIT line, which has no parameter; the last one is the empty line after
    // the program.
    EXPECT_EQ(param1s(e, 1, 6), "1 100 . 2 3 .");
    EXPECT_EQ(e.st().CurrentLine, 4) << "the line that was current is current again";
    EXPECT_EQ(e.st().ListingRow, 5) << "one row per accepted command key, cancelled ones too";
}

TEST(InsertMode, OtherKeysAreIgnored) {
    Editor e;
    for (Key k : {Key::ext(platform::scan::F1), Key::ext(platform::scan::F7),
                  Key::ext(platform::scan::Down), Key::ch('k'), Key::ch('8'), Key::ch(' ')}) {
        e.keys.push(k);
    }
    e.key('+');
    e.answers({""});
    e.esc();
    program::insertMode(e.console);
    EXPECT_TRUE(e.keys.empty());
    EXPECT_EQ(commands(e, 2), "DIR+ .");
    // The row went from 1 to 2 for the '+' entry alone; an ignored key that counted as an entry
    // would have pushed it further.
    EXPECT_EQ(e.st().ListingRow, 2);
}

TEST(InsertMode, PastTheEndFillsALineAfterAGap) {
    Editor e;
    e.fillProgram(3);
    e.st().CurrentLine = 6;
    e.st().ListingRow = 6;
    e.key('g');
    e.answers({""});
    e.key('w');
    e.answers({""});  // a cancel here must not leave a half-made line behind
    e.esc();
    program::insertMode(e.console);
    EXPECT_EQ(commands(e, 8), "NUM NUM NUM . . GO . .");
    // countLines puts its result in LineCount, so it has to run before the field is read.
    console::countLines(e.st());
    EXPECT_EQ(e.st().LineCount, 3) << "the line after the gap is not part of the program";
    EXPECT_EQ(e.st().CurrentLine, 7);
}

TEST(AddMode, FifteenLineProgramStartsOnLine16InRow10) {
    Editor e;
    e.fillProgram(15);
    EXPECT_THROW(program::addMode(e.console), ScriptEnded);
    EXPECT_EQ(e.st().CurrentLine, 16);
    EXPECT_EQ(e.st().ListingRow, 10);
    EXPECT_EQ(e.row(12, 2, 5), " 16 ") << "window row 10 shows line 16";
    EXPECT_EQ(e.colours(12, 2), "4/7");
    EXPECT_EQ(e.row(3, 2, 13), " 7  NUM  7  ");
    EXPECT_EQ(e.row(17, 1, 15), "ADD MODE       ");
    EXPECT_EQ(e.st().ModeTitle, "ADD MODE     ");
}

TEST(AddMode, TitleColourBeforeTheListing) {
    // The title is written in 11 on 1 before the listing writes ModeTitle over
    // it; the two blanks after ModeTitle keep the title's own colour.
    Editor e;
    EXPECT_THROW(program::addMode(e.console), ScriptEnded);
    // ModeTitle is 13 characters long, so column 14 is the first one it leaves in the earlier
    // colour.
    EXPECT_EQ(e.colours(17, 14), "11/1");
    EXPECT_EQ(e.colours(17, 1), "15/1");
}

TEST(AddMode, AppendsAndEscGoesToTheLastLine) {
    Editor e;
    e.fillProgram(3);
    e.key('m');
    e.answers({"5000", ""});
    e.keys.push(Key::ext(platform::scan::F3));  // ignored: main-mode keys do not work here
    e.key('W');
    e.answers({"0.5", "settle"});
    e.esc();
    program::addMode(e.console);
    EXPECT_TRUE(e.keys.empty());
    EXPECT_EQ(commands(e, 6), "NUM NUM NUM MAX WAIT .");
    EXPECT_EQ(e.st().CurrentLine, 5);
    EXPECT_EQ(e.st().ListingRow, 6);
    EXPECT_EQ(e.row(20, 2, 16), " F1 - INSERT   ");
}

TEST(AddMode, EmptyProgramEscKeepsLineOne) {
    Editor e;
    e.esc();
    program::addMode(e.console);
    // With no entry made there is no last line to step back to, so CurrentLine stays at 1 and does
    // not become 0.
    EXPECT_EQ(e.st().CurrentLine, 1);
    EXPECT_EQ(e.st().ListingRow, 1);
    EXPECT_EQ(commands(e, 1), ".");
}

TEST(AddMode, CancelledEntryRefillsTheSameLineOneRowLower) {
    Editor e;
    e.fillProgram(3);
    e.key('w');
    e.answers({""});
    // A cancel does not end the mode: it goes on to read another key, and the script has none
    // left.
    EXPECT_THROW(program::addMode(e.console), ScriptEnded);
    EXPECT_EQ(commands(e, 4), "NUM NUM NUM .");
    EXPECT_EQ(e.st().CurrentLine, 4);
    EXPECT_EQ(e.st().ListingRow, 5);
    // The window cannot start before line 1, so line 4 stays in window row 4.
    EXPECT_EQ(e.row(6, 2, 5), " 4  ");
    EXPECT_EQ(e.colours(6, 2), "4/7");
}

TEST(AddMode, DoesNotEmptyTheSlotItFills) {
    Editor e;
    e.setLine(1, "", "stale");
    e.key('s');
    e.answers({""});
    e.esc();
    program::addMode(e.console);
    EXPECT_EQ(e.line(1).command, "SETZ");
    EXPECT_EQ(e.line(1).param1, "stale");
}

TEST(DeleteLine, LastLineOfFiveLeavesFourAndTheEmptyLineCurrent) {
    Editor e;
    e.fillProgram(5);
    e.st().CurrentLine = 5;
    e.st().ListingRow = 5;
    program::deleteCurrentLine(e.console);
    console::countLines(e.st());
    EXPECT_EQ(e.st().LineCount, 4);
    EXPECT_EQ(e.st().CurrentLine, 5);
    EXPECT_EQ(e.st().ListingRow, 5);
    EXPECT_EQ(e.line(5), console::ProgramLine{});
    EXPECT_EQ(e.row(1, 13, 49), console::kBanner);
}

TEST(DeleteLine, LongProgramMovesEveryLineUp) {
    for (int current : {40, 99, 100, 120, 150}) {
        Editor e;
        e.fillProgram(150);
        e.st().Store.edit(150).cardAddress = " 900";
        e.st().CurrentLine = current;
        program::deleteCurrentLine(e.console);
        console::countLines(e.st());
        EXPECT_EQ(e.st().LineCount, 149) << current;
        for (int k = 1; k <= 149; ++k) {
            int expected = k < current ? k : k + 1;
            ASSERT_EQ(e.line(k).param1, std::to_string(expected)) << current << ": line " << k;
        }
        EXPECT_EQ(e.line(150), console::ProgramLine{}) << current;
        EXPECT_EQ(e.line(149).cardAddress, current == 150 ? "" : " 900") << "all fields move";
    }
}

TEST(DeleteLine, PastTheEndTheProgramIsUnchanged) {
    Editor e;
    e.fillProgram(3);
    e.st().CurrentLine = 5;
    const console::ProgramStore before = e.st().Store;
    program::deleteCurrentLine(e.console);
    EXPECT_EQ(e.st().Store.lines, before.lines);
    EXPECT_EQ(e.st().CurrentLine, 5);
}

TEST(FullStore, InsertAndAddRefuseWithANoticeAndLoseNothing) {
    for (bool insert : {true, false}) {
        Editor e;
        e.fillProgram(console::kLastLine);
        e.st().CurrentLine = 500;
        e.st().ListingRow = 4;
        const console::ProgramStore before = e.st().Store;
        // The notice waits for a key that the script does not have, which leaves its box on the
        // screen for the two checks.
        EXPECT_THROW(insert ? program::insertMode(e.console) : program::addMode(e.console), ScriptEnded);
        EXPECT_EQ(e.boxRow(20), "PROGRAM IS FULL (1000 LINES)") << insert;
        EXPECT_EQ(e.boxRow(21), "PRESS ANY KEY TO CONTINUE") << insert;

        Editor again;
        again.fillProgram(console::kLastLine);
        again.st().CurrentLine = 500;
        again.st().ListingRow = 4;
        again.key('g');  // the key that ends the notice starts nothing
        insert ? program::insertMode(again.console) : program::addMode(again.console);
        EXPECT_TRUE(again.keys.empty());
        EXPECT_EQ(again.st().Store.lines, before.lines) << insert;
        EXPECT_EQ(again.st().CurrentLine, insert ? 500 : 1000) << insert;
        EXPECT_EQ(again.row(20, 2, 16), " F1 - INSERT   ") << "the main screen is back";
    }
}

TEST(FullStore, TheLastFreeSlotCanBeFilledThenTheModeEnds) {
    {
        Editor e;
        e.fillProgram(console::kLastLine - 1);
        e.st().CurrentLine = 1;
        e.key('g');
        e.answers({""});
        e.key(' ');  // ends the notice
        program::insertMode(e.console);
        EXPECT_TRUE(e.keys.empty());
        EXPECT_EQ(e.line(1).command, "GO");
        EXPECT_EQ(e.line(1000).param1, "999");
        EXPECT_EQ(e.st().CurrentLine, 2);
    }
    {
        Editor e;
        e.fillProgram(console::kLastLine - 1);
        e.key('q');
        e.answers({""});
        e.key(' ');
        program::addMode(e.console);
        EXPECT_TRUE(e.keys.empty());
        EXPECT_EQ(e.line(1000).command, "QUIT");
        EXPECT_EQ(e.st().CurrentLine, 1000);
    }
    {
        // Insert mode that filled the last slot ends with CurrentLine inside the table.
        Editor e;
        e.fillProgram(console::kLastLine - 1);
        e.st().CurrentLine = 1000;
        e.key('q');
        e.answers({""});
        e.key(' ');
        program::insertMode(e.console);
        EXPECT_EQ(e.line(1000).command, "QUIT");
        // Stepping on after the entry would give 1001, which is outside the table.
        EXPECT_EQ(e.st().CurrentLine, 1000);
    }
}

TEST(FullStore, DeleteOnAFullStoreEmptiesTheLastSlot) {
    Editor e;
    e.fillProgram(console::kLastLine);
    e.st().CurrentLine = 1;
    program::deleteCurrentLine(e.console);
    EXPECT_EQ(e.line(1).param1, "2");
    EXPECT_EQ(e.line(999).param1, "1000");
    EXPECT_EQ(e.line(1000), console::ProgramLine{});
}

}  // namespace
