#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/program_language.h"
#include "console/command_table.h"

namespace {

using console::FieldFault;
using console::FieldProblem;
using console::ProgramLine;

ProgramLine line(std::string command, std::string param1 = "", std::string param2 = "",
                 std::string comment = "") {
    return {std::move(command), std::move(param1), std::move(param2), std::move(comment), ""};
}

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
    for (const auto& c : cases) EXPECT_EQ(console::recordLength(c.mnemonic), c.length) << c.mnemonic;
}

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
    for (const auto& c : cases) {
        EXPECT_EQ(console::entryProblems(c.line), c.problems)
            << c.line.command << " " << c.line.param1 << " " << c.line.param2;
    }
}

TEST(CommandTable, JumpTargetsAndRecordOperands) {
    EXPECT_EQ(console::jumpTarget(line("GOTO", "2.5")), 2) << "halves go to even";
    EXPECT_EQ(console::jumpTarget(line("LOOP", "3.5", "9")), 4);
    EXPECT_EQ(console::jumpTarget(line("INPT", "XXXXXX", "7")), 7);
    EXPECT_EQ(console::jumpTarget(line("UNTL", "XXXXXX", "5")), 5);
    EXPECT_EQ(console::jumpTarget(line("ACCL", "3", "3")), std::nullopt);
    EXPECT_EQ(console::jumpTarget(line("goto", "3")), std::nullopt);

    const auto operand = [](const ProgramLine& l) {
        return console::recordOperand(*console::findCommand(l.command), l);
    };
    EXPECT_EQ(operand(line("HOME", "0.5")), 1.0);
    EXPECT_EQ(operand(line("HOME", "0")), 0.0);
    EXPECT_EQ(operand(line("LOOP", "2", "5")), 5.0) << "the repeat count";
    EXPECT_EQ(operand(line("GOTO", "2", "5")), 0.0) << "a GOTO never counts";
    EXPECT_EQ(operand(line("OUT", "1XXXX0")), *card::encodeOutputPattern("1XXXX0"));
    EXPECT_EQ(operand(line("UNTL", "1XXXXX")), *card::encodeInputPattern("1XXXXX"));
    EXPECT_EQ(operand(line("INPT", "10XXXX")), std::nullopt) << "no form of the byte mixes 0, 1, X";
}

}  // namespace
