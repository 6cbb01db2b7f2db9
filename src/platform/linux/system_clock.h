// The machine's own clocks: the local time of day and the monotonic clock.
#pragma once

#include <functional>

#include "platform/clock.h"

namespace platform {

// The machine's clocks. idle() hands the wait to a waiter (the terminal
// backend waits for a key there and repaints); without one it sleeps 1 ms.
class SystemClock final : public Clock {
public:
    using Waiter = std::function<void()>;
    SystemClock();
    double timeOfDay() override;
    double elapsed() override;
    void idle() override;
    void setWaiter(Waiter waiter) { waiter_ = std::move(waiter); }

private:
    double start_;
    Waiter waiter_;
};

}  // namespace platform
