#include "console/line_facts.h"

#include "card/card_link.h"
#include "card/program_language.h"

namespace console {

namespace {

std::optional<std::int32_t> jumpTargetOf(const CommandFacts& row, const LineFacts& facts) {
    switch (row.jumpField) {
        case JumpField::None: return std::nullopt;
        case JumpField::Param1: return card::RoundForCard(facts.value1);
        case JumpField::Param2: return card::RoundForCard(facts.value2);
    }
    return std::nullopt;
}

std::optional<double> recordOperandOf(const CommandFacts& row, const ProgramLine& line,
                                      const LineFacts& facts) {
    switch (row.record.operand) {
        case Operand::None:
        case Operand::NoRepeat: return 0.0;
        case Operand::Param1: return facts.value1;
        case Operand::Param2: return facts.value2;
        case Operand::HomingType: return facts.value1 != 0 ? 1.0 : 0.0;
        case Operand::InputPattern:
            if (auto byte = card::encodeInputPattern(line.param1)) return *byte;
            return std::nullopt;
        case Operand::OutputPattern:
            if (auto word = card::encodeOutputPattern(line.param1)) return *word;
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

const CommandFacts* LineFacts::recordRow() const {
    return row != nullptr && row->record.form != RecordForm::None ? row : nullptr;
}

int LineFacts::recordLength() const { return row == nullptr ? 0 : row->record.length(); }

LineFacts lineFacts(const ProgramLine& line) {
    LineFacts facts;
    facts.row = findCommand(line.command);
    if (facts.row == nullptr) {
        facts.recordOperand = 0.0;
        return facts;
    }
    // Only the values the command's entry asks for mean anything: every
    // jump, record operand and host step reads one of those.
    if (fieldCheck(*facts.row, 2) != Check::None) facts.value1 = numericValue(line.param1);
    if (fieldCheck(*facts.row, 3) != Check::None) facts.value2 = numericValue(line.param2);
    facts.jumpTarget = jumpTargetOf(*facts.row, facts);
    facts.recordOperand = recordOperandOf(*facts.row, line, facts);
    return facts;
}

std::vector<LineFacts> programFacts(const ProgramStore& store, int count) {
    std::vector<LineFacts> facts;
    facts.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int k = 1; k <= count; ++k) facts.push_back(lineFacts(store.at(k)));
    return facts;
}

const LineFacts& StoreFacts::at(int k) {
    if (k < 0 || k > kLastLine) return outside_;
    std::optional<LineFacts>& line = lines_[static_cast<std::size_t>(k)];
    if (!line) line = lineFacts(store_.at(k));
    return *line;
}

std::vector<FieldProblem> entryProblems(const ProgramLine& line, const LineFacts& facts) {
    std::vector<FieldProblem> problems;
    if (facts.row == nullptr) {
        problems.push_back({1, FieldFault::UnknownCommand});
        return problems;
    }
    for (int field : {2, 3}) {
        const Check check = fieldCheck(*facts.row, field);
        if (check == Check::None) continue;
        const float value = field == 2 ? facts.value1 : facts.value2;
        if (auto fault = valueFault(check, line.field(field), value)) {
            problems.push_back({field, *fault});
        }
    }
    if (auto fault = commentFault(line.comment)) problems.push_back({4, *fault});
    return problems;
}

}  // namespace console
