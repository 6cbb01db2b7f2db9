#include "platform/linux/system_clock.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include <poll.h>
#include <sys/prctl.h>

namespace platform {

namespace {
double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

timespec asTimespec(double seconds) {
    const double whole = std::floor(seconds);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(whole);
    ts.tv_nsec = static_cast<long>((seconds - whole) * 1e9);
    if (ts.tv_nsec >= 1000000000L) ts.tv_nsec = 999999999L;
    return ts;
}

// Beyond this a sleep is "no limit": ppoll takes no longer time-out well.
constexpr double kLongestTimedSleep = 86400.0 * 365;
}  // namespace

void PollSleeper::sleep(const std::vector<WaitHandle>& handles, double seconds) {
    if (seconds <= 0) return;
    std::vector<pollfd> fds;
    fds.reserve(handles.size());
    for (WaitHandle fd : handles) fds.push_back(pollfd{fd, POLLIN, 0});
    const bool unlimited = seconds > kLongestTimedSleep;
    // The kernel lets a poll time-out end up to a thousandth of its length
    // late (at most 0.1 s), so a 2.5 s sleep could end 2.5 ms late. Asking
    // for that much less ends it just before the moment; the caller's next
    // wait is short, and so is its slack.
    const double asked = seconds - std::min(seconds / 1000.0, 0.1);
    const timespec timeout = asTimespec(unlimited ? 0.0 : asked);
    // Readable, hung up, interrupted by a signal or timed out: in every case
    // the caller polls again, so the result is not needed.
    ppoll(fds.data(), fds.size(), unlimited ? nullptr : &timeout, nullptr);
}

SystemClock::SystemClock() : start_(monotonicSeconds()) {
    // The kernel may otherwise defer a timed wake-up by 50 us to batch it
    // with others; the waits end on their moment, so ask for 1 us.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
}

double SystemClock::timeOfDay() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
           static_cast<double>(ts.tv_nsec) * 1e-9;
}

double SystemClock::elapsed() { return monotonicSeconds() - start_; }

void SystemClock::idle(const WaitFor& what) { waits().wait(*this, what, sleeper_); }

}  // namespace platform
