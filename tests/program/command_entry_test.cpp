#include <gtest/gtest.h>

#include <vector>

#include "editor_fixture.h"
#include "program/command_entry.h"

namespace {

using platform::Key;
using program_test::Editor;
using testing_support::ScriptEnded;

// Throws for a key without an entry, so a hole in the table fails the test with the key's name
// instead of dereferencing null. The result refers to the entry that entryForKey points at, not to
// a copy.
const console::CommandFacts& entryFor(char key) {
    const console::CommandFacts* entry = program::entryForKey(Key::ch(static_cast<std::uint8_t>(key)));
    if (entry == nullptr) throw std::logic_error(std::string("no entry for key ") + key);
    return *entry;
}

// A key's kind must count as well as its code, which the extended keys at the end of the table
// check. Upper and lower case are sampled with A, S and Z, and both S and Z lead to SETZ.
TEST(CommandKeys, BothCasesPlusMinusAndNothingElse) {
    const struct {
        Key key;
        const char* command;  // nullptr: the key starts nothing
    } cases[] = {
        {Key::ch('A'), "ACCL"}, {Key::ch('a'), "ACCL"}, {Key::ch('b'), "BASE"},
        {Key::ch('d'), "DECL"}, {Key::ch('f'), "FNSH"}, {Key::ch('g'), "GO"},
        {Key::ch('h'), "HOME"}, {Key::ch('i'), "INPT"}, {Key::ch('j'), "GOTO"},
        {Key::ch('l'), "LOOP"}, {Key::ch('m'), "MAX"},  {Key::ch('n'), "NUM"},
        {Key::ch('o'), "OUT"},  {Key::ch('p'), "POS"},  {Key::ch('q'), "QUIT"},
        {Key::ch('S'), "SETZ"}, {Key::ch('s'), "SETZ"}, {Key::ch('Z'), "SETZ"},
        {Key::ch('z'), "SETZ"}, {Key::ch('u'), "UNTL"}, {Key::ch('w'), "WAIT"},
        {Key::ch('x'), "AXIS"}, {Key::ch('+'), "DIR+"}, {Key::ch('-'), "DIR-"},
        {Key::ch('c'), nullptr}, {Key::ch('E'), nullptr}, {Key::ch('k'), nullptr},
        {Key::ch('2'), nullptr}, {Key::ch('8'), nullptr}, {Key::ch(0), nullptr},
        // Extended keys whose scan codes equal command letters: F7 is 65 ("A"),
        // F10 is 68 ("D"), cursor up 72 ("H").
        {Key::ext(platform::scan::F7), nullptr}, {Key::ext(platform::scan::F10), nullptr},
        {Key::ext(platform::scan::Up), nullptr},
    };
    for (const auto& c : cases) {
        const console::CommandFacts* entry = program::entryForKey(c.key);
        // The kind belongs in the label because a character and an extended key can share a code:
        // 'A' and F7 would both read 65 without it. Numbers are used since some of these keys have
        // no printable form.
        std::string label = std::to_string(int(c.key.kind)) + ":" + std::to_string(c.key.code);
        if (c.command == nullptr) {
            EXPECT_EQ(entry, nullptr) << label;
        } else {
            // ASSERT rather than EXPECT, because the next line dereferences the entry.
            ASSERT_NE(entry, nullptr) << label;
            EXPECT_EQ(entry->mnemonic, c.command) << label;
        }
    }
}

// Each entry's prompt box as the first question is asked: the texts of rows
// 20 to 22 from column 3 and the cell where the answer is typed.
TEST(CommandEntry, PromptTextsRowsAndAnswerPlace) {
    // The answer column is 3 plus the length of the prompt on the asking row, trailing blank
    // included. "COMMENTS? " has 10 characters and gives 13; "1-SLOW  127-FAST   ? " has 21 and
    // gives 24. A reworded prompt therefore needs its askCol changed too.
    const struct {
        char key;
        const char* row20;
        const char* row21;
        const char* row22;
        int askRow, askCol;
    } cases[] = {
        {'A', "ACCELERATION (1-127)", "1-SLOW  127-FAST   ? ", "", 21, 24},
        {'X', "ENTER THE NUMBER FOR THE AXES TO BE ON", "Ex. ENTER AB FOR AXES A AND B TO BE ON",
         "AXIS? ", 22, 9},
        {'B', "BASE SPEED (5 Hz - 22900 Hz): ? ", "", "", 20, 35},
        {'D', "DECELERATION (1-127)", "1-SLOW  127-FAST   ? ", "", 21, 24},
        {'+', "DIRECTION +, CLOCKWISE", "", "COMMENTS? ", 22, 13},
        {'-', "DIRECTION -, COUNTERCLOCKWISE", "", "COMMENTS? ", 22, 13},
        {'F', "FINISH THE MOVE BEFORE CONTINUING", "", "COMMENTS? ", 22, 13},
        {'G', "GO (INDEX)", "", "COMMENTS? ", 22, 13},
        {'J', "JUMP TO LINE? ", "", "", 20, 17},
        {'H', "HOME    ENTER TYPE 0 OR 1", "0-SOFT & HOME   1-SOFT ONLY  ? ", "", 21, 34},
        {'I', "INPUT 6 CHARACTERS (ie. 10001X) I6...I1", "1-ACTIVE 0-NOT ACTIVE X-DON'T CARE",
         "LOOP ON INPUT CONDITION:? ", 22, 29},
        {'L', "LOOP TO LINE NUMBER? ", "", "", 20, 24},
        {'M', "MAX SPEED (5 Hz - 24444 Hz)? ", "", "", 20, 32},
        {'N', "NUMBER OF STEPS TO INDEX (1 - 65535)? ", "", "", 20, 41},
        {'O', "ENTER 6 CHARACTERS (ie. 0XX101)", "0-OFF, 1-ON, X-NO CHANGE", "OUTPUT ? ", 22, 12},
        {'P', "SET POSITION TO MOVE TO   ? ", "", "", 20, 31},
        {'Q', "", "QUIT", "COMMENTS? ", 22, 13},
        {'S', "POSITION SET TO ZERO", "", "COMMENTS? ", 22, 13},
        {'U', "LOOP UNTIL WHAT VALUE IS VALID ", "TYPE 6 CHARACTERS (X010X1)",
         "1-ON  0-OFF  X-DON'T CARE:? ", 22, 31},
        {'W', "", "WAIT? ", "", 21, 9},
    };
    for (const auto& c : cases) {
        Editor e;
        // No answers are queued, so the first read of a key ends the script and the box stays as
        // it was drawn for the first question.
        EXPECT_THROW(program::runCommandEntry(e.console, entryFor(c.key)), ScriptEnded);
        // The expected prompts keep the blank that stands before the answer, while boxRow gives
        // its text without trailing blanks, so the expected side has to be trimmed as well.
        EXPECT_EQ(e.boxRow(20), Editor::trimmed(c.row20)) << c.key;
        EXPECT_EQ(e.boxRow(21), Editor::trimmed(c.row21)) << c.key;
        EXPECT_EQ(e.boxRow(22), Editor::trimmed(c.row22)) << c.key;
        EXPECT_EQ(e.screen.row(), c.askRow) << c.key;
        EXPECT_EQ(e.screen.col(), c.askCol) << c.key;
        EXPECT_EQ(e.colours(c.askRow, 3), "1/7") << c.key << ": entry texts are blue on white";
        EXPECT_EQ(e.colours(c.askRow, 2), "0/7") << c.key << ": the box interior stays";
        EXPECT_EQ(e.line(1).command, entryFor(c.key).mnemonic)
            << c.key << ": the mnemonic is written before the first question";
    }
}

// One answer is queued, so the entry accepts it and stops at its second question. LOOP keeps its
// first prompt with the typed 5 on row 20 and asks below it; for INPT and UNTL the first prompts
// are gone from the box.
TEST(CommandEntry, SecondValueQuestions) {
    const struct {
        char key;
        const char* first;
        const char* row20;
        const char* row21;
        int askCol;
    } cases[] = {
        {'I', "10001X", "LOOP TO WHAT LINE NUMBER?", "? ", 5},
        {'L', "5", "LOOP TO LINE NUMBER? 5", "HOW MANY TIMES? ", 19},
        {'U', "X010X1", "", "BRANCH TO WHAT LINE ? ", 25},
    };
    for (const auto& c : cases) {
        Editor e;
        e.answers({c.first});
        EXPECT_THROW(program::runCommandEntry(e.console, entryFor(c.key)), ScriptEnded);
        EXPECT_EQ(e.boxRow(20), Editor::trimmed(c.row20)) << c.key;
        EXPECT_EQ(e.boxRow(21), Editor::trimmed(c.row21)) << c.key;
        EXPECT_EQ(e.boxRow(22), "") << c.key;
        EXPECT_EQ(e.screen.row(), 21) << c.key;
        EXPECT_EQ(e.screen.col(), c.askCol) << c.key;
        // The first value is already in the line while the second is being asked, so a cancel at
        // this point has something to remove.
        EXPECT_EQ(e.line(1).param1, c.first) << c.key;
    }
}

struct ScriptCase {
    char key;
    std::vector<const char*> answers;  // every answer of the entry, comment included
    // The finished line; a command of nullptr means the entry was cancelled.
    const char* command;
    // For a cancelled case these three are not looked at, since runScripts compares the whole line
    // with an empty one instead.
    const char* param1;
    const char* param2;
    const char* comment;
};

// Runs each case on line 1 of an empty program and checks the line, the
// line counter and that the entry asked exactly the scripted questions.
void runScripts(const std::vector<ScriptCase>& cases) {
    for (const ScriptCase& c : cases) {
        Editor e;
        std::string label = std::string(1, c.key) + " with " + (c.answers.empty() ? "" : c.answers[0]);
        // Each answer is typed text ended by Enter, so "" means Enter alone.
        for (const char* answer : c.answers) e.keys.answer(answer);
        // An entry that asks more than was scripted throws ScriptEnded out of here and fails the
        // test; the check on leftover keys below catches one that asks less.
        program::runCommandEntry(e.console, entryFor(c.key));
        EXPECT_TRUE(e.keys.empty()) << label << ": " << e.keys.pending() << " keys left";
        if (c.command == nullptr) {
            // The mnemonic, and for a two-value command the first value, were written before the
            // cancel, so comparing with a default ProgramLine proves that they were taken out
            // again.
            EXPECT_EQ(e.line(1), console::ProgramLine{}) << label << ": the line is removed";
            EXPECT_EQ(e.st().CurrentLine, 1) << label;
            EXPECT_EQ(e.row(1, 13, 49), console::kBanner) << label << ": the screen is redrawn";
            // The checks below need a command text, and here it is null.
            continue;
        }
        EXPECT_EQ(e.line(1).command, c.command) << label;
        EXPECT_EQ(e.line(1).param1, c.param1) << label;
        EXPECT_EQ(e.line(1).param2, c.param2) << label;
        EXPECT_EQ(e.line(1).comment, c.comment) << label;
        EXPECT_EQ(e.st().CurrentLine, 2) << label;
        EXPECT_EQ(e.boxRow(20).substr(0, 13), "F1 - INSERT  ") << label << ": main menu drawn again";
    }
}

// A refused answer restarts the entry silently, so each refusal below is
// followed by an accepted answer that must be the one stored.
TEST(CommandEntry, AtLeastOne) {
    // The number at the start of the answer decides, but the text is stored as typed: "12AB"
    // passes as 12 and stays "12AB". "FAST" has no number and is refused, and 0.9 is not rounded
    // up to 1. There is no upper limit, so 200 passes for ACCL although the prompt says 1-127. In
    // {"0", "5", ""} the 0 is refused, 5 is stored and "" is the comment.
    runScripts({
        {'A', {"200", ""}, "ACCL", "200", "", ""},
        {'A', {"1", ""}, "ACCL", "1", "", ""},
        {'A', {"0", "5", ""}, "ACCL", "5", "", ""},
        {'A', {"FAST", "5", ""}, "ACCL", "5", "", ""},
        {'A', {"0.9", "5", ""}, "ACCL", "5", "", ""},
        {'A', {"12AB", ""}, "ACCL", "12AB", "", ""},
        {'B', {"1000 Hz", ""}, "BASE", "1000 Hz", "", ""},
        {'D', {"-3", "40", ""}, "DECL", "40", "", ""},
        {'J', {"0", "3", ""}, "GOTO", "3", "", ""},
        {'M', {"99999", ""}, "MAX", "99999", "", ""},
        {'N', {"400", "lap"}, "NUM", "400", "", "lap"},
    });
}

TEST(CommandEntry, ZeroToOneAtLeastZeroPositionAndAny) {
    // HOME takes fractions between its limits, so 0.5 passes. POS includes both ends, 8388608 and
    // -8388608, and refuses one step beyond either. AXIS takes text as it is, with "b" kept in
    // lower case.
    runScripts({
        {'H', {"0", ""}, "HOME", "0", "", ""},
        {'H', {"1", ""}, "HOME", "1", "", ""},
        {'H', {"0.5", ""}, "HOME", "0.5", "", ""},
        {'H', {"2", "1", ""}, "HOME", "1", "", ""},
        {'H', {"-1", "0", ""}, "HOME", "0", "", ""},
        {'W', {"0", ""}, "WAIT", "0", "", ""},
        {'W', {"2.5", ""}, "WAIT", "2.5", "", ""},
        {'W', {"-0.5", "1", ""}, "WAIT", "1", "", ""},
        {'P', {"-8388608", ""}, "POS", "-8388608", "", ""},
        {'P', {"8388608", ""}, "POS", "8388608", "", ""},
        {'P', {"8388609", "7", ""}, "POS", "7", "", ""},
        {'P', {"-8388609", "7", ""}, "POS", "7", "", ""},
        {'P', {"0", ""}, "POS", "0", "", ""},
        {'X', {"AB", ""}, "AXIS", "AB", "", ""},
        {'X', {"b", ""}, "AXIS", "b", "", ""},
    });
}

TEST(CommandEntry, PatternsAndSecondValues) {
    // A pattern is exactly six characters out of 0, 1 and capital X. A refused second value
    // restarts the entry from the first question: after "10001X" and "0" the pattern is asked
    // again, and 111111 replaces the one already stored.
    runScripts({
        {'I', {"10001X", "4", "wait for part"}, "INPT", "10001X", "4", "wait for part"},
        {'I', {"10001x", "10001X", "4", ""}, "INPT", "10001X", "4", ""},
        {'I', {"1000", "XXXXX1", "4", ""}, "INPT", "XXXXX1", "4", ""},
        {'I', {"10001X1", "XXXXX1", "4", ""}, "INPT", "XXXXX1", "4", ""},
        {'I', {"10001X", "0", "111111", "2", ""}, "INPT", "111111", "2", ""},
        {'U', {"X010X1", "9", ""}, "UNTL", "X010X1", "9", ""},
        {'U', {"x010x1", "X010X1", "9", ""}, "UNTL", "X010X1", "9", ""},
        {'U', {"X010X2", "X010X1", "9", ""}, "UNTL", "X010X1", "9", ""},
        {'L', {"3", "5", ""}, "LOOP", "3", "5", ""},
        // A count of 0 asks for the line again, then for the count.
        {'L', {"3", "0", "4", "6", ""}, "LOOP", "4", "6", ""},
        {'L', {"0", "3", "2", ""}, "LOOP", "3", "2", ""},
    });
}

TEST(CommandEntry, EntriesWithoutValuesAskOnlyTheComment) {
    // The only question here is the comment, so "" finishes the line with an empty comment, where
    // the same answer to a value question would cancel.
    runScripts({
        {'+', {""}, "DIR+", "", "", ""},
        {'-', {"back"}, "DIR-", "", "", "back"},
        {'F', {""}, "FNSH", "", "", ""},
        {'G', {"index"}, "GO", "", "", "index"},
        {'Q', {""}, "QUIT", "", "", ""},
        {'Z', {""}, "SETZ", "", "", ""},
    });
}

TEST(CommandEntry, EmptyAnswerToAnyValueCancels) {
    // Cancelling has to work at the first question, at a question repeated after a refusal (ACCL
    // with "0" and then ""), and at the second value, when the first has already been accepted.
    runScripts({
        {'W', {""}, nullptr, "", "", ""},
        {'A', {"0", ""}, nullptr, "", "", ""},
        {'X', {""}, nullptr, "", "", ""},
        {'O', {""}, nullptr, "", "", ""},
        {'I', {"10001X", ""}, nullptr, "", "", ""},
        {'L', {"3", ""}, nullptr, "", "", ""},
        {'U', {"X010X1", ""}, nullptr, "", "", ""},
        // An entry of two double quotes is an empty answer too.
        {'N', {"\"\""}, nullptr, "", "", ""},
    });
}

// Program files keep each field between double quotes, so an answer holding
// one is refused the way the entry refuses any bad answer.
TEST(CommandEntry, DoubleQuoteRefused) {
    // The answer 12" starts with a valid number, and "12AB" shows that trailing characters alone
    // do not matter, so it is the quote that gets it refused. A quote in INPT's second value sends
    // the entry back to the pattern, which is why 10001X is typed twice.
    runScripts({
        {'A', {"12\"", "12", ""}, "ACCL", "12", "", ""},
        {'X', {"A\"B", "AB", ""}, "AXIS", "AB", "", ""},
        {'I', {"10001X", "4\"", "10001X", "4", ""}, "INPT", "10001X", "4", ""},
        {'G', {"say \"go\"", "say go"}, "GO", "", "", "say go"},
        // A quoted entry loses its quotes in the line input and is fine.
        {'X', {"\"A B\"", ""}, "AXIS", "A B", "", ""},
    });
}

TEST(CommandEntry, CommentOf24IsKept25ShowsTheNotice) {
    const std::string c24(24, 'C');
    const std::string c25(25, 'C');
    {
        Editor e;
        e.answers({"5", c24.c_str()});
        program::runCommandEntry(e.console, entryFor('A'));
        EXPECT_EQ(e.line(1).comment, c24);
        EXPECT_EQ(e.st().CurrentLine, 2);
    }
    {
        Editor e;
        // No key follows the long comment, so the script ends while the notice is waiting and the
        // box can be read.
        e.answers({"5", c25.c_str()});
        EXPECT_THROW(program::runCommandEntry(e.console, entryFor('A')), ScriptEnded);
        EXPECT_EQ(e.boxRow(20), "MAXIMUM COMMENT LENGTH IS 24 CHARACTERS");
        EXPECT_EQ(e.boxRow(21), "PRESS ANY KEY TO CONTINUE");
        EXPECT_EQ(e.boxRow(22), "");
        EXPECT_EQ(e.colours(20, 3), "1/7");
        EXPECT_EQ(e.line(1).comment, "") << "nothing stored while the notice shows";
    }
    {
        // After any key the box is cleared and only the comment is asked again.
        Editor e;
        e.answers({"5", c25.c_str()});
        // This key only ends the notice; it must not turn up as the first letter of the new
        // comment.
        e.key('x');
        EXPECT_THROW(program::runCommandEntry(e.console, entryFor('A')), ScriptEnded);
        EXPECT_EQ(e.boxRow(20), "");
        EXPECT_EQ(e.boxRow(21), "");
        EXPECT_EQ(e.boxRow(22), "COMMENTS?");
    }
    // Enter is the key that ends the notice here.
    runScripts({{'A', {"5", c25.c_str(), "", "short"}, "ACCL", "5", "", "short"}});
}

// OUT answers a bad pattern with a notice, unlike INPT and UNTL, which ask again silently. Five or
// seven characters give the length notice; six characters with a wrong one among them, be it 2, a
// small x or a double quote, give the other.
TEST(CommandEntry, OutputNoticesThenAskAgain) {
    const struct {
        const char* answer;
        const char* notice;
    } cases[] = {
        {"0X101", "ENTER 6 CHARACTERS (ie. 00XX11)"},
        {"0X10101", "ENTER 6 CHARACTERS (ie. 00XX11)"},
        {"0X1021", "MAKE SURE ALL CHARACTERS ARE: 0,1 & X's"},
        {"0x1101", "MAKE SURE ALL CHARACTERS ARE: 0,1 & X's"},
        {"0X1\"01", "MAKE SURE ALL CHARACTERS ARE: 0,1 & X's"},
    };
    for (const auto& c : cases) {
        {
            Editor e;
            e.answers({c.answer});
            EXPECT_THROW(program::runCommandEntry(e.console, entryFor('O')), ScriptEnded)
                << c.answer << ": the notice waits for a key";
            EXPECT_EQ(e.boxRow(20), c.notice) << c.answer;
            EXPECT_EQ(e.boxRow(21), "PRESS ANY KEY TO CONTINUE") << c.answer;
            EXPECT_EQ(e.line(1).param1, "") << c.answer;
        }
        Editor e;
        e.answers({c.answer});
        // The notice takes one key of its own. Without this blank it would take the 0 of "0XX101",
        // leaving a five-character answer that is refused again.
        e.key(' ');
        e.answers({"0XX101", "lamp on"});
        program::runCommandEntry(e.console, entryFor('O'));
        EXPECT_TRUE(e.keys.empty()) << c.answer;
        EXPECT_EQ(e.line(1).command, "OUT");
        EXPECT_EQ(e.line(1).param1, "0XX101") << c.answer;
        EXPECT_EQ(e.line(1).comment, "lamp on") << c.answer;
    }
    // An accepted pattern clears the box before the comment is asked.
    Editor e;
    // Only the pattern is queued, so the entry stops at the comment question with the pattern
    // already stored.
    e.answers({"111000"});
    EXPECT_THROW(program::runCommandEntry(e.console, entryFor('O')), ScriptEnded);
    EXPECT_EQ(e.boxRow(20), "");
    EXPECT_EQ(e.boxRow(21), "");
    EXPECT_EQ(e.boxRow(22), "COMMENTS?");
    EXPECT_EQ(e.line(1).param1, "111000");
}

// GO has no values, so it must leave both parameters and the card address as they were. Its
// comment is its own field: the empty answer replaces "old comment" rather than keeping it.
TEST(CommandEntry, WritesOnlyItsOwnFields) {
    Editor e;
    e.setLine(1, "", "old1", "old2", "old comment");
    e.st().Store.edit(1).cardAddress = " 12";
    e.answers({""});
    program::runCommandEntry(e.console, entryFor('G'));
    EXPECT_EQ(e.line(1).command, "GO");
    EXPECT_EQ(e.line(1).param1, "old1");
    EXPECT_EQ(e.line(1).param2, "old2");
    EXPECT_EQ(e.line(1).comment, "");
    EXPECT_EQ(e.line(1).cardAddress, " 12");
}

}  // namespace
