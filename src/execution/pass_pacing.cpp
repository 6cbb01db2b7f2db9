#include "execution/pass_pacing.h"

namespace execution {

namespace {

// A paced wait that ends this near before the card's change waits for it.
constexpr double kApproachSeconds = 100e-6;

// The wait of one paced pass that began at `now`.
platform::WaitFor pacedWait(platform::Clock& clock, double now, bool still) {
    if (!clock.waits().hasCardForecast()) {
        return platform::WaitFor::until(now + kPortPassSeconds, true);
    }
    return platform::WaitFor::card(now, still ? platform::kNoDeadline : now + kPassSeconds, true);
}

}  // namespace

void PassPacer::afterPass(PassFacts pass) {
    platform::Clock& clock = clock_;
    platform::WaitSet& waits = clock.waits();
    const double now = clock.elapsed();
    // The pass that a forecast change woke is over: from here on the card
    // is seen at the clock's time again.
    waits.seeCardNow();
    const double lasted = lastPassEnd_ < 0.0 ? platform::kNoDeadline : now - lastPassEnd_;
    lastPassEnd_ = now;
    const bool idle = (!pass.worked || lasted == 0.0) && lasted < kPassSeconds;
    stillPasses_ = pass.still ? stillPasses_ + 1 : 0;
    idlePasses_ = idle ? idlePasses_ + 1 : 0;
    if (idlePasses_ <= kIdlePassesBeforePacing) return;
    const platform::WaitFor what = pacedWait(clock, now, stillPasses_ > kIdlePassesBeforePacing);
    waits.takeForecastAsked();
    clock.idle(what);
    const double change = waits.takeForecastAsked();
    // A real clock's wait may end a moment before the change it was for:
    // that moment is waited out here, not by passes that would each read
    // the card at their own moment, perhaps after a short pulse is over.
    if (change > clock.elapsed() && change - clock.elapsed() < kApproachSeconds) {
        while (clock.elapsed() < change) clock.idle(platform::WaitFor::until(change, true));
    }
    lastPassEnd_ = clock.elapsed();
    if (change <= lastPassEnd_) {
        // Woken by the card's change: a busy poll would have read the card
        // the moment it changed, and a wait ends a little later, so the next
        // pass sees the card as of its change (before anything looks at it).
        waits.seeCardFrom(change);
    } else if (waits.cardChange() > lastPassEnd_) {
        return;  // nor was an input set from outside (the live link, a schedule)
    }
    // The card changed: the run may now go another way, and its passes run
    // free again.
    stillPasses_ = 0;
    idlePasses_ = 0;
}

}  // namespace execution
