// The one wait of the console. Every poll loop (keyboard, card status, time)
// idles between two polls with Clock::idle(WaitFor), which says what the
// poll's answer depends on. The wait then sleeps until the first moment at
// which that answer can change, and no longer:
//  * a key: input on the terminal wakes it at once (WaitFor::keys);
//  * a deadline: the end of a WAIT, a handshake time-out, a settle delay;
//  * the card's next change: the simulated card forecasts it exactly (a move
//    ending, a record falling due, an input changing); a wait that reads
//    only the card's status register (WaitFor::cardStatus) is not woken by
//    its inputs; real ports cannot tell, so a wait on them polls at a pace
//    that grows with the time already waited (cardPollPause);
//  * the work of a source (a paint due, the live link, the trace): see
//    wait_source.h. A signal (a window resize) also ends the wait.
// All moments are Clock::elapsed() seconds: waits measure monotonic time.
//
// Before a wait sleeps it services every source, so the screen is painted
// and the live link served whenever the console idles. A console that never
// idles (a host run whose every pass talks to the card) is looked after on
// the busy path: the keyboard poll calls serviceIfDue(), which services the
// sources once kServiceInterval has passed.
#pragma once

#include <algorithm>
#include <vector>

#include "platform/wait_source.h"

namespace platform {

class Clock;

// What a poll loop waits for between two polls.
struct WaitFor {
    // The poll's answer changes by time alone at this moment (kNoDeadline:
    // never). The wait may end at it or after it, never before.
    double deadline = kNoDeadline;
    // The caller reads the keyboard between polls: a key typed ends the wait.
    bool keys = false;
    // The answer is read from the card: its next change ends the wait.
    bool onCard = false;
    // When the wait began; paces the polls of a card that cannot tell.
    double since = 0.0;
    // The answer is the card's status register alone (a move's end, a reply
    // byte): a change of its inputs cannot change it.
    bool statusOnly = false;

    // A key loop: nothing but a key (or a source) can change its answer.
    static WaitFor key() { return {kNoDeadline, true, false, 0.0}; }
    // A delay that ends at `deadline`; with `keys`, a key ends it too.
    static WaitFor until(double deadline, bool keys = false) {
        return {deadline, keys, false, 0.0};
    }
    // A wait on the card begun at `since`, given up at `deadline`.
    static WaitFor card(double since, double deadline, bool keys = false) {
        return {deadline, keys, true, since};
    }
    // The same for a poll of the card's status register.
    static WaitFor cardStatus(double since, double deadline, bool keys = false) {
        return {deadline, keys, true, since, true};
    }
};

// A device that knows when its registers next change by themselves.
class ChangeForecast {
public:
    virtual ~ChangeForecast() = default;
    // The earliest moment (elapsed seconds) at which a read of the device
    // can give another answer without the host writing to it; kNoDeadline
    // when nothing under way will change it. A moment already past means
    // "poll again now".
    virtual double nextChange() = 0;
    // The same for a read of the status register alone (its ready and
    // reply bits), which changes of the inputs leave as it is.
    virtual double nextStatusChange() { return nextChange(); }
    // A wait for the change forecast at `moment` (past) ended later than
    // it, as a real clock's wake-up does: the device's next access sees it
    // as of that moment, and later ones as of that moment plus the time
    // since that access, as a host that polled without sleeping would have
    // seen it. A moment at or after the clock's time (kNoDeadline is sure
    // to be) sees it at the clock's time again.
    virtual void seeFrom(double moment) { (void)moment; }
};

// How long a wait on a card that cannot tell its next change sleeps between
// two polls, after it has waited `waited` seconds: nothing for the first
// 100 us (a handshake byte is answered within microseconds), then about a
// tenth of the time already waited, at most 10 ms. A short handshake wait
// thus costs microseconds, and a long move about a hundred polls a second.
double cardPollPause(double waited);

// Sleeps until input waits on one of the handles or `seconds` have passed
// (kNoDeadline: no limit); a signal may end it early. One per system.
class Sleeper {
public:
    virtual ~Sleeper() = default;
    virtual void sleep(const std::vector<WaitHandle>& handles, double seconds) = 0;
};

// The sources and the card forecast that every wait of one clock looks
// after, and the logic of a wait that the real and the virtual clock share.
// Owned by the clock (Clock::waits()).
//
// Registering a source, e.g. the live link of the simulated card:
//     clock.waits().add(link);      // from now on every wait services it
//     ...
//     clock.waits().remove(link);   // before the link goes
// or hold a WaitRegistration, which does both. A source is serviced before
// every wait sleeps and at least every kServiceInterval while the console
// is busy; its handles wake a sleeping wait and its deadline ends one.
class WaitSet {
public:
    void add(WaitSource& source);
    void remove(WaitSource& source);
    // The card the waits poll, when it can tell its next change (the
    // simulated card registers itself). Without one (real ports) the waits
    // pace their polls with cardPollPause(). Removing another forecast than
    // the one set changes nothing.
    void setCardForecast(ChangeForecast* forecast) { forecast_ = forecast; }
    void removeCardForecast(const ChangeForecast& forecast) {
        if (forecast_ == &forecast) forecast_ = nullptr;
    }
    // Whether the card can tell its next change (a wait on it then needs no
    // pacing of its own).
    bool hasCardForecast() const { return forecast_ != nullptr; }
    // The earliest change the card forecast to the waits since the last
    // call (kNoDeadline: none), so that a caller learns what its wait was
    // for; the call starts the next count.
    double takeForecastAsked() {
        const double asked = forecastAsked_;
        forecastAsked_ = kNoDeadline;
        return asked;
    }
    // The card's next change as it forecasts it now (kNoDeadline without a
    // forecast); counted as asked.
    double cardChange() {
        if (forecast_ == nullptr) return kNoDeadline;
        const double change = forecast_->nextChange();
        forecastAsked_ = std::min(forecastAsked_, change);
        return change;
    }
    // ChangeForecast::seeFrom of the card, when it forecasts.
    void seeCardFrom(double moment) {
        if (forecast_ != nullptr) forecast_->seeFrom(moment);
    }
    // The card is seen at the clock's time again.
    void seeCardNow() { seeCardFrom(kNoDeadline); }

