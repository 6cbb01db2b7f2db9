// Time for the console and the card: DOS-style time of day, a monotonic
// elapsed time for measuring waits, and idle(), the one wait between two
// polls (wait.h).
#pragma once

#include <functional>

#include "platform/wait.h"

namespace platform {

inline constexpr double kSecondsPerDay = 86400.0;

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since midnight, fractional; restarts at 0 at midnight.
    virtual double timeOfDay() = 0;
    // Monotonic seconds since an arbitrary start; never goes back, never wraps.
    // Every wait and delay measures with this, so midnight cannot stall it.
    virtual double elapsed() = 0;
    // Called once between two unsuccessful polls of a wait: idles until the
    // first moment at which the poll's answer can change (wait.h), never
    // past it by more than the system's wake-up time.
    virtual void idle(const WaitFor& what) = 0;
    // The sources and the card forecast that this clock's waits look after.
    WaitSet& waits() { return waits_; }

private:
    WaitSet waits_;
};

// A clock that only moves when the console idles. Tests and the in-process
// soak run on it, so a 10 s wait takes microseconds and every run is
// repeatable. An idle jumps straight to the first moment it knows of (the
// wait's deadline, the card's forecast change, a source's deadline), but
// by no more than the longest jump, so that a hook acting "while the console
// waits" sees the clock often enough; when it knows of none, or that moment
// has come, it moves on by the idle step.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double startTimeOfDay = 8.0 * 3600.0, double idleStep = 0.001)
        : startTimeOfDay_(startTimeOfDay), idleStep_(idleStep) {}

    double timeOfDay() override;
    double elapsed() override { return now_; }
    void idle(const WaitFor& what) override;

    void advance(double seconds) { now_ += seconds; }
    void setIdleStep(double seconds) { idleStep_ = seconds; }
    // The longest jump is the larger of this and the idle step.
    void setLongestJump(double seconds) { longestJump_ = seconds; }
    // An idle that jumps to a moment it knows of lands this much after it,
    // as a real clock's wake-up ends late (default 0: on the moment).
    void setWakeLateness(double seconds) { wakeLateness_ = seconds; }
    // Called after every idle(), once the clock has moved; tests use it to
    // act "while the console waits" (press a key, change an input).
    void onIdle(std::function<void()> hook) { idleHook_ = std::move(hook); }
    long idleCount() const { return idleCount_; }

private:
    double startTimeOfDay_;
    double idleStep_;
    double longestJump_ = 0.1;
    double wakeLateness_ = 0.0;
    double now_ = 0.0;
    long idleCount_ = 0;
    std::function<void()> idleHook_;
};

}  // namespace platform
