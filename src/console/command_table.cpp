#include "console/command_table.h"

#include <cctype>
#include <cstring>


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

std::optional<FieldFault> answerFault(Check check, const std::string& answer) {
    return valueFault(check, answer, numericValue(answer));
}

std::optional<FieldFault> valueFault(Check check, const std::string& answer, float value) {
    if (answer.empty()) return FieldFault::Missing;
    // A double quote is no pattern character, so a pattern holding one is
    // refused for its characters, as OUT's notice says.
    if (check == Check::Pattern || check == Check::PatternWithNotices) return patternFault(answer);
    if (holdsDoubleQuote(answer)) return FieldFault::HoldsDoubleQuote;
    if (!withinBounds(check, value)) return FieldFault::OutOfBounds;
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

}  // namespace console
