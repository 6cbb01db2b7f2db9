// The speeds whose base register the card's encoding rounds from an exact
// half: computed with 80-bit intermediates (a 32-bit x86 build without the
// project's x87 rule) they come out one step lower than on a 64-bit build.
// Every build's tests hold them to the same registers.
#pragma once

#include <gtest/gtest.h>

#include "card/speeds.h"

namespace test_support {

inline void expectRoundingTieSpeedsEncodeAsEverywhere() {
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

}  // namespace test_support
