// The simulated card's motion model: a trapezoidal (or triangular) speed
// profile over a move of N steps. The step rates come from the rate
// registers by card::StepRate.
#pragma once

#include <cstdint>

namespace cardsim {

inline constexpr double kRampHzPerSecond = 1000.0;  // per unit of acceleration/deceleration

// A move's speed profile: it starts at `startRate`, ramps at `accel` Hz/s up
// to `peakRate`, cruises, and ramps down at `decel` Hz/s back to `startRate`
// as the last step is reached.
struct MoveProfile {
    std::int64_t steps = 0;
    double startRate = 1.0;  // Hz
    double peakRate = 1.0;   // Hz, the top rate or, for a short move, less
    double accel = 1.0;      // Hz per second
    double decel = 1.0;      // Hz per second
    double rampUpTime = 0.0;
    double cruiseTime = 0.0;
    double rampDownTime = 0.0;

    double duration() const { return rampUpTime + cruiseTime + rampDownTime; }
};

// The profile of `steps` steps from `startRate` towards `topRate`. When the
// top rate is not above the start rate the move runs at the start rate
// throughout; when the move is too short to reach the top rate it is a
// triangle.
MoveProfile planMove(std::int64_t steps, double startRate, double topRate, double accel,
                     double decel);

// A move at one constant rate (homing).
MoveProfile planConstantMove(std::int64_t steps, double rate);

// Whole steps completed `t` seconds after the start (0..steps).
std::int64_t stepsDoneAt(const MoveProfile& profile, double t);

// The first moment after the start at which `steps` steps are done (so
// stepsDoneAt gives at least `steps` then); 0 for none, and the move's
// duration for more than it has.
double timeForSteps(const MoveProfile& profile, std::int64_t steps);

// The step rate `t` seconds after the start, in Hz; 0 outside the move.
double rateAt(const MoveProfile& profile, double t);

}  // namespace cardsim
