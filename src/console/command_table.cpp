#include "console/command_table.h"

#include <cctype>
#include <cstring>

#include "card/card_link.h"

namespace console {

namespace {

// Every mnemonic and every editor key names one row only.
constexpr bool rowsAreDistinct() {
    for (std::size_t i = 0; i < kCommandTable.size(); ++i) {
        for (std::size_t j = i + 1; j < kCommandTable.size(); ++j) {
            if (kCommandTable[i].mnemonic == kCommandTable[j].mnemonic) return false;
            for (const char* k = kCommandTable[i].keys; *k != '\0'; ++k) {
                for (const char* l = kCommandTable[j].keys; *l != '\0'; ++l) {
                    if (*k == *l) return false;
                }
            }
        }
    }
    return true;
}
static_assert(rowsAreDistinct(), "a mnemonic or an editor key names two rows");

// Every record letter is one the card's language knows, and a jump's letter
// takes two operand bytes: its own operand and the target's address.
constexpr bool recordsFitTheCardLanguage() {
    for (const CommandFacts& row : kCommandTable) {
        const RecordForm form = row.record.form;
        if (form != RecordForm::Command && form != RecordForm::Jump) continue;
        if (!card::operandCount(row.record.letter)) return false;
        if (form == RecordForm::Jump && row.record.operandBytes() != 2) return false;
        if (form == RecordForm::Jump && !card::hasOperandSeparator(row.record.letter)) return false;
    }
    return true;
}
static_assert(recordsFitTheCardLanguage(), "a record letter does not fit the card's language");

bool isPatternCharacter(char ch) { return ch == '0' || ch == '1' || ch == 'X'; }

std::optional<FieldFault> patternFault(const std::string& answer) {
    if (answer.size() != kPatternLength) return FieldFault::WrongLength;
    for (char ch : answer) {
        if (!isPatternCharacter(ch)) return FieldFault::NotPatternCharacters;
    }
    return std::nullopt;
}

// Program files keep every field between double quotes and have no escape
// for one inside, so no field may hold a double quote.
bool holdsDoubleQuote(const std::string& text) { return text.find('"') != std::string::npos; }

bool withinBounds(Check check, float value) {
    switch (check) {
        case Check::AtLeastOne: return value >= 1.0f;
        case Check::AtLeastZero: return value >= 0.0f;
        case Check::ZeroToOne: return value >= 0.0f && value <= 1.0f;
        case Check::Position: return value >= -kPositionLimit && value <= kPositionLimit;
        case Check::Any: return true;
        case Check::None:
        case Check::Pattern:
        case Check::PatternWithNotices: return false;
    }
    return false;
}

void addFault(std::vector<FieldProblem>& problems, int field, std::optional<FieldFault> fault) {
    if (fault) problems.push_back({field, *fault});
}

}  // namespace

const CommandFacts* findCommand(std::string_view mnemonic) {
    for (const CommandFacts& row : kCommandTable) {
        if (row.mnemonic == mnemonic) return &row;
    }
    return nullptr;
}

const CommandFacts* commandForKey(char key) {
    if (key == '\0') return nullptr;
    const char wanted = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    for (const CommandFacts& row : kCommandTable) {
        if (std::strchr(row.keys, wanted) != nullptr) return &row;
    }
    return nullptr;
}

int recordLength(std::string_view mnemonic) {
    const CommandFacts* row = findCommand(mnemonic);
    return row == nullptr ? 0 : row->record.length();
}

std::optional<double> recordOperand(const CommandFacts& row, const ProgramLine& line) {
    switch (row.record.operand) {
        case Operand::None:
        case Operand::NoRepeat: return 0.0;
        case Operand::Param1: return numericValue(line.param1);
        case Operand::Param2: return numericValue(line.param2);
        case Operand::HomingType: return numericValue(line.param1) != 0 ? 1.0 : 0.0;
        case Operand::InputPattern:
            if (auto byte = card::encodeInputPattern(line.param1)) return *byte;
            return std::nullopt;
        case Operand::OutputPattern:
            if (auto word = card::encodeOutputPattern(line.param1)) return *word;
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<FieldFault> answerFault(Check check, const std::string& answer) {
    if (answer.empty()) return FieldFault::Missing;
    // A double quote is no pattern character, so a pattern holding one is
    // refused for its characters, as OUT's notice says.
    if (check == Check::Pattern || check == Check::PatternWithNotices) return patternFault(answer);
    if (holdsDoubleQuote(answer)) return FieldFault::HoldsDoubleQuote;
    if (!withinBounds(check, numericValue(answer))) return FieldFault::OutOfBounds;
    return std::nullopt;
}

bool passesCheck(Check check, const std::string& answer) {
    return !answerFault(check, answer).has_value();
}

std::optional<FieldFault> commentFault(const std::string& comment) {
    if (comment.size() > kMaxCommentLength) return FieldFault::CommentTooLong;
    if (holdsDoubleQuote(comment)) return FieldFault::HoldsDoubleQuote;
    return std::nullopt;
}

Check fieldCheck(const CommandFacts& row, int field) {
    if (field == 2) return row.entry.check;
    if (field == 3 && row.entry.asksSecondValue()) return Check::AtLeastOne;
    return Check::None;
}

std::vector<FieldProblem> entryProblems(const ProgramLine& line) {
    std::vector<FieldProblem> problems;
    const CommandFacts* row = findCommand(line.command);
    if (row == nullptr) {
        problems.push_back({1, FieldFault::UnknownCommand});
        return problems;
    }
    for (int field : {2, 3}) {
        const Check check = fieldCheck(*row, field);
        if (check != Check::None) addFault(problems, field, answerFault(check, line.field(field)));
    }
    addFault(problems, 4, commentFault(line.comment));
    return problems;
}

std::optional<std::int32_t> jumpTarget(const ProgramLine& line) {
    const CommandFacts* row = findCommand(line.command);
    if (row == nullptr) return std::nullopt;
    switch (row->jumpField) {
        case JumpField::None: return std::nullopt;
        case JumpField::Param1: return card::RoundForCard(numericValue(line.param1));
        case JumpField::Param2: return card::RoundForCard(numericValue(line.param2));
    }
    return std::nullopt;
}

}  // namespace console
