#include "platform/wait.h"

#include <algorithm>
#include <array>

#include "platform/clock.h"

namespace platform {

namespace {
constexpr double kBusyPollFirst = 100e-6;  // seconds polled without a pause
constexpr double kLongestPause = 0.010;
constexpr double kPauseFraction = 0.1;
// A wake moment nearer than this is not worth a sleep: the system call and
// the timer would overshoot it.
constexpr double kShortestSleep = 10e-6;
// A source still due right after its service (it could not finish, e.g. a
// client's socket is full) is looked after again this much later, so that
// it never turns a wait into a spin.
constexpr double kSourceRetry = 0.001;
// As many sources as a console has at most in practice.
constexpr std::size_t kFewSources = 8;
}  // namespace

double cardPollPause(double waited) {
    if (waited < kBusyPollFirst) return 0.0;
    return std::min(kLongestPause, waited * kPauseFraction);
}

void WaitSet::add(WaitSource& source) {
    if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) {
        sources_.push_back(&source);
    }
}

void WaitSet::remove(WaitSource& source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
}

double WaitSet::callerMoment(const WaitFor& what, double now) {
    double moment = what.deadline;
    if (what.onCard && forecast_ != nullptr) {
        const double change = forecast_->nextChange();
        forecastAsked_ = std::min(forecastAsked_, change);
        moment = std::min(moment, change);
    }
    if (what.keys) {
        for (WaitSource* source : sources_) {
            if (source->holdsInput()) return now;
        }
    }
    return moment;
}

double WaitSet::sourcesMoment(double now) {
    double moment = kNoDeadline;
    for (WaitSource* source : sources_) moment = std::min(moment, source->nextDeadline(now));
    return moment;
}

double WaitSet::knownMoment(const WaitFor& what, double now) {
    return std::min(callerMoment(what, now), sourcesMoment(now));
}

double WaitSet::callerWake(const WaitFor& what, double now) {
    double moment = callerMoment(what, now);
    if (what.onCard && forecast_ == nullptr) {
        moment = std::min(moment, now + cardPollPause(now - what.since));
    }
    return moment;
}

double WaitSet::wakeMoment(const WaitFor& what, double now) {
    return std::min(callerWake(what, now), sourcesMoment(now));
}

void WaitSet::serviceAll(double now) {
    lastService_ = now;
    // A source may register or remove another while it is serviced: the
    // ones registered now are serviced, from a copy (on the stack when
    // there are few, as there are, since this runs at every idle).
    if (sources_.size() <= kFewSources) {
        std::array<WaitSource*, kFewSources> sources{};
        const auto end = std::copy(sources_.begin(), sources_.end(), sources.begin());
        for (auto source = sources.begin(); source != end; ++source) (*source)->service(now);
        return;
    }
    const std::vector<WaitSource*> sources = sources_;
    for (WaitSource* source : sources) source->service(now);
}

void WaitSet::wait(Clock& clock, const WaitFor& what, Sleeper& sleeper) {
    double now = clock.elapsed();
    // Only the caller's own answer decides whether it polls again at once;
    // a source that is due is serviced below and the wait sleeps on.
    const double callerBefore = callerWake(what, now);
    if (callerBefore - now < kShortestSleep) {
        serviceIfDue(now);
        return;
    }
    serviceAll(now);
    now = clock.elapsed();
    // A source that looks at the card (the live link) runs the card up to
    // now, so a change forecast for a moment the service passed has already
    // happened, and the card then forecasts only its next one: the moment
    // known before the service still ends the wait.
    const double callerEnd = std::min(callerBefore, callerWake(what, now));
    if (callerEnd - now < kShortestSleep) return;
    const double wake = std::min(callerEnd, std::max(sourcesMoment(now), now + kSourceRetry));
    handles_.clear();
    for (WaitSource* source : sources_) source->wakeHandles(handles_);
    sleeper.sleep(handles_, wake == kNoDeadline ? kNoDeadline : wake - now);
}

}  // namespace platform
