/*
 * Sends single commands to an axis and works the board's general-purpose inputs and outputs. The
 * named axis functions only choose a letter and pass through SendAxisCommand(), so letter, number
 * length and status are handled in one place. The port functions take no axis and go straight to
 * the board's registers; SetOutputs() reports no status.
 */
#include "card/commands.h"

#include "card/program_language.h"

namespace card {

CardStatus SendAxisCommand(CardLink& link, int boardAddress, int axisNumber, char letter,
                           double value) {
    // An unknown letter counts as having no operand, so it is still sent, with a byte count of 0
    // for the number.
    const int byteCount = operandCount(letter).value_or(0);
    if (SendText(link, boardAddress, axisNumber, {&letter, 1}) != kDone) return kTimedOut;
    return SendNumber(link, boardAddress, axisNumber, value, byteCount);
}

CardStatus SetAcceleration(CardLink& link, int boardAddress, int axisNumber, double value) {
    return SendAxisCommand(link, boardAddress, axisNumber, kAccelerationLetter, value);
}

CardStatus SetDeceleration(CardLink& link, int boardAddress, int axisNumber, double value) {
    return SendAxisCommand(link, boardAddress, axisNumber, kDecelerationLetter, value);
}

CardStatus SetIndexNumber(CardLink& link, int boardAddress, int axisNumber, double value) {
    return SendAxisCommand(link, boardAddress, axisNumber, kIndexNumberLetter, value);
}

CardStatus SetPosition(CardLink& link, int boardAddress, int axisNumber, double value) {
    return SendAxisCommand(link, boardAddress, axisNumber, kPositionLetter, value);
}

CardStatus GoIndex(CardLink& link, int boardAddress, int axisNumber) {
    return SendAxisCommand(link, boardAddress, axisNumber, kGoLetter);
}

CardStatus Home(CardLink& link, int boardAddress, int axisNumber, double homingType) {
    return SendAxisCommand(link, boardAddress, axisNumber, kHomeLetter, homingType);
}

CardStatus DirectionPlus(CardLink& link, int boardAddress, int axisNumber) {
    return SendAxisCommand(link, boardAddress, axisNumber, kPlusLetter);
}

CardStatus DirectionMinus(CardLink& link, int boardAddress, int axisNumber) {
    return SendAxisCommand(link, boardAddress, axisNumber, kMinusLetter);
}

CardStatus ZeroPosition(CardLink& link, int boardAddress, int axisNumber) {
    return SendAxisCommand(link, boardAddress, axisNumber, kZeroLetter);
}

void SetOutputs(CardLink& link, int boardAddress, const std::array<float, 6>& states) {
    float sum = 0.0f;
    // The first state carries bit 5 and the last bit 0, the weight halving each time: {1, 0, 0, 0,
    // 0, 1} sums to 32 + 1 = 33.
    float weight = 32.0f;
    for (float state : states) {
        sum += state * weight;
        weight /= 2.0f;
    }
    const auto value = static_cast<std::uint8_t>(RoundForCard(sum) & 0xFF);
    WriteOutputRegister(link, boardAddress, value);
}

int ReadInput(CardLink& link, int boardAddress, int inputNumber) {
    // The register is read before the range check, so an invalid input number still causes one
    // port read.
    int value = ReadInputRegister(link, boardAddress);
    if (inputNumber < 1 || inputNumber > 6) return 1;
    // Successive subtraction of the weights above the input's own bit (all of
    // them down to 2 for input 1); the register is active-low, so a set bit
    // means the input is off. Equal to a bit test while bits 6 and 7 read 0.
    const int ownWeight = 1 << (inputNumber - 1);
    for (int weight : {32, 16, 8, 4, 2}) {
        // The first condition leaves the input's own weight in place. For input 3 and a register
        // of 44, 32 and 8 are subtracted, 4 remains, and the result is 0 (off).
        if (weight >= 2 * ownWeight && value >= weight) value -= weight;
    }
    const bool off = inputNumber == 1 ? value == 1 : value >= ownWeight;
    return off ? 0 : 1;
}

}  // namespace card
