#include "card/speeds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "card/fake_card.h"
#include "support/rounding_tie_speeds.h"

namespace {

using cardtest::at;
using cardtest::CardRig;
using cardtest::kBase;

TEST(EncodeSpeeds, GivesTheRegisterValuesOfTheWorkedSpeeds) {
    struct Case {
        double base;
        double max;
        int divider;
        int maxRate;
        int baseRate;
    };
    const Case cases[] = {
        {400, 1000, 24, 255, 232},   // start-up values
        {1000, 5000, 4, 252, 178},   // the console's remembered defaults
        {1000, 24444, 1, 255, 1},    // B formula < 1
        {400, 100, 244, 255, 254},
        {1000, 12222, 2, 255, 87},
        {1000, 12223, 1, 240, 1},
        {1000, 30000, 1, 255, 1},    // treated as 24444
        {400, 50, 244, 255, 254},    // treated as 100
        {5, 24444, 1, 255, 1},
        {2000, 1000, 24, 255, 254},  // base above max is not refused
        {100, 100, 244, 255, 254},   // the formula gives 255
        {1, 1000, 24, 255, 1},       // base below 5 is raised to 5
        {1e9, 24444, 1, 255, 252},   // base above 20000 is lowered to 20000
    };
    for (const Case& c : cases) {
        const card::SpeedRegisters r = card::EncodeSpeeds(c.base, c.max);
        EXPECT_EQ(r.divider, c.divider) << c.base << "/" << c.max;
        EXPECT_EQ(r.maxRate, c.maxRate) << c.base << "/" << c.max;
        EXPECT_EQ(r.baseRate, c.baseRate) << c.base << "/" << c.max;
    }
}

// The 64-bit build's answer, which the 32-bit builds' tests hold to.
TEST(EncodeSpeeds, RoundsTheTieSpeedsToTheNearestRegister) {
    test_support::expectRoundingTieSpeedsEncodeAsEverywhere();
}

TEST(EncodeSpeeds, KeepsRegistersInRangeForAnyInput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double base : {-inf, -5.0, 0.0, nan, 7.3, 19999.9, inf}) {
        for (double max : {-inf, 0.0, nan, 99.9, 1234.5, 24443.9, inf}) {
            const card::SpeedRegisters r = card::EncodeSpeeds(base, max);
            EXPECT_GE(r.divider, 1);
            EXPECT_LE(r.divider, 244);
            EXPECT_GE(r.maxRate, 240);
            EXPECT_LE(r.maxRate, 255);
            EXPECT_GE(r.baseRate, 1);
            EXPECT_LE(r.baseRate, 254);
        }
    }
}

TEST(StepRate, FollowsTheRateFormula) {
    EXPECT_NEAR(card::StepRate(1, 1), 11000000.0 / 8070.0, 1e-9);  // about 1363 Hz
    EXPECT_NEAR(card::StepRate(24, 255), 11000000.0 / (24 * 450.0), 1e-9);
    EXPECT_NEAR(card::StepRate(24, 232), 11000000.0 / (24 * 1140.0), 1e-9);
    EXPECT_NEAR(card::StepRate(4, 252), 5092.59, 0.01);
    EXPECT_NEAR(card::StepRate(1, 255), 24444.44, 0.01);
    // The console never sends a divider of 0; the card counts it as 256.
    EXPECT_NEAR(card::StepRate(0, 255), 11000000.0 / (256 * 450.0), 1e-9);
}

TEST(SetSpeeds, SendsBThenMThenFEachWithOneByte) {
    CardRig rig;
    EXPECT_EQ(card::SetSpeeds(rig.link, kBase, 1, 400, 1000), card::kDone);
    EXPECT_EQ(rig.card.a.received, (std::vector<std::uint8_t>{'B', 232, 'M', 255, 'F', 24}));
    EXPECT_EQ(rig.controlWrites().size(), 18u) << "six handshaked bytes";
}

TEST(SetSpeeds, AttemptsEveryRegisterAfterAFailure) {
    CardRig rig;
    // "B" is not acknowledged in time, so its number is not sent; the other
    // registers go through.
    rig.clock.setIdleStep(0.05);
    rig.card.b.stallByte = 0;
    rig.card.b.stallAcknowledge = true;
    rig.card.b.releaseAt = 0.3;
    EXPECT_EQ(card::SetSpeeds(rig.link, kBase, 2, 1000, 5000), card::kTimedOut);
    EXPECT_EQ(rig.card.b.received, (std::vector<std::uint8_t>{'B', 'M', 252, 'F', 4}));
}

}  // namespace
