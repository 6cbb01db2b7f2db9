// Speed encoding: base and maximum speed in Hz to the card's divider F and
// rate registers B and M; step rate = K / (F * (8100 - 30 R)) Hz.
#pragma once

#include "card/card_link.h"

namespace card {

// The card's rate generator: register value R (B or M) with divider F steps
// at K / (F * (kPeriodOffset - kPeriodStep * R)) Hz.
inline constexpr double kStepClock = 11000000.0;  // K, Hz
inline constexpr double kPeriodOffset = 8100.0;
inline constexpr double kPeriodStep = 30.0;

struct SpeedRegisters {
    int divider;   // F, 1..244
    int baseRate;  // B, 1..254
    int maxRate;   // M, 240..255
};

// The register values for a speed pair, after limiting base to 5..20000 Hz
// and maximum to 100..24444 Hz.
SpeedRegisters EncodeSpeeds(double baseSpeed, double maxSpeed);

// The speed pair an axis starts with: the card's registers hold it from
// power-on, and InitAxis loads it again.
inline constexpr double kStartupBaseSpeed = 400.0;  // Hz
inline constexpr double kStartupMaxSpeed = 1000.0;  // Hz
// The registers that pair encodes to.
inline SpeedRegisters StartupRegisters() { return EncodeSpeeds(kStartupBaseSpeed, kStartupMaxSpeed); }

// The step rate in Hz of register value `rate` (0..255) with divider
// `divider`. A divider of 0 counts as 256: the card's 8-bit divider counter
// loaded with 0 runs through all 256 counts. The console never sends 0 (it
// sends 1..244); the simulated card steps at this rate whatever it was sent.
double StepRate(int divider, int rate);

// Sends "B", "M" and "F" with their bytes; kTimedOut if any transfer timed out.
CardStatus SetSpeeds(CardLink& link, int boardAddress, int axisNumber, double baseSpeed,
                     double maxSpeed);

}  // namespace card
