// What a program line means, read once from its text: the row of its
// command, the values of its parameters, the line it may go to and the
// number its record carries. The download, the host run and the program
// check work from these facts; none of them reads a line's text for a number
// again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "console/command_table.h"
#include "console/state.h"

namespace console {

struct LineFacts {
    const CommandFacts* row = nullptr;  // nullptr: the command is no mnemonic of the table
    // The numeric values of param1 and param2, read for the values the
    // command's entry asks for (fieldCheck); 0 for the others.
    float value1 = 0.0f;
    float value2 = 0.0f;
    // The line the command may go to instead of the next one (GOTO and LOOP:
    // param1; INPT and UNTL: param2), rounded to a whole number, halves to
    // even; nullopt for the other commands.
    std::optional<std::int32_t> jumpTarget;
    // The number that follows the letter of the line's record, by its row's
    // operand (the patterns as the card's language encodes them; 0 when the
    // row has no operand or no row); nullopt for a pattern the card's
    // language cannot express.
    std::optional<double> recordOperand;

    // The row of a command that has a record; nullptr for the others.
    const CommandFacts* recordRow() const;
    // The bytes the line's record takes in the card's program memory; 0 for
    // a command without a record and for any text that is no mnemonic.
    int recordLength() const;
};

LineFacts lineFacts(const ProgramLine& line);

// The facts of lines 1 to `count` of the store: element k - 1 is line k.
std::vector<LineFacts> programFacts(const ProgramStore& store, int count);

// The facts of the store's lines, each read the first time it is asked for,
// so that a host run, which performs its lines over and over, reads each
// line once. Valid while no line of the store changes (a run edits none).
class StoreFacts {
public:
    explicit StoreFacts(const ProgramStore& store) : store_(store) {}
    // Line k; a k outside the table reads as an empty line, as the store's.
    const LineFacts& at(int k);

private:
    const ProgramStore& store_;
    std::vector<std::optional<LineFacts>> lines_ =
        std::vector<std::optional<LineFacts>>(kLastLine + 1);
    LineFacts outside_ = lineFacts(ProgramLine{});
};

// The fields of a line that the editor's entry for its command would refuse,
// in field order: the values the command asks for (those it does not ask for
// are not judged) and the comment. An unknown command gives only field 1.
std::vector<FieldProblem> entryProblems(const ProgramLine& line, const LineFacts& facts);

}  // namespace console
