/*
 * Turns a step count and rates into a timed speed profile, then answers questions about it: steps
 * done by a time, the time a step is reached, and the rate at a time. The planners fill a
 * MoveProfile and the other functions only read it, holding no state between calls. Times count
 * from the start of the move. The time lookup inverts the step count and is checked against it, so
 * the two agree.
 */
#include "cardsim/motion.h"

#include <algorithm>
#include <cmath>

namespace cardsim {

MoveProfile planConstantMove(std::int64_t steps, double rate) {
    MoveProfile profile;
    profile.steps = std::max<std::int64_t>(steps, 0);
    profile.startRate = rate;
    profile.peakRate = rate;
    // `rate` must be above zero. The ramp times stay 0, so this is the whole duration.
    profile.cruiseTime = static_cast<double>(profile.steps) / rate;
    return profile;
}

MoveProfile planMove(std::int64_t steps, double startRate, double topRate, double accel,
                     double decel) {
    if (topRate <= startRate) return planConstantMove(steps, startRate);
    MoveProfile profile;
    profile.steps = std::max<std::int64_t>(steps, 0);
    profile.startRate = startRate;
    profile.accel = accel;
    profile.decel = decel;
    const double n = static_cast<double>(profile.steps);
    const double squares = topRate * topRate - startRate * startRate;
    // Steps needed to change between the two rates, from v² = v0² + 2·a·n.
    const double upSteps = squares / (2.0 * accel);
    const double downSteps = squares / (2.0 * decel);
    if (upSteps + downSteps <= n) {
        profile.peakRate = topRate;
        profile.cruiseTime = (n - upSteps - downSteps) / topRate;
    } else {
        // The peak where both ramps together use up all n steps: 30 steps from 100 Hz at 1000 Hz/s
        // both ways peak at 200 Hz, with 15 steps in each ramp.
        profile.peakRate =
            std::sqrt(startRate * startRate + 2.0 * n * accel * decel / (accel + decel));
    }
    profile.rampUpTime = (profile.peakRate - startRate) / accel;
    profile.rampDownTime = (profile.peakRate - startRate) / decel;
    return profile;
}

std::int64_t stepsDoneAt(const MoveProfile& p, double t) {
    if (t <= 0.0) return 0;
    // Gives the exact total at the end, where flooring a rounded distance could lose the last
    // step.
    if (t >= p.duration()) return p.steps;
    const double upEnd = p.rampUpTime;
    const double cruiseEnd = upEnd + p.cruiseTime;
    const double upSteps = p.startRate * upEnd + 0.5 * p.accel * upEnd * upEnd;
    double distance;
    if (t < upEnd) {
        distance = p.startRate * t + 0.5 * p.accel * t * t;
    } else if (t < cruiseEnd) {
        distance = upSteps + p.peakRate * (t - upEnd);
    } else {
        const double tau = t - cruiseEnd;
        distance = upSteps + p.peakRate * p.cruiseTime + p.peakRate * tau -
                   0.5 * p.decel * tau * tau;
    }
    const auto whole = static_cast<std::int64_t>(std::floor(distance));
    return std::clamp<std::int64_t>(whole, 0, p.steps);
}

namespace {

// The time at which the profile's distance reaches `distance` steps, by the
// inverse of stepsDoneAt's formula, segment by segment.
double timeForDistance(const MoveProfile& p, double distance) {
    const double upSteps = p.startRate * p.rampUpTime + 0.5 * p.accel * p.rampUpTime * p.rampUpTime;
    if (p.rampUpTime > 0.0 && distance < upSteps) {
        const double s = p.startRate;
        return (-s + std::sqrt(s * s + 2.0 * p.accel * distance)) / p.accel;
    }
    const double cruiseSteps = p.peakRate * p.cruiseTime;
    // Without a down ramp, rounding must not push the distance into the formula below.
    if (distance < upSteps + cruiseSteps || p.rampDownTime <= 0.0) {
        return p.rampUpTime + (distance - upSteps) / p.peakRate;
    }
    const double down = distance - upSteps - cruiseSteps;
    // Rounding near the last step could make this slightly negative, and the root NaN.
    const double discriminant = std::max(0.0, p.peakRate * p.peakRate - 2.0 * p.decel * down);
    return p.rampUpTime + p.cruiseTime + (p.peakRate - std::sqrt(discriminant)) / p.decel;
}

}  // namespace

double timeForSteps(const MoveProfile& profile, std::int64_t steps) {
    if (steps <= 0) return 0.0;
    if (steps >= profile.steps) return profile.duration();
    double t = std::min(timeForDistance(profile, static_cast<double>(steps)), profile.duration());
    // The formula and stepsDoneAt round apart by an ulp or so: step up to the
    // first time stepsDoneAt agrees.
    for (double nudge = 1e-12 * std::max(1.0, t); stepsDoneAt(profile, t) < steps; nudge *= 2.0) {
        t += nudge;
    }
    return t;
}

double rateAt(const MoveProfile& p, double t) {
    if (t < 0.0 || t >= p.duration()) return 0.0;
    const double cruiseEnd = p.rampUpTime + p.cruiseTime;
    if (t < p.rampUpTime) return p.startRate + p.accel * t;
    if (t < cruiseEnd) return p.peakRate;
    return std::max(p.startRate, p.peakRate - p.decel * (t - cruiseEnd));
}

}  // namespace cardsim
