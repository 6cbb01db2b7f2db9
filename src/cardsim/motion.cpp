#include "cardsim/motion.h"

#include <algorithm>
#include <cmath>

namespace cardsim {

MoveProfile planConstantMove(std::int64_t steps, double rate) {
    MoveProfile profile;
    profile.steps = std::max<std::int64_t>(steps, 0);
    profile.startRate = rate;
    profile.peakRate = rate;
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
    const double upSteps = squares / (2.0 * accel);
    const double downSteps = squares / (2.0 * decel);
    if (upSteps + downSteps <= n) {
        profile.peakRate = topRate;
        profile.cruiseTime = (n - upSteps - downSteps) / topRate;
    } else {
        profile.peakRate =
            std::sqrt(startRate * startRate + 2.0 * n * accel * decel / (accel + decel));
    }
    profile.rampUpTime = (profile.peakRate - startRate) / accel;
    profile.rampDownTime = (profile.peakRate - startRate) / decel;
    return profile;
}

std::int64_t stepsDoneAt(const MoveProfile& p, double t) {
    if (t <= 0.0) return 0;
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

}  // namespace cardsim
