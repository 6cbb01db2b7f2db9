// The TRX640 axis program language: record letters, operand layout and the
// byte encodings of input and output patterns. Shared by the program
// download (which writes records) and the simulated card (which runs them),
// so both sides agree byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace card {

// Letters of the program records and of the commands around them.
inline constexpr char kAccelerationLetter = 'A';
inline constexpr char kDecelerationLetter = 'D';
inline constexpr char kIndexNumberLetter = 'N';
inline constexpr char kPositionLetter = 'P';
inline constexpr char kGoLetter = 'G';
inline constexpr char kHomeLetter = 'H';
inline constexpr char kPlusLetter = '+';
inline constexpr char kMinusLetter = '-';
inline constexpr char kZeroLetter = 'Z';
inline constexpr char kBaseRateLetter = 'B';
inline constexpr char kMaxRateLetter = 'M';
inline constexpr char kDividerLetter = 'F';
inline constexpr char kLoopLetter = 'L';        // count, target address (GOTO: count 0)
inline constexpr char kInputBranchLetter = 'I';  // input pattern, target address
inline constexpr char kOutputLetter = 'O';       // output pattern, 2 bytes
inline constexpr char kQuitLetter = 'Q';         // ends a run; also the resynchronisation
inline constexpr char kUntilLetter = 'U';        // input pattern: wait until it matches
inline constexpr char kWaitLetter = 'W';         // whole seconds, 2 bytes
// Commands that are never stored as records.
inline constexpr char kReadBackLetter = 'V';      // register letter; queues its reply bytes
inline constexpr char kProgramHeaderLetter = 'E';  // first address, last address
inline constexpr char kRunLetter = 'R';            // start address
// Sent between the two operands of the loop and input-branch records; it
// travels on the wire but takes no place in program memory.
inline constexpr char kOperandSeparator = ',';

inline constexpr int kProgramMemorySize = 256;  // addresses 0..255

// How many operand bytes follow a letter the card knows (nullopt: unknown
// letter, which the card ignores).
constexpr std::optional<int> operandCount(char letter) {
    switch (letter) {
        case kGoLetter: case kPlusLetter: case kMinusLetter: case kZeroLetter:
        case kQuitLetter:
            return 0;
        case kAccelerationLetter: case kDecelerationLetter: case kHomeLetter:
        case kBaseRateLetter: case kMaxRateLetter: case kDividerLetter:
        case kUntilLetter: case kReadBackLetter: case kRunLetter:
            return 1;
        case kIndexNumberLetter: case kPositionLetter: case kLoopLetter:
        case kInputBranchLetter: case kOutputLetter: case kWaitLetter:
        case kProgramHeaderLetter:
            return 2;
        default:
            return std::nullopt;
    }
}

// True for the records whose two operands travel with a separator between them.
constexpr bool hasOperandSeparator(char letter) {
    return letter == kLoopLetter || letter == kInputBranchLetter;
}

// The place a record takes in program memory: its letter and operand bytes
// (the separator not counted). Unknown letters take their own byte only.
constexpr int recordBytes(char letter) { return 1 + operandCount(letter).value_or(0); }

// Output pattern: six characters, first for output bit 5, last for bit 0;
// "1" switches the output on, "0" off, "X" leaves it as it is. Encoded as
// one two-byte number: low byte = outputs to switch on, high byte = outputs
// to switch off. nullopt unless exactly six of "0", "1", "X".
constexpr std::optional<int> encodeOutputPattern(std::string_view pattern) {
    if (pattern.size() != 6) return std::nullopt;
    int on = 0;
    int off = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        const int bit = 1 << (5 - i);
        switch (pattern[i]) {
            case '1': on |= bit; break;
            case '0': off |= bit; break;
            case 'X': break;
            default: return std::nullopt;
        }
    }
    return on | (off << 8);
}

// The output register after an output pattern: switch off, then on.
constexpr std::uint8_t applyOutputPattern(std::uint8_t outputs, int pattern) {
    const int on = pattern & 0x3F;
    const int off = (pattern >> 8) & 0x3F;
    return static_cast<std::uint8_t>((outputs & ~off) | on);
}

// Input pattern byte. Six three-state positions do not fit one byte, so the
// byte has three forms:
//   bit 7 = 0           exact: bits 0..5 = required state of I1..I6 (1 = active)
//   bit 7 = 1, bit 6 = 0 bits 0..5 = inputs that must be active, the rest don't care
//   bit 7 = 1, bit 6 = 1 bits 0..5 = inputs that must be NOT active, the rest don't care
inline constexpr std::uint8_t kInputPatternSome = 0x80;
inline constexpr std::uint8_t kInputPatternInactive = 0x40;

// Six characters, first for I6, last for I1: "1" active, "0" not active,
// "X" don't care. nullopt for a malformed pattern and for one that mixes
// "0", "1" and "X", which no form of the byte can express.
constexpr std::optional<std::uint8_t> encodeInputPattern(std::string_view pattern) {
    if (pattern.size() != 6) return std::nullopt;
    int ones = 0;
    int zeros = 0;
    bool anyDontCare = false;
    for (std::size_t i = 0; i < 6; ++i) {
        const int bit = 1 << (5 - i);
        switch (pattern[i]) {
            case '1': ones |= bit; break;
            case '0': zeros |= bit; break;
            case 'X': anyDontCare = true; break;
            default: return std::nullopt;
        }
    }
    if (!anyDontCare) return static_cast<std::uint8_t>(ones);
    if (zeros == 0) return static_cast<std::uint8_t>(kInputPatternSome | ones);
    if (ones == 0) {
        return static_cast<std::uint8_t>(kInputPatternSome | kInputPatternInactive | zeros);
    }
    return std::nullopt;
}

// Whether the inputs that are on (bit n-1 set = input n active) match a
// pattern byte.
constexpr bool inputPatternMatches(std::uint8_t pattern, std::uint8_t inputsOnMask) {
    const int states = pattern & 0x3F;
    const int on = inputsOnMask & 0x3F;
    if ((pattern & kInputPatternSome) == 0) return on == states;
    if ((pattern & kInputPatternInactive) == 0) return (on & states) == states;
    return (on & states) == 0;
}

}  // namespace card
