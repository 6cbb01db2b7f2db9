// The 32-bit x86 Linux build computes as every other build: its programs
// start with the x87 rounding each operation to a double, and the speeds
// whose encoding rounds from an exact half come out as on the 64-bit
// build (with 80-bit intermediates they came out one step lower).
#include <fpu_control.h>
#include <gtest/gtest.h>

#include "card/speeds.h"

namespace {

TEST(X87Arithmetic, TheX87RoundsToDoublePrecision) {
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    EXPECT_EQ(word & _FPU_EXTENDED, static_cast<fpu_control_t>(_FPU_DOUBLE));
}

TEST(X87Arithmetic, TheRoundingTieSpeedsEncodeAsOnTheOtherBuilds) {
    struct Case {
        double base;
        double max;
        card::SpeedRegisters expected;
    };
    const Case cases[] = {
        {703.1, 3200, {7, 196, 254}},    {1177.1, 3200, {7, 226, 254}},
        {1326.1, 3200, {7, 231, 254}},   {4921.7, 20000, {1, 196, 252}},
        {8239.7, 20000, {1, 226, 252}},  {9282.7, 20000, {1, 231, 252}},
    };
    for (const Case& c : cases) {
        const card::SpeedRegisters got = card::EncodeSpeeds(c.base, c.max);
        EXPECT_EQ(got.divider, c.expected.divider) << c.base << "/" << c.max;
        EXPECT_EQ(got.baseRate, c.expected.baseRate) << c.base << "/" << c.max;
        EXPECT_EQ(got.maxRate, c.expected.maxRate) << c.base << "/" << c.max;
    }
}

}  // namespace
