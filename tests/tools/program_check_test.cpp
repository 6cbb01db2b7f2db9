/*
 * Builds program files in memory, runs the checker over them and compares every reported problem,
 * as text and in order, with what is expected. programFile turns Line records into the bytes of a
 * file, and problemTexts runs the check and formats the result, so a table row is just a file
 * beside its messages. Rows that need a broken file write or append raw bytes instead. The last
 * test holds the checker against the console's own command entries, by typing each value into a
 * fresh console and checking the same value in a one-line program.
 */
#include "tools/program_check.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "console/command_table.h"
#include "console/screens.h"
#include "program/command_entry.h"
#include "support/console_fixture.h"

namespace {

// One program line in the field order of the file. The fifth field has no member here because
// programFile writes it empty every time.
struct Line {
    // Every argument has a default, so a table can write {"GO"} or {"NUM", "400"} and the
    // remaining fields come out empty. Line() gives a record of five empty fields, the form an
    // empty program is saved in. The constructor must stay non-explicit, or the braced lists
    // passed to programFile would no longer compile.
    Line(std::string c = {}, std::string p1 = {}, std::string p2 = {}, std::string note = {})
        : command(std::move(c)), param1(std::move(p1)), param2(std::move(p2)), comment(std::move(note)) {}
    std::string command, param1, param2, comment;
};

// A program file as the console writes it.
std::string programFile(std::initializer_list<Line> lines) {
    std::string bytes;
    for (const Line& l : lines) {
        // Fields are quoted but nothing inside them is escaped. A double quote in a field would
        // therefore change the record's structure, which is why the case with a quoted comment
        // spells out its bytes by hand.
        bytes += "\"" + l.command + "\",\"" + l.param1 + "\",\"" + l.param2 + "\",\"" + l.comment +
                 "\",\"\"\r\n";
    }
    return bytes;
}

// The file name is fixed, so each text begins "P.TX6:" and then the line number. The two flags of
// CheckFor are used here as {host run, card's run}. With the default, findings that concern only
// the card are included, as the expected download refusals show.
std::vector<std::string> problemTexts(const std::string& bytes, tools::CheckFor runs = {}) {
    std::vector<std::string> texts;
    // The checker's order is kept and nothing is sorted or filtered, so comparing the returned
    // vector also tests the order of the problems.
    for (const tools::CheckProblem& p : tools::checkProgram(bytes, runs)) {
        texts.push_back(tools::problemText("P.TX6", p));
    }
    return texts;
}

TEST(CheckProgram, CleanFileHasNoProblems) {
    const std::string bytes = programFile({
        {"ACCL", "10", "", "SLOW START"},
        {"NUM", "400"},
        {"GO"},
        {"FNSH"},
        {"OUT", "1XXXX0"},
        {"UNTL", "XXXXX1", "6"},
        {"INPT", "0XXXXX", "9"},
        {"LOOP", "2", "3"},
        {"POS", "100"},
        {"HOME", "0.5"},
        {"FNSH"},
        {"AXIS", "AB", "", "exactly twenty-four char"},
        {"GOTO", "1"},
    });
    // Clean for the host run; the card's run skips the AXIS line.
    EXPECT_EQ(problemTexts(bytes, {true, false}), std::vector<std::string>{});
    EXPECT_EQ(problemTexts(bytes, {false, true}),
              std::vector<std::string>{
                  "P.TX6:12: warning: AXIS: the card's run skips it; only the host run switches axes on"});
    // An empty program, as the console saves one.
    EXPECT_EQ(problemTexts(programFile({Line()})), std::vector<std::string>{});
}

// One fault per file, with its line and its message.
TEST(CheckProgram, EachFaultAtItsLine) {
    const std::string tooManyRecords = [] {
        std::string bytes;
        for (int k = 0; k < 1001; ++k) bytes += programFile({{"FNSH"}});
        return bytes;
    }();
    const std::string tooLong = [] {
        std::string bytes;
        for (int k = 0; k < 50; ++k) bytes += programFile({{"BASE", "500"}});
        return bytes;
    }();
    // A row fails on an extra problem as well as on a missing one, since whole lists are compared.
    // The "reaches the card as" rows follow from the byte width: 10000 in one byte leaves 10000 -
    // 39 * 256 = 16, and 70000 in two bytes leaves 70000 - 65536 = 4464. Fractions are rounded,
    // not cut off, so 2.7 arrives as 3.
    const struct {
        std::string bytes;
        std::vector<std::string> problems;
    } cases[] = {
        {programFile({{"GO"}, {"FOO"}}), {"P.TX6:2: \"FOO\" is not a command"}},
        {programFile({{"go"}}), {"P.TX6:1: \"go\" is not a command"}},
        {programFile({{"GO"}, {""}, {"GO"}, {"GO"}}),
         {"P.TX6:2: empty command: the program ends here and the 2 lines after it are never run"}},
        {programFile({{"ACCL", "0"}}), {"P.TX6:1: ACCL: param1 \"0\" is out of bounds (at least 1)"}},
        {programFile({{"SETZ"}, {"HOME", "2"}}),
         {"P.TX6:2: HOME: param1 \"2\" is out of bounds (0 to 1)"}},
        {programFile({{"POS", "8388609"}}),
         {"P.TX6:1: POS: param1 \"8388609\" is out of bounds (-8388608 to 8388608)"}},
        {programFile({{"WAIT", "-1"}}), {"P.TX6:1: WAIT: param1 \"-1\" is out of bounds (at least 0)"}},
        {programFile({{"NUM", ""}}), {"P.TX6:1: NUM: param1 is missing"}},
        {programFile({{"NUM", "abc"}}),
         {"P.TX6:1: NUM: param1 \"abc\", read as 0, is out of bounds (at least 1)"}},
        {programFile({{"NUM", "0x10"}}),
         {"P.TX6:1: NUM: param1 \"0x10\", read as 0, is out of bounds (at least 1)"}},
        {programFile({{"WAIT", "-2s"}}),
         {"P.TX6:1: WAIT: param1 \"-2s\", read as -2, is out of bounds (at least 0)"}},
        {programFile({{"GO"}, {"LOOP", "1", "0"}}),
         {"P.TX6:2: LOOP: param2 \"0\" is out of bounds (at least 1)"}},
        {programFile({{"INPT", "10X", "1"}}), {"P.TX6:1: INPT: param1 \"10X\" is not 6 characters"}},
        {programFile({{"OUT", "10x01X"}}), {"P.TX6:1: OUT: param1 \"10x01X\" may hold only 0, 1 and X"}},
        {programFile({{"GO", "", "", "twenty-five characters..."}}),
         {"P.TX6:1: comment is 25 characters, over 24"}},
        {programFile({{"SETZ"}, {"GO"}, {"GOTO", "5"}}),
         {"P.TX6:3: GOTO: line 5 is outside the program (lines 1 to 3); the download refuses it: "
          "JUMP TO LINE 5 IS OUTSIDE"}},
        // UNTL's record carries no address, so only the run would go astray.
        {programFile({{"UNTL", "XXXXX1", "9"}, {"GO"}}),
         {"P.TX6:1: UNTL: line 9 is outside the program (lines 1 to 2)",
          "P.TX6:1: warning: UNTL: the card waits on this line until the inputs match; the branch to "
          "line 9 is the host run's only"}},
        {programFile({{"INPT", "1X0XXX", "1"}}),
         {"P.TX6:1: INPT: the download refuses it: INPUT PATTERN CANNOT BE SENT (the card's program "
          "language cannot hold this pattern)"}},
        {tooLong, {"P.TX6:43: the download refuses the program: PROGRAM TOO LONG: 300 OF 256 BYTES"}},
        {programFile({{"GO"}}) + "\"GO\",\"\",\"\"\r\n",
         {"P.TX6:2: the record has fewer than five fields (record 2, file line 2): the load refuses "
          "the file"}},
        {programFile({{"GO"}}) + "\"GO\",\"\",\"\",\"\",\"\r\n",
         {"P.TX6:2: a quoted field has no closing quote (record 2, file line 2): the load refuses "
          "the file"}},
        {tooManyRecords,
         {"P.TX6:1001: more than 1000 records (record 1001, file line 1001): the load refuses the file"}},
        // Warnings.
        {programFile({{"GO"}, {"GOTO", "2"}}),
         {"P.TX6:2: warning: GOTO to its own line runs for ever at full speed"}},
        {programFile({{"NUM", "1"}, {"GO"}, {"GOTO", "1"}}),
         {"P.TX6:3: warning: GOTO 1 loops for ever at full speed: the run goes 3 → 1 → 2 and "
          "nothing on the way waits (a WAIT above 0, FNSH, an input test)"}},
        {programFile({{"LOOP", "3", "2"}, {"SETZ"}, {"GO"}}),
         {"P.TX6:1: warning: LOOP to line 3 goes forward, past the lines between"}},
        {programFile({{"NUM", "1"}, {"GO"}, {"LOOP", "2", "10000"}}),
         {"P.TX6:3: warning: LOOP: 10000 reaches the card as 16 (1 byte)"}},
        {programFile({{"POS", "-100"}}), {"P.TX6:1: warning: POS: -100 reaches the card as 156 (2 bytes)"}},
        {programFile({{"NUM", "70000"}}), {"P.TX6:1: warning: NUM: 70000 reaches the card as 4464 (2 bytes)"}},
        {programFile({{"WAIT", "0.5"}}),
         {"P.TX6:1: warning: WAIT: 0.5 reaches the card as 0 (the card takes whole numbers)"}},
        {programFile({{"GO"}, {"LOOP", "1", "2.7"}}),
         {"P.TX6:2: warning: LOOP: 2.7 reaches the card as 3 (the card takes whole numbers)"}},
        {programFile({{"UNIT"}}),
         {"P.TX6:1: warning: \"UNIT\" is none of the editor's commands; only the host run knows it"}},
    };
    for (const auto& c : cases) {
        // The first expected message names the case in a failure report. front() needs a non-empty
        // list, so each row of this table must expect at least one problem. A file that should
        // pass belongs in the next test's table.
        SCOPED_TRACE(c.problems.front());
        EXPECT_EQ(problemTexts(c.bytes), c.problems);
    }
}

// What bites without a word: loops that only seem to wait, speeds the card
// changes, the card's run beside the host run's, the file's own form.
TEST(CheckProgram, WhatTheRunsAndTheLoadDoUnasked) {
    const char* const spin = " loops for ever at full speed: the run goes ";
    // Speed rows that set only one value show the state the checker starts from: base 1000 Hz and
    // maximum 5000 Hz. Later lines build on earlier ones, so after MAX 24444 the base of 999 is
    // reported against the 1363 Hz floor, while the BASE 1400 that follows is above it and passes.
    // Axes are tracked the same way. With B moving and only A switched on, NUM is fine because A
    // is at rest, and the FNSH then waits for A alone, so the next AXIS still finds B moving.
    const struct {
        std::string bytes;
        std::vector<std::string> problems;
    } cases[] = {
        // The way the run takes, a skipped WAIT not on it.
        {programFile({{"NUM", "1"}, {"GOTO", "4"}, {"WAIT", "1"}, {"GO"}, {"GOTO", "1"}}),
         {std::string("P.TX6:2: warning: GOTO 4") + spin +
          "2 → 4 → 5 → 1 and nothing on the way waits (a WAIT above 0, FNSH, an input test)"}},
        {programFile({{"WAIT", "0"}, {"UNTL", "XXXXXX", "1"}, {"GOTO", "1"}}),
         {std::string("P.TX6:3: warning: GOTO 1") + spin +
          "3 → 1 → 2 and nothing on the way waits (a WAIT above 0, FNSH, an input test)"}},
        {programFile({{"GO"}, {"INPT", "XXXXXX", "1"}}),
         {std::string("P.TX6:2: warning: INPT 1") + spin +
          "2 → 1 and nothing on the way waits (a WAIT above 0, FNSH, an input test)"}},
        {programFile({{"GO"}, {"INPT", "XXXXX1", "1"}}),
         {"P.TX6:2: warning: INPT: the card performs this INPT only after the move of line 1 ends "
          "(its run waits at each GO and HOME); the host run tests the inputs while the axis moves"}},
        // Loops that read inputs or finish without waiting: an input test
        // whose branch is its next line, an FNSH with no move (none, a GO
        // with no axis on, a GO of 0 steps) to wait for.
        {programFile({{"MAX", "20000"}, {"FNSH"}, {"GOTO", "1"}}),
         {"P.TX6:1: warning: MAX: with the maximum speed at 20000 Hz the base speed of 1000 Hz is "
          "below what the card can run; the card runs the base at 1363 Hz",
          std::string("P.TX6:3: warning: GOTO 1") + spin +
              "3 → 1 → 2 and nothing on the way waits (a WAIT above 0, FNSH, an input test); no "
              "move on the way gives its FNSH anything to wait for"}},
        {programFile({{"AXIS", "Q"}, {"GO"}, {"FNSH"}, {"INPT", "XXXXX1", "5"}, {"GOTO", "2"}}),
         {"P.TX6:1: warning: AXIS: the card's run skips it; only the host run switches axes on",
          std::string("P.TX6:5: warning: GOTO 2") + spin +
              "5 → 2 → 3 → 4 and nothing on the way waits (a WAIT above 0, FNSH, an input test); no "
              "move on the way gives its FNSH anything to wait for"}},
        {programFile({{"NUM", "0"}, {"GO"}, {"FNSH"}, {"GOTO", "1"}}),
         {"P.TX6:1: NUM: param1 \"0\" is out of bounds (at least 1)",
          std::string("P.TX6:4: warning: GOTO 1") + spin +
              "4 → 1 → 2 → 3 and nothing on the way waits (a WAIT above 0, FNSH, an input test); no "
              "move on the way gives its FNSH anything to wait for"}},
        {programFile({{"NUM", "1"}, {"GO"}, {"FNSH"}, {"GOTO", "1"}}), {}},
        {programFile({{"AXIS", "B"}, {"HOME", "0"}, {"FNSH"}, {"GOTO", "1"}}),
         {"P.TX6:1: warning: AXIS: the card's run skips it; only the host run switches axes on"}},
        {programFile({{"MAX", "30000"}}),
         {"P.TX6:1: warning: MAX: 30000 Hz is above the card's highest, 24444 Hz; the card runs at "
          "24444 Hz",
          "P.TX6:1: warning: MAX: with the maximum speed at 30000 Hz the base speed of 1000 Hz is "
          "below what the card can run; the card runs the base at 1363 Hz"}},
        // Every speed the card changes, also one inside the limits that the
        // maximum speed's divider cannot hold.
        {programFile({{"BASE", "1000"}, {"MAX", "24000"}}),
         {"P.TX6:2: warning: MAX: with the maximum speed at 24000 Hz the base speed of 1000 Hz is "
          "below what the card can run; the card runs the base at 1363 Hz"}},
        {programFile({{"MAX", "24000"}, {"BASE", "1200"}}),
         {"P.TX6:1: warning: MAX: with the maximum speed at 24000 Hz the base speed of 1000 Hz is "
          "below what the card can run; the card runs the base at 1363 Hz",
          "P.TX6:2: warning: BASE: 1200 Hz is below what the card can run with the maximum speed at "
          "24000 Hz; the card runs at 1363 Hz"}},
        {programFile({{"MAX", "1000"}, {"BASE", "2000"}}),
         {"P.TX6:2: warning: BASE: 2000 Hz is above what the card can run with the maximum speed at "
          "1000 Hz; the card runs at 955 Hz"}},
        {programFile({{"BASE", "400"}, {"MAX", "1000"}, {"BASE", "999"}, {"MAX", "24444"}, {"BASE", "1400"}}),
         {"P.TX6:4: warning: MAX: with the maximum speed at 24444 Hz the base speed of 999 Hz is "
          "below what the card can run; the card runs the base at 1363 Hz"}},
        // An input test on the card after a move with no FNSH between.
        {programFile({{"MAX", "5000"}, {"NUM", "20000"}, {"GO"}, {"UNTL", "XXXXX1", "4"}, {"OUT", "XXXXX1"},
                      {"FNSH"}, {"QUIT"}}),
         {"P.TX6:4: warning: UNTL: the card performs this UNTL only after the move of line 3 ends "
          "(its run waits at each GO and HOME); the host run tests the inputs while the axis moves"}},
        {programFile({{"HOME", "0"}, {"WAIT", "1"}, {"INPT", "1XXXXX", "5"}, {"FNSH"}, {"QUIT"}}),
         {"P.TX6:3: warning: INPT: the card performs this INPT only after the homing of line 1 ends "
          "(its run waits at each GO and HOME); the host run tests the inputs while the axis moves"}},
        {programFile({{"GO"}, {"FNSH"}, {"UNTL", "XXXXX1", "3"}, {"GO"}, {"UNTL", "XXXXXX", "1"}, {"QUIT"}}),
         {}},
        {programFile({{"BASE", "1"}}),
         {"P.TX6:1: warning: BASE: 1 Hz is below the card's lowest, 5 Hz; with the maximum speed at "
          "5000 Hz, the card runs at 341 Hz"}},
        {programFile({{"ACCL", "200"}}),
         {"P.TX6:1: warning: ACCL: 200 is outside the card's 1 to 127; the card takes 200 and the "
          "simulated card ramps at 200000 Hz/s"}},
        {"\"GO\",\"\",\"\",\"say \"hi\"\",\"\"\r\n",
         {"P.TX6:1: comment holds a double quote: the load ends the field there and drops \"hi\"\"\" "
          "(file line 1)"}},
        {"\xEF\xBB\xBF" + programFile({{"GO"}}),
         {"P.TX6:1: the file begins with a UTF-8 byte-order mark, which the load reads as part of "
          "line 1's command",
          "P.TX6:1: \"\xEF\xBB\xBF\"GO\"\" is not a command"}},
        {programFile({{"SETZ"}, {"GO"}}) + "\r\n",
         {"P.TX6:3: a blank line at the end of the file (record 3, file line 3): the load reads it "
          "as a record with fewer than five fields and refuses the file"}},
        // A card command while a move may still run, in line order: the
        // axes on follow the AXIS lines; FNSH, and the card's own run, wait.
        {programFile({{"NUM", "1000"}, {"GO"}, {"NUM", "71"}, {"FNSH"}, {"QUIT"}}),
         {"P.TX6:3: warning: NUM reaches axis A while the move of line 2 may still run; the card "
          "does not take it (FNSH before it)"}},
        {programFile({{"HOME", "1"}, {"ACCL", "5"}, {"FNSH"}, {"GO"}, {"WAIT", "1"}, {"BASE", "500"}}),
         {"P.TX6:2: warning: ACCL reaches axis A while the homing of line 1 may still run; the card "
          "does not take it (FNSH before it)",
          "P.TX6:6: warning: BASE reaches axis A while the move of line 4 may still run; the card "
          "does not take it (FNSH before it)"}},
        {programFile({{"GO"}, {"OUT", "1XXXXX"}, {"UNTL", "XXXXXX", "1"}, {"FNSH"}, {"GO"}}), {}},
        {programFile({{"AXIS", "B"}, {"GO"}, {"AXIS", "A"}, {"NUM", "5"}, {"FNSH"}, {"AXIS", "AB"}}),
         {"P.TX6:1: warning: AXIS: the card's run skips it; only the host run switches axes on",
          "P.TX6:3: warning: AXIS: the card's run skips it; only the host run switches axes on",
          "P.TX6:3: warning: AXIS reaches axis B while the move of line 2 may still run; the card "
          "does not take it (FNSH before it)",
          "P.TX6:6: warning: AXIS: the card's run skips it; only the host run switches axes on",
          "P.TX6:6: warning: AXIS reaches axis B while the move of line 2 may still run; the card "
          "does not take it (FNSH before it)"}},
        {"\"GO\",\"\",\"\"\r\n\"\",\"\"\r\n\"GO\"\r\n",
         {"P.TX6:2: the record has fewer than five fields (record 2, file line 3): the load refuses "
          "the file"}},
    };
    for (const auto& c : cases) {
        // The file itself names the case, because some rows expect no problem and have no first
        // message to show.
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(problemTexts(c.bytes), c.problems);
    }
    // What only one run meets is left out for the other.
    const std::string card = programFile({{"UNTL", "XXXXX1", "3"}, {"GO"}, {"GOTO", "1"}, {"INPT", "1X0XXX", "1"}});
    EXPECT_EQ(problemTexts(card, {true, false}), std::vector<std::string>{});
    // Three lines the host run takes as written: a command the editor does not offer, a fraction
    // of a second, and a count of 300 that does not fit the card's single byte.
    EXPECT_EQ(problemTexts(programFile({{"UNIT"}, {"WAIT", "0.5"}, {"LOOP", "1", "300"}}), {true, false}),
              std::vector<std::string>{});
    // Only the number is compared, since the table rows already pin down the wording: one problem
    // for the UNTL branch and one for the INPT pattern.
    EXPECT_EQ(problemTexts(card, {false, true}).size(), 2u);
    // A jump outside the program is a fault of both runs; the download's
    // refusal of it is the card's only.
    const std::string outside = programFile({{"GOTO", "5"}});
    // The host run gets the same fault without the clause about the download, so the choice of
    // runs changes the text of a problem and not just which problems are listed.
    EXPECT_EQ(problemTexts(outside, {true, false}),
              std::vector<std::string>{"P.TX6:1: GOTO: line 5 is outside the program (lines 1 to 1)"});
    EXPECT_EQ(problemTexts(outside, {false, true}),
              std::vector<std::string>{"P.TX6:1: GOTO: line 5 is outside the program (lines 1 to 1); the "
                                       "download refuses it: JUMP TO LINE 5 IS OUTSIDE"});
}

TEST(CheckProgram, JsonHasOneObjectPerProblem) {
    // The initialisers give line, field, whether it is a warning, message, code and run. The field
    // number and the run do not appear in the output, and the warning flag becomes the severity,
    // so false gives "error" and true gives "warning".
    const std::string json = tools::problemsJson(
        {{"A.TX6", {3, 2, false, "ACCL: param1 \"0\" is out of bounds", "out-of-bounds", tools::RunKind::Both}},
         {"B.TX6", {1, 0, true, "GOTO to its own line", "endless-loop", tools::RunKind::Host}}});
    // The whole string is compared, so the alphabetical order of the keys, the absence of spaces,
    // the escaped quotes in the message and the closing newline are all part of the format a
    // reader of this output can rely on.
    EXPECT_EQ(json,
              "[{\"code\":\"out-of-bounds\",\"file\":\"A.TX6\",\"line\":3,\"message\":\"ACCL: param1 "
              "\\\"0\\\" is out of bounds\",\"severity\":\"error\"},{\"code\":\"endless-loop\",\"file\":"
              "\"B.TX6\",\"line\":1,\"message\":\"GOTO to its own line\",\"severity\":\"warning\"}]\n");
    // No problems still give a complete JSON document, an empty array with its newline, and not
    // empty output.
    EXPECT_EQ(tools::problemsJson({}), "[]\n");
}

TEST(CheckProgram, EveryProblemInLineOrderAndATargetFaultToldOnce) {
    const std::string bytes = programFile({
        {"GOTO", "0", "", "a comment that is far too long"},
        {"FOO"},
        {"INPT", "1X0XXX", "7"},
    }) + "\"GO\"";
    // The problems are kept here, where problemTexts would return only their texts, because the
    // field numbers are checked afterwards.
    const std::vector<tools::CheckProblem> problems = tools::checkProgram(bytes);
    std::vector<std::string> texts;
    for (const auto& p : problems) texts.push_back(tools::problemText("P.TX6", p));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "P.TX6:1: GOTO: param1 \"0\" is out of bounds (at least 1)",
                         "P.TX6:1: comment is 30 characters, over 24",
                         "P.TX6:2: \"FOO\" is not a command",
                         "P.TX6:3: INPT: line 7 is outside the program (lines 1 to 3); the download "
                         "refuses it: JUMP TO LINE 7 IS OUTSIDE",
                         "P.TX6:4: the record has fewer than five fields (record 4, file line 4): "
                         "the load refuses the file",
                     }));
    // Fields count from 1 for the command, so 2 is param1 and 4 is the comment. The agreement test
    // below relies on this numbering to tell which value a problem is about.
    EXPECT_EQ(problems[0].field, 2);
    EXPECT_EQ(problems[1].field, 4);
}

