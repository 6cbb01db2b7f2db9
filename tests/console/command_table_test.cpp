/*
 * Checks what one line of a program amounts to: the bytes its record takes in a download, the
 * fields at fault when it is entered, and the values its text reads as. Each test walks a table of
 * hand-written lines and compares the results with literals. Every line goes through lineFacts
 * first, and the entry check takes both the line and those facts. No card or clock is involved.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "card/program_language.h"
#include "console/command_table.h"
#include "console/line_facts.h"

namespace {

using console::FieldFault;
using console::FieldProblem;
using console::ProgramLine;

// Parameters left out become empty strings, which count as Missing where the command needs a
// value. The fields are filled by position, so the order of ProgramLine's members matters here.
ProgramLine line(std::string command, std::string param1 = "", std::string param2 = "",
                 std::string comment = "") {
    return {std::move(command), std::move(param1), std::move(param2), std::move(comment), ""};
}

// The length counts the command letter but not the separator sent before a jump target: GOTO is
// letter, count and target, so 3. Names must match exactly, case and trailing blank included.
TEST(CommandTable, RecordLengthsOfTheDownload) {
    const struct {
        const char* mnemonic;
        int length;
    } cases[] = {
        {"ACCL", 2}, {"BASE", 6}, {"DECL", 2}, {"GO", 1},   {"GOTO", 3}, {"HOME", 2},
        {"INPT", 3}, {"LOOP", 3}, {"MAX", 6},  {"NUM", 3},  {"OUT", 3},  {"POS", 3},
        {"QUIT", 1}, {"UNTL", 2}, {"WAIT", 3}, {"SETZ", 1}, {"DIR+", 1}, {"DIR-", 1},
        // performed by the host run only, or no command at all
        {"FNSH", 0}, {"AXIS", 0}, {"UNIT", 0}, {"accl", 0}, {"GO ", 0},  {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console::lineFacts(line(c.mnemonic)).recordLength(), c.length) << c.mnemonic;
    }
}

// Fields are numbered 1 for the command, 2 and 3 for its parameters and 4 for the comment. An
// unknown command hides the other faults: "go" with the 25-character comment reports field 1
// alone.
TEST(CommandTable, EntryProblemsJudgeTheFieldsTheEntryAsksFor) {
    const std::string comment25(25, 'c');
    const struct {
        ProgramLine line;
        std::vector<FieldProblem> problems;
    } cases[] = {
        {line("ACCL", "200"), {}},
        {line("ACCL", "0"), {{2, FieldFault::OutOfBounds}}},
        {line("ACCL", "FAST"), {{2, FieldFault::OutOfBounds}}},
        {line("HOME", "0.5"), {}},
        {line("HOME", "-1"), {{2, FieldFault::OutOfBounds}}},
        {line("POS", "-8388608"), {}},
        {line("POS", "8388609"), {{2, FieldFault::OutOfBounds}}},
        {line("WAIT", "0"), {}},
        {line("AXIS", ""), {{2, FieldFault::Missing}}},
        {line("AXIS", "Q"), {}},
        {line("LOOP", "2", ""), {{3, FieldFault::Missing}}},
        {line("LOOP", "0", "0"), {{2, FieldFault::OutOfBounds}, {3, FieldFault::OutOfBounds}}},
        {line("INPT", "10001", "3"), {{2, FieldFault::WrongLength}}},
        {line("UNTL", "x010X1", "3"), {{2, FieldFault::NotPatternCharacters}}},
        {line("OUT", "0XX101"), {}},
        // a command without values: only its comment is judged
        {line("GO", "junk", "junk", comment25), {{4, FieldFault::CommentTooLong}}},
        {line("WAIT", "2.5", "", "say \"hi\""), {{4, FieldFault::HoldsDoubleQuote}}},
        {line("NUM", "\"5\""), {{2, FieldFault::HoldsDoubleQuote}}},
        {line("go", "", "", comment25), {{1, FieldFault::UnknownCommand}}},
    };
    // Whole vectors are compared, so the order of the problems counts too: LOOP "0" "0" must give
    // field 2 before field 3.
    for (const auto& c : cases) {
        EXPECT_EQ(console::entryProblems(c.line, console::lineFacts(c.line)), c.problems)
            << c.line.command << " " << c.line.param1 << " " << c.line.param2;
    }
}

TEST(LineFacts, ReadFromTheLinesTextOnce) {
    const struct {
        ProgramLine line;
        const char* row;  // nullptr: no row
        float value1;
        float value2;
        std::optional<std::int32_t> jumpTarget;
        // nullopt marks a pattern that cannot be encoded, while 0.0 also stands for lines without
        // an operand. HOME is not rounded: 0.5 gives 1, where half-to-even would give 0.
        std::optional<double> recordOperand;
        int recordLength;
    } cases[] = {
        {line("GOTO", "2.5"), "GOTO", 2.5f, 0, 2, 0.0, 3},  // halves go to even; a GOTO never counts
        {line("LOOP", "3.5", "5"), "LOOP", 3.5f, 5, 4, 5.0, 3},  // the repeat count
        {line("INPT", "XXXXXX", "7"), "INPT", 0, 7, 7, *card::encodeInputPattern("XXXXXX"), 3},
        {line("UNTL", "1XXXXX", "5"), "UNTL", 1, 5, 5, *card::encodeInputPattern("1XXXXX"), 2},
        {line("INPT", "10XXXX", "7"), "INPT", 10, 7, 7, std::nullopt, 3},  // no byte mixes 0, 1, X
        {line("OUT", "1XXXX0"), "OUT", 1, 0, std::nullopt, *card::encodeOutputPattern("1XXXX0"), 3},
        {line("ACCL", "12AB", "3"), "ACCL", 12, 0, std::nullopt, 12.0, 2},
        {line("HOME", "0.5"), "HOME", 0.5f, 0, std::nullopt, 1.0, 2},
        {line("HOME", "0"), "HOME", 0, 0, std::nullopt, 0.0, 2},
        {line("FNSH", "9"), "FNSH", 0, 0, std::nullopt, 0.0, 0},  // values not asked for are not read
        {line("goto", "3"), nullptr, 0, 0, std::nullopt, 0.0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.command + " " + c.line.param1 + " " + c.line.param2);
        const console::LineFacts facts = console::lineFacts(c.line);
        // Compares pointers: the facts must refer to the very entry findCommand returns, not to an
        // equal copy.
        EXPECT_EQ(facts.row, c.row == nullptr ? nullptr : console::findCommand(c.row));
        EXPECT_FLOAT_EQ(facts.value1, c.value1);
        EXPECT_FLOAT_EQ(facts.value2, c.value2);
        EXPECT_EQ(facts.jumpTarget, c.jumpTarget);
        EXPECT_EQ(facts.recordOperand, c.recordOperand);
        EXPECT_EQ(facts.recordLength(), c.recordLength);
    }
}

}  // namespace
