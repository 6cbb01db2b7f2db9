// Moves as the host sees them: how long the ready bit stays clear, and where
// the axis ends up.
#include <gtest/gtest.h>

#include "cardsim/motion.h"
#include "cardsim/simulated_card.h"
#include "test_host.h"

namespace {

using cardsim::SimulatedCard;
using cardsim_test::TestHost;

struct MovingCard : cardsim_test::CardOnClock {
    // Registers for 1000 Hz base and 5000 Hz max, ramps 10, N steps.
    void load(int axis, int steps, int base = 178, int max = 252, int divider = 4) {
        ASSERT_TRUE(host.send(axis, {'B', base, 'M', max, 'F', divider, 'A', 10, 'D', 10}));
        ASSERT_TRUE(host.send(axis, {'N', steps & 0xFF, steps >> 8}));
    }
};

TEST(Move, ReadyStaysClearForTheProfileTime) {
    // Values worked out by hand from K / (F (8100 - 30 R)) and 10000 Hz/s ramps:
    // 996.4 Hz start, 5092.6 Hz top; 400 steps never reach the top (triangle),
    // 4000 steps cruise; with base = max the move is 400 / 996.4 Hz. A
    // divider of 0 counts as 256: 100 steps at 15.568 Hz.
    struct Case {
        int steps, base, max, divider;
        double seconds;
    };
    const Case cases[] = {
        {400, 178, 252, 4, 0.2476},
        {4000, 178, 252, 4, 1.1149},
        {400, 178, 178, 4, 0.4015},
        {100, 178, 178, 0, 6.4233},
    };
    for (const auto& k : cases) {
        MovingCard c;
        c.load(1, k.steps, k.base, k.max, k.divider);
        ASSERT_TRUE(c.host.sendText(1, "G"));
        EXPECT_TRUE(c.card.axisNow(1).moving());
        const double busy = c.host.busyTime(1);
        EXPECT_NEAR(busy, k.seconds, 0.003) << k.steps << " steps";
        EXPECT_EQ(c.card.axisNow(1).truePosition(), k.steps);
        EXPECT_FALSE(c.card.axisNow(1).moving());
    }
}

TEST(Move, PlusAndMinusMovesAddUpOnBothPositions) {
    MovingCard c;
    c.load(2, 400);
    ASSERT_TRUE(c.host.sendText(2, "+G"));
    c.host.busyTime(2);
    ASSERT_TRUE(c.host.send(2, {'N', 100, 0}));
    ASSERT_TRUE(c.host.sendText(2, "-G"));
    c.host.busyTime(2);
    ASSERT_TRUE(c.host.sendText(2, "-G"));
    c.host.busyTime(2);
    const auto& b = c.card.axisNow(2);
    EXPECT_EQ(b.truePosition(), 200);
    EXPECT_EQ(b.positionCounter(), 200);
    EXPECT_EQ(c.card.axisNow(1).truePosition(), 0);
    // The counter can be set and zeroed; the true position stays.
    ASSERT_TRUE(c.host.send(2, {'P', 0x10, 0x27}));
    EXPECT_EQ(c.card.axisNow(2).positionCounter(), 10000);
    ASSERT_TRUE(c.host.sendText(2, "Z"));
    EXPECT_EQ(c.card.axisNow(2).positionCounter(), 0);
    EXPECT_EQ(c.card.axisNow(2).truePosition(), 200);
}

TEST(Move, BytesDuringAMoveAreIgnoredAndQEndsItWhereItIs) {
    MovingCard c;
    c.load(1, 4000);
    ASSERT_TRUE(c.host.sendText(1, "G"));
    c.clock.advance(0.5);
    c.host.blindByte(1, 'Z');
    EXPECT_EQ(c.card.axisNow(1).received().back(), 'G');
    EXPECT_EQ(c.host.status() & card::status::ReadyA, 0);
    c.host.blindByte(1, 'Q');
    const auto& a = c.card.axisNow(1);
    EXPECT_FALSE(a.moving());
    EXPECT_GT(a.truePosition(), 0);
    EXPECT_LT(a.truePosition(), 4000);
    EXPECT_EQ(a.positionCounter(), a.truePosition());
    EXPECT_NE(c.host.status() & card::status::ReadyA, 0);
    EXPECT_EQ(a.indexNumber(), 4000) << "registers survive the stop";
    EXPECT_EQ(a.maxRate(), 252);
}

TEST(Home, DrivesToZeroAtTheBaseRate) {
    // Type 0 zeroes the counter at home; type 1 keeps counting the steps.
    for (int type : {0, 1}) {
        MovingCard c;
        ASSERT_TRUE(c.host.send(1, {'N', 144, 1, 'G'}));  // 400 steps at power-on rates
        c.host.busyTime(1);
        ASSERT_TRUE(c.host.send(1, {'P', 0xE8, 0x03}));  // counter 1000
        ASSERT_TRUE(c.host.send(1, {'H', type}));
        EXPECT_NEAR(c.host.busyTime(1), 400 / 402.05, 0.003);
        const auto& a = c.card.axisNow(1);
        EXPECT_EQ(a.truePosition(), 0);
        EXPECT_EQ(a.positionCounter(), type == 0 ? 0 : 600);
    }
}

TEST(MoveProfile, TimeForStepsIsTheFirstMomentTheStepIsDone) {
    // Trapezoid, triangle, constant rate: every step's moment, and no sooner.
    const cardsim::MoveProfile profiles[] = {
        cardsim::planMove(4000, 402.05, 1018.5, 10000, 5000),
        cardsim::planMove(30, 402.05, 1018.5, 10000, 10000),
        cardsim::planConstantMove(500, 402.05),
    };
    for (const cardsim::MoveProfile& profile : profiles) {
        for (std::int64_t step = 1; step <= profile.steps; ++step) {
            const double t = cardsim::timeForSteps(profile, step);
            ASSERT_GE(cardsim::stepsDoneAt(profile, t), step) << profile.steps << " " << step;
            ASSERT_LT(cardsim::stepsDoneAt(profile, t - 1e-9), step) << profile.steps << " " << step;
        }
        EXPECT_EQ(cardsim::timeForSteps(profile, 0), 0.0);
        EXPECT_DOUBLE_EQ(cardsim::timeForSteps(profile, profile.steps + 1), profile.duration());
    }
}

}  // namespace