// The checker and the editor's entries must agree on every bound: each
// value is typed into the real entry of each command, and the entry keeps it
// exactly when the checker finds nothing wrong with that field.
TEST(CheckProgram, AgreesWithTheEditorOnEveryValue) {
    // Chosen to fall on both sides of the limits: 8388608 and 8388609 with their negatives, and 1
    // and 1.0000001 for a range that ends at 1. Others are numbers with trailing letters, patterns
    // that are too short, too long or hold a lower-case x, and plain text. Every value goes to
    // every checked field, including those it was not meant for.
    const char* const values[] = {
        "0",      "1",       "0.5",      "-1",      "2",        "127",    "200",
        "65536",  "8388608", "8388609",  "-8388608", "-8388609", "abc",    "1e3",
        "3abc",   "-0",      "XXXXXX",   "10X",     "10x01X",   "1X0X1X", "0000000",
        "111111", "AB",      "1.0000001"};
    // A first value each two-value entry accepts, so that the second is asked.
    auto acceptedFirst = [](std::string_view mnemonic) {
        // LOOP asks for a line number first. The other commands that reach this with a second
        // value take an input pattern, and six X make a valid one.
        return mnemonic == "LOOP" ? "1" : "XXXXXX";
    };
    for (const console::CommandFacts& row : console::kCommandTable) {
        // Without an editor key there is no entry to type into, so there is nothing to compare the
        // checker with.
        if (!row.hasEditorKey()) continue;
        for (int field : {2, 3}) {
            // A field without a check has no bound on which the two sides could differ.
            if (console::fieldCheck(row, field) == console::Check::None) continue;
            for (const char* value : values) {
                SCOPED_TRACE(std::string(row.mnemonic) + " field " + std::to_string(field) + " = " +
                             value);
                // A new console for each value, so that neither typed keys nor a stored line is
                // left over from the value before. A kept line can then only come from this entry.
                testing_support::ConsoleFixture f;
                console::drawMainScreen(f.console);
                f.console.state.CurrentLine = 1;
                if (field == 3) f.keys.answer(acceptedFirst(row.mnemonic));
                f.keys.answer(value);
                // Refused: the entry asks again (after OUT's notice, which
                // takes the next key) and the empty answers cancel it.
                // Kept: the second value is given and the comment left empty.
                if (field == 2 && row.entry.asksSecondValue()) f.keys.answer("1");
                for (int k = 0; k < 3; ++k) f.keys.answer("");
                program::runCommandEntry(f.console, row);
                const console::ProgramLine& made = f.console.state.Store.at(1);
                // Kept means the command was stored and the field holds the typed text character
                // for character. An entry that rewrote the value, say "-0" as "0", would count as
                // not having kept it.
                const bool kept = made.command == row.mnemonic && made.field(field) == value;

                // The same line as a one-line program. The field not under test gets a value the
                // entry accepts, so that both sides judge the same input.
                Line line(std::string(row.mnemonic));
                line.param1 = field == 2 ? value : acceptedFirst(row.mnemonic);
                line.param2 = field == 3 ? value : (row.entry.asksSecondValue() ? "1" : "");
                bool fieldRefused = false;
                for (const tools::CheckProblem& p : tools::checkProgram(programFile({line}))) {
                    // Only problems tied to the field under test count, so a remark about the line
                    // as a whole does not disturb the comparison. Severity is not looked at: a
                    // warning carrying this field number would count as a refusal too, so a
                    // warning on a value the editor accepts must not carry it.
                    if (p.field == field) fieldRefused = true;
                }
                // Fails in both directions, when the checker objects to something the editor
                // stores and when it passes something the editor turns away.
                EXPECT_EQ(kept, !fieldRefused);
            }
        }
    }
}

}  // namespace
