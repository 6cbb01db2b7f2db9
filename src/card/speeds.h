// Speed encoding: base and maximum speed in Hz to the card's divider F and
// rate registers B and M; step rate = K / (F * (8100 - 30 R)) Hz.
#pragma once

#include "card/card_link.h"

namespace card {

inline constexpr double kStepClock = 11000000.0;  // K, Hz

struct SpeedRegisters {
    int divider;   // F, 1..244
    int baseRate;  // B, 1..254
    int maxRate;   // M, 240..255
};

// The register values for a speed pair, after limiting base to 5..20000 Hz
// and maximum to 100..24444 Hz.
SpeedRegisters EncodeSpeeds(double baseSpeed, double maxSpeed);

// The step rate in Hz of register value `rate` with divider `divider`.
double StepRate(int divider, int rate);

// Sends "B", "M" and "F" with their bytes; kTimedOut if any transfer timed out.
CardStatus SetSpeeds(CardLink& link, int boardAddress, int axisNumber, double baseSpeed,
                     double maxSpeed);

}  // namespace card
