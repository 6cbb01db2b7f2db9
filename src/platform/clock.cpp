/*
 * Moves simulated time on at each idle, after servicing the wait sources at the old time.
 */
#include "platform/clock.h"

#include <algorithm>
#include <cmath>

namespace platform {

double VirtualClock::timeOfDay() {
    return std::fmod(startTimeOfDay_ + now_, kSecondsPerDay);
}

void VirtualClock::idle(const WaitFor& what) {
    waits().serviceAll(now_);
    const double moment = waits().knownMoment(what, now_);
    if (moment > now_ && moment != kNoDeadline) {
        // With the defaults, a moment 5 s ahead moves the clock 0.1 s; one 0.03 s ahead is reached
        // at once.
        now_ = std::min(moment + wakeLateness_, now_ + std::max(idleStep_, longestJump_));
    } else {
        now_ += idleStep_;
    }
    ++idleCount_;
    if (idleHook_) idleHook_();
}

}  // namespace platform
