// The machine's own clocks on Windows: the local time of day and the
// performance counter as the monotonic clock, and the wait between two
// polls: WaitForMultipleObjects on the registered sources' handles (the
// console input) until the wake moment (wait.h).
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform {

// The performance counter's reading `ticks`, at `frequency` ticks a second,
// in seconds. Equal readings give equal doubles, however they are kept,
// and a later reading never gives less.
double CounterSeconds(std::int64_t ticks, std::int64_t frequency);

// Sleeps in WaitForMultipleObjects with millisecond time-outs, the system
// timer set to 1 ms for the clock's lifetime; a sleep shorter than the
// timer can keep (under 2 ms) yields the processor once instead.
class HandleSleeper final : public Sleeper {
public:
    void sleep(const std::vector<WaitHandle>& handles, double seconds) override;
};

class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    double timeOfDay() override;
    double elapsed() override;
    void idle(const WaitFor& what) override;

private:
    std::int64_t start_ = 0;
    std::int64_t frequency_ = 1;
    HandleSleeper sleeper_;
};

}  // namespace platform
