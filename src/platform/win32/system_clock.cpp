#include "platform/win32/system_clock.h"

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The system timer's period while a clock lives, in ms: a timed wait then
// ends within about a millisecond of its moment, not the default 15.6 ms.
constexpr UINT kTimerPeriodMs = 1;
// A sleep shorter than two timer periods would end late by more than it
// lasts: the processor is yielded once and the caller polls again.
constexpr double kShortestTimedSleep = 2e-3;
// Beyond this a sleep is "no limit".
constexpr double kLongestTimedSleep = 86400.0 * 24;

std::int64_t counterNow() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace

void HandleSleeper::sleep(const std::vector<WaitHandle>& handles, double seconds) {
    if (seconds <= 0) return;
    if (seconds < kShortestTimedSleep) {
        SwitchToThread();
        return;
    }
    // Whole milliseconds, rounded up: the wait never ends before its moment,
    // and after it by no more than the timer's period.
    const DWORD timeout = seconds > kLongestTimedSleep
                              ? INFINITE
                              : static_cast<DWORD>(std::ceil(seconds * 1000.0));
    const DWORD count =
        static_cast<DWORD>(std::min<std::size_t>(handles.size(), MAXIMUM_WAIT_OBJECTS));
    // Input waiting, or the time is up: in either case the caller polls again.
    if (count == 0) {
        Sleep(timeout);
    } else {
        WaitForMultipleObjects(count, handles.data(), FALSE, timeout);
    }
}

SystemClock::SystemClock() : start_(counterNow()) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    frequency_ = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    timeBeginPeriod(kTimerPeriodMs);
}

SystemClock::~SystemClock() { timeEndPeriod(kTimerPeriodMs); }

double SystemClock::timeOfDay() {
    SYSTEMTIME local;
    GetLocalTime(&local);
    return local.wHour * 3600.0 + local.wMinute * 60.0 + local.wSecond +
           local.wMilliseconds * 1e-3;
}

double CounterSeconds(std::int64_t ticks, std::int64_t frequency) {
    // Whole seconds and the rest apart, so a counter of many days keeps
    // its sub-microsecond steps. Each step is one rounded double operation,
    // so the sum grows with the ticks. On the 32-bit x87 that holds only as
    // the build rounds every operation to a double (cmake/X87Arithmetic.cmake):
    // a sum left with 80-bit precision differs from the same reading kept in
    // a variable, and the clock could seem to go back.
    return static_cast<double>(ticks / frequency) +
           static_cast<double>(ticks % frequency) / static_cast<double>(frequency);
}

double SystemClock::elapsed() { return CounterSeconds(counterNow() - start_, frequency_); }

void SystemClock::idle(const WaitFor& what) { waits().wait(*this, what, sleeper_); }

}  // namespace platform
