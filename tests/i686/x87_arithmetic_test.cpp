// The 32-bit x86 Linux build computes as every other build: its programs
// start with the x87 rounding each operation to a double, and the speeds
// whose encoding rounds from an exact half come out as on the 64-bit
// build (with 80-bit intermediates they came out one step lower).
#include <fpu_control.h>
#include <gtest/gtest.h>

#include "card/speeds.h"
#include "support/rounding_tie_speeds.h"

namespace {

TEST(X87Arithmetic, TheX87RoundsToDoublePrecision) {
    fpu_control_t word = 0;
    _FPU_GETCW(word);
    EXPECT_EQ(word & _FPU_EXTENDED, static_cast<fpu_control_t>(_FPU_DOUBLE));
}

TEST(X87Arithmetic, TheRoundingTieSpeedsEncodeAsOnTheOtherBuilds) {
    test_support::expectRoundingTieSpeedsEncodeAsEverywhere();
}

}  // namespace
