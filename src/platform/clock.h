// Time for the console and the card: DOS-style time of day, a monotonic
// elapsed time for measuring waits, and idle() called between polls.
#pragma once

#include <functional>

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
    // Called once between two unsuccessful polls of a busy wait.
    virtual void idle() = 0;
};

// A clock that only moves when told to: idle() advances it by a fixed step.
// Tests and the in-process soak run on it, so a 10 s wait takes microseconds
// and every run is repeatable.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double startTimeOfDay = 8.0 * 3600.0, double idleStep = 0.001)
        : startTimeOfDay_(startTimeOfDay), idleStep_(idleStep) {}

    double timeOfDay() override;
    double elapsed() override { return now_; }
    void idle() override;

    void advance(double seconds) { now_ += seconds; }
    void setIdleStep(double seconds) { idleStep_ = seconds; }
    // Called after every idle(), once the clock has moved; tests use it to
    // act "while the console waits" (press a key, change an input).
    void onIdle(std::function<void()> hook) { idleHook_ = std::move(hook); }
    long idleCount() const { return idleCount_; }

private:
    double startTimeOfDay_;
    double idleStep_;
    double now_ = 0.0;
    long idleCount_ = 0;
    std::function<void()> idleHook_;
};

}  // namespace platform
