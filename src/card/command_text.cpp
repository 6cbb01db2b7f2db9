/*
 * Renders commands and pattern values as text without changing any state. commandText() checks the
 * operand count against the language first, which is what lets its cases index operands directly.
 * Incomplete or unknown commands, and letters with no special layout, fall through to bytesText().
 */
#include "card/command_text.h"

#include <optional>

#include "card/program_language.h"

namespace card {

namespace {

std::string bytesText(char letter, std::span<const std::uint8_t> operands) {
    std::string text(1, letter);
    for (std::uint8_t b : operands) text += " " + std::to_string(b);
    return text;
}

}  // namespace

std::string inputPatternText(std::uint8_t pattern) {
    std::string text;
    for (int bit = 5; bit >= 0; --bit) {
        const bool set = (pattern >> bit) & 1;
        // The form bits decide what a clear bit means: 0x21 is exact and gives "100001", 0xA0
        // gives "1XXXXX" and 0xC1 gives "XXXXX0".
        if ((pattern & kInputPatternSome) == 0) {
            text += set ? '1' : '0';
        } else if ((pattern & kInputPatternInactive) == 0) {
            text += set ? '1' : 'X';
        } else {
            text += set ? '0' : 'X';
        }
    }
    return text;
}

std::string outputPatternText(int pattern) {
    std::string text;
    for (int bit = 5; bit >= 0; --bit) {
        const bool on = (pattern >> bit) & 1;
        // The off mask sits in the high byte, so 0x0120 has bit 5 on and bit 0 off: "1XXXX0".
        const bool off = (pattern >> (bit + 8)) & 1;
        text += on && off ? '?' : on ? '1' : off ? '0' : 'X';
    }
    return text;
}

std::string commandText(char letter, std::span<const std::uint8_t> operands) {
    const std::optional<int> count = operandCount(letter);
    if (!count || static_cast<int>(operands.size()) != *count) return bytesText(letter, operands);
    const std::string head = std::string(1, letter) + " ";
    // Call this only for two-operand letters, since it reads operands[1]. Low byte first: 144 and
    // 1 give 144 + 256 = 400.
    const auto word = [&] { return operands[0] | (operands[1] << 8); };
    switch (letter) {
        case kIndexNumberLetter:
        case kPositionLetter:
        case kWaitLetter:
            return head + std::to_string(word());
        case kOutputLetter:
            return head + outputPatternText(word());
        case kLoopLetter:
            return head + std::to_string(operands[0]) + "," + std::to_string(operands[1]);
        case kInputBranchLetter:
            return head + inputPatternText(operands[0]) + "," + std::to_string(operands[1]);
        case kUntilLetter:
            return head + inputPatternText(operands[0]);
        case kReadBackLetter:
            return std::string(1, letter) + static_cast<char>(operands[0]);
        default:
            return bytesText(letter, operands);
    }
}

}  // namespace card
