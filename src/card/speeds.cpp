#include "card/speeds.h"

#include <cmath>

#include "card/commands.h"
#include "card/program_language.h"

namespace card {

namespace {

// The console's numbers are single precision, so the encoding is done in float.
constexpr float kK = static_cast<float>(kStepClock);
constexpr float kDividerScale = 450.0f;
constexpr float kPeriodOffsetF = static_cast<float>(kPeriodOffset);
constexpr float kPeriodStepF = static_cast<float>(kPeriodStep);
constexpr float kRoundingOffset = 0.5f;

constexpr float kBaseLowest = 5.0f, kBaseHighest = 20000.0f;
constexpr float kMaxLowest = 100.0f, kMaxHighest = 24444.0f;
constexpr int kBaseRateLowest = 1, kBaseRateHighest = 254;

// Raises a speed to `lowest` or lowers it to `highest`; NaN counts as the
// lowest speed so that it never reaches the integer conversions below.
float limitSpeed(double speed, float lowest, float highest) {
    const auto value = static_cast<float>(speed);
    if (!(value >= lowest)) return lowest;
    return value > highest ? highest : value;
}

// Nearest register value to the period of `speed` with divider F.
int rateFor(float speed, float divider) {
    return static_cast<int>(
        std::floor((kPeriodOffsetF - kK / (speed * divider)) / kPeriodStepF + kRoundingOffset));
}

CardStatus SetBaseRegister(CardLink& link, int boardAddress, int axisNumber, int value) {
    return SendAxisCommand(link, boardAddress, axisNumber, kBaseRateLetter, value);
}
CardStatus SetMaxRegister(CardLink& link, int boardAddress, int axisNumber, int value) {
    return SendAxisCommand(link, boardAddress, axisNumber, kMaxRateLetter, value);
}
CardStatus SetRangeRegister(CardLink& link, int boardAddress, int axisNumber, int value) {
    return SendAxisCommand(link, boardAddress, axisNumber, kDividerLetter, value);
}

}  // namespace

SpeedRegisters EncodeSpeeds(double baseSpeed, double maxSpeed) {
    const float base = limitSpeed(baseSpeed, kBaseLowest, kBaseHighest);
    const float max = limitSpeed(maxSpeed, kMaxLowest, kMaxHighest);
    const float divider = std::floor(kK / (max * kDividerScale));
    int baseRate = rateFor(base, divider);
    if (baseRate < kBaseRateLowest) baseRate = kBaseRateLowest;
    if (baseRate > kBaseRateHighest) baseRate = kBaseRateHighest;
    return {static_cast<int>(divider), baseRate, rateFor(max, divider)};
}

double StepRate(int divider, int rate) {
    constexpr int kDividerCounts = 256;
    const int counts = divider == 0 ? kDividerCounts : divider;
    return kStepClock / (static_cast<double>(counts) * (kPeriodOffset - kPeriodStep * rate));
}

CardStatus SetSpeeds(CardLink& link, int boardAddress, int axisNumber, double baseSpeed,
                     double maxSpeed) {
    const SpeedRegisters registers = EncodeSpeeds(baseSpeed, maxSpeed);
    // Each register is sent even when an earlier one failed.
    const CardStatus base = SetBaseRegister(link, boardAddress, axisNumber, registers.baseRate);
    const CardStatus max = SetMaxRegister(link, boardAddress, axisNumber, registers.maxRate);
    const CardStatus range = SetRangeRegister(link, boardAddress, axisNumber, registers.divider);
    return (base != kDone || max != kDone || range != kDone) ? kTimedOut : kDone;
}

}  // namespace card
