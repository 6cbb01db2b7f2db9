#include "platform/linux/system_clock.h"

#include <ctime>
#include <thread>

namespace platform {

namespace {
double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
}  // namespace

SystemClock::SystemClock() : start_(monotonicSeconds()) {}

double SystemClock::timeOfDay() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           static_cast<double>(ts.tv_nsec) * 1e-9;
}

double SystemClock::elapsed() { return monotonicSeconds() - start_; }

void SystemClock::idle() {
    if (waiter_) {
        waiter_();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace platform
