#include "platform/clock.h"

#include <cmath>

namespace platform {

double VirtualClock::timeOfDay() {
    return std::fmod(startTimeOfDay_ + now_, kSecondsPerDay);
}

void VirtualClock::idle() {
    now_ += idleStep_;
    ++idleCount_;
    if (idleHook_) idleHook_();
}

}  // namespace platform
