// The 32-bit Windows build computes as every other build: the x87 rounds
// each operation to its type, so a value held in a register and the same
// value kept in a variable compare equal, and the clock never goes back.
#include <gtest/gtest.h>

#include <float.h>

#include <cstdint>

#include "card/speeds.h"
#include "support/rounding_tie_speeds.h"
#include "platform/win32/system_clock.h"

namespace {

TEST(Win32Arithmetic, TheX87RoundsToDoublePrecision) {
    EXPECT_EQ(_controlfp(0, 0) & _MCW_PC, static_cast<unsigned>(_PC_53));
}

// Readings within one counter tick are the same reading: one kept in a
// variable (across the next call, which takes the registers) and one fresh
// from the call compare equal, and the next tick's is not less.
TEST(Win32Arithmetic, ACounterReadingKeptComparesEqualToTheSameReadingFresh) {
    constexpr std::int64_t kFrequency = 10'000'000;  // Wine's and most PCs' 100 ns tick
    int unequal = 0;
    int backward = 0;
    for (std::int64_t ticks = 0; ticks < 3 * kFrequency; ticks += 997) {
        const double kept = platform::CounterSeconds(ticks, kFrequency);
        if (!(platform::CounterSeconds(ticks, kFrequency) == kept)) ++unequal;
        if (!(platform::CounterSeconds(ticks + 1, kFrequency) >= kept)) ++backward;
    }
    EXPECT_EQ(unequal, 0);
    EXPECT_EQ(backward, 0);
}

TEST(Win32Arithmetic, TheRoundingTieSpeedsEncodeAsOnLinux) {
    test_support::expectRoundingTieSpeedsEncodeAsEverywhere();
}

}  // namespace
