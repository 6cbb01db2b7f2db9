// The machine's own clocks: the local time of day and the monotonic clock,
// and the wait between two polls on Linux: ppoll() on the registered
// sources' descriptors until the wake moment (wait.h).
#pragma once

#include "platform/clock.h"

namespace platform {

// Sleeps in ppoll() with nanosecond time-outs; a signal whose handler
// returns (a resize) ends the sleep.
class PollSleeper final : public Sleeper {
public:
    void sleep(const std::vector<WaitHandle>& handles, double seconds) override;
};

class SystemClock final : public Clock {
public:
    SystemClock();
    double timeOfDay() override;
    double elapsed() override;
    void idle(const WaitFor& what) override;

private:
    double start_;
    PollSleeper sleeper_;
};

}  // namespace platform
