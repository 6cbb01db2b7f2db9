#include "execution/pass_pacing.h"

namespace execution {

namespace {

platform::WaitFor stillPassWait(platform::Clock& clock, double now) {
    if (clock.waits().hasCardForecast()) {
        return platform::WaitFor::card(now, platform::kNoDeadline, true);
    }
    return platform::WaitFor::until(now + kPassSeconds, true);
}

}  // namespace

void PassPacer::afterPass(platform::Clock& clock, bool still) {
    const double now = clock.elapsed();
    const bool timeless = now == lastPassEnd_;
    lastPassEnd_ = now;
    stillPasses_ = still ? stillPasses_ + 1 : 0;
    timelessPasses_ = !still && timeless ? timelessPasses_ + 1 : 0;
    if (stillPasses_ > kIdlePassesBeforePacing) {
        clock.idle(stillPassWait(clock, now));
    } else if (timelessPasses_ > kIdlePassesBeforePacing) {
        clock.idle(platform::WaitFor::until(now + kPassSeconds, true));
    } else {
        return;
    }
    lastPassEnd_ = clock.elapsed();
}

}  // namespace execution
