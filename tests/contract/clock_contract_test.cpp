// What every system's clock does: a monotonic elapsed time that moves with
// real time, and the local time of day in seconds since midnight.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "contract/system_backends.h"

namespace {

TEST(ClockContract, ElapsedNeverGoesBackAndFollowsRealTime) {
    platform::SystemClock clock;
    double last = clock.elapsed();
    EXPECT_GE(last, 0.0);
    for (int i = 0; i < 10000; ++i) {
        double now = clock.elapsed();
        ASSERT_GE(now, last);
        last = now;
    }
    auto before = std::chrono::steady_clock::now();
    double start = clock.elapsed();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double measured = clock.elapsed() - start;
    double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    // The clock's interval lies inside the other one, so however long a
    // loaded machine holds the test between the reads, it is never longer.
    EXPECT_GE(measured, 0.049);
    EXPECT_LE(measured, real + 0.002);
}

TEST(ClockContract, TimeOfDayIsTheLocalTimeInSecondsSinceMidnight) {
    platform::SystemClock clock;
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    double expected = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    double got = clock.timeOfDay();
    EXPECT_GE(got, 0.0);
    EXPECT_LT(got, platform::kSecondsPerDay);
    // Within two seconds, except across midnight.
    double gap = got - expected;
    if (gap < -platform::kSecondsPerDay / 2) gap += platform::kSecondsPerDay;
    EXPECT_NEAR(gap, 0.0, 2.0);
}

TEST(ClockContract, AnIdleSleepsUntilItsDeadline) {
    platform::SystemClock clock;
    for (double wait : {0.005, 0.05}) {
        const double start = clock.elapsed();
        clock.idle(platform::WaitFor::until(start + wait));
        EXPECT_GE(clock.elapsed() - start, wait - 0.001) << wait;
    }
}

}  // namespace