    // The first moment known to change the answer of `what`: its deadline,
    // the card's forecast change, a source's deadline, or `now` when a key
    // is already held for a wait that takes keys. Pacing is not included.
    double knownMoment(const WaitFor& what, double now);
    // When a real wait must end: knownMoment, or sooner the next paced poll
    // of a card that cannot tell.
    double wakeMoment(const WaitFor& what, double now);

    // Services every source and notes the time.
    void serviceAll(double now);
    // The busy path: services every source when kServiceInterval has passed
    // since they were last serviced. Costs a comparison otherwise.
    void serviceIfDue(double now) {
        if (now - lastService_ >= kServiceInterval) serviceAll(now);
    }

    // One idle of a real clock. When the caller's own answer may change at
    // once (its deadline, the card's change, a held key, a paced poll) only
    // the busy path is looked after. Otherwise the sources are serviced
    // (the screen painted, the link served) and `sleeper` sleeps until the
    // caller's wake moment, a source's next deadline or input on a handle;
    // a source due at once after its service is looked at again 1 ms on.
    // A service never moves the caller's wake moment later: one it passed
    // ends the wait at once.
    void wait(Clock& clock, const WaitFor& what, Sleeper& sleeper);

private:
    // The moments of the caller alone (without the sources' deadlines) and
    // of the sources alone.
    double callerMoment(const WaitFor& what, double now);
    double callerWake(const WaitFor& what, double now);
    double sourcesMoment(double now);

    std::vector<WaitSource*> sources_;
    std::vector<WaitHandle> handles_;
    ChangeForecast* forecast_ = nullptr;
    double forecastAsked_ = kNoDeadline;
    double lastService_ = -kNoDeadline;
};

// Keeps a source registered with a clock's waits for its own lifetime.
class WaitRegistration {
public:
    WaitRegistration(WaitSet& waits, WaitSource& source) : waits_(waits), source_(source) {
        waits_.add(source_);
    }
    ~WaitRegistration() { waits_.remove(source_); }
    WaitRegistration(const WaitRegistration&) = delete;
    WaitRegistration& operator=(const WaitRegistration&) = delete;

private:
    WaitSet& waits_;
    WaitSource& source_;
};

}  // namespace platform
