#include "card/detection.h"

#include <gtest/gtest.h>

#include <vector>

#include "card/fake_card.h"

namespace {

using cardtest::at;
using cardtest::bytesOf;
using cardtest::CardRig;
using cardtest::FakeAxis;
using cardtest::kBase;
namespace port = card::port;

void replyWith(FakeAxis& axis, int value) {
    axis.replies = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

TEST(ProbeBoard, ReportsWhichAxesReadBackTheirTestValue) {
    struct Case {
        const char* name;
        bool fitA;
        bool fitB;
        int expected;
    };
    const Case cases[] = {
        {"none", false, false, card::kNoAxis},
        {"A only", true, false, card::kAxisAOnly},
        {"B only", false, true, card::kAxisBOnly},
        {"both", true, true, card::kBothAxes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardRig rig;
        if (c.fitA) {
            replyWith(rig.card.a, card::kProbeValueA);
        } else {
            CardRig::silence(rig.card.a);
        }
        if (c.fitB) {
            replyWith(rig.card.b, card::kProbeValueB);
        } else {
            CardRig::silence(rig.card.b);
        }
        EXPECT_EQ(card::ProbeBoard(rig.link, kBase), c.expected);
        if (c.fitA) {
            EXPECT_EQ(rig.card.a.received, (std::vector<std::uint8_t>{'N', 0xA5, 0x5A, 'V', 'N'}));
        }
        if (c.fitB) {
            EXPECT_EQ(rig.card.b.received, (std::vector<std::uint8_t>{'N', 0xC3, 0x3C, 'V', 'N'}));
        }
        EXPECT_EQ(rig.lastControl(), 7);
        EXPECT_LT(rig.clock.elapsed(), 2.5) << "an empty address is given up quickly";
    }
}

TEST(ProbeBoard, AWrongReadBackIsNoMatch) {
    CardRig rig;
    replyWith(rig.card.a, card::kProbeValueB);
    replyWith(rig.card.b, card::kProbeValueA);
    EXPECT_EQ(card::ProbeBoard(rig.link, kBase), card::kNoAxis);
}

TEST(ProbeBoard, AnEmptyBusThatReadsAllOnesFindsNothing) {
    platform::RecordingPorts bus;  // alone: every read gives 0xFF
    platform::VirtualClock clock;
    card::CardLink link{bus, clock};
    EXPECT_EQ(card::ProbeBoard(link, kBase), card::kNoAxis);
    // Each part stopped at its first byte's acknowledge wait, the A part then idled the control.
    EXPECT_EQ(bus.writesTo(at(port::CommandA)), bytesOf("N"));
    EXPECT_EQ(bus.writesTo(at(port::CommandB)), bytesOf("N"));
    EXPECT_EQ(bus.writesTo(at(port::Control)), (std::vector<std::uint8_t>{6, 4, 7, 6, 2}));
}

TEST(ProbeBoard, WritesIdleAfterTheAxisAPartEvenWhenItStoppedEarly) {
    CardRig rig;
    rig.card.a.answers = false;  // reads ready, never takes a byte
    CardRig::silence(rig.card.b);
    EXPECT_EQ(card::ProbeBoard(rig.link, kBase), card::kNoAxis);
    EXPECT_EQ(rig.controlWrites(), (std::vector<std::uint8_t>{6, 4, 7}));
}

// The data-port bytes and control writes of InitAxis after its resynchronisation.
const std::vector<std::uint8_t> kStartUpBytes = {'A', 10,  'D', 10, 'B', 232, 'M', 255, 'F',
                                                 24,  'N', 144, 1,  '+', 'Z'};

TEST(InitAxis, ResynchronisesThenLoadsTheStartUpSettings) {
    for (int axis : {1, 2}) {
        SCOPED_TRACE(axis);
        CardRig rig;
        EXPECT_EQ(card::InitAxis(rig.link, kBase, axis), card::kDone);
        const std::uint8_t strobe = axis == 1 ? 4 : 2;
        std::vector<std::uint8_t> expected = bytesOf("QQQ");
        expected.insert(expected.end(), kStartUpBytes.begin(), kStartUpBytes.end());
        EXPECT_EQ(rig.ports.writesTo(at(axis == 1 ? port::CommandA : port::CommandB)), expected);
        EXPECT_TRUE(rig.ports.writesTo(at(axis == 1 ? port::CommandB : port::CommandA)).empty());
        EXPECT_EQ(rig.ports.writesTo(at(port::Output)), std::vector<std::uint8_t>{0});

        const auto control = rig.controlWrites();
        ASSERT_EQ(control.size(), 3 * 3 + kStartUpBytes.size() * 3);
        for (std::size_t i = 0; i < control.size(); i += 3) {
            EXPECT_EQ(control[i], 6);
            EXPECT_EQ(control[i + 1], strobe);
            EXPECT_EQ(control[i + 2], 7);
        }
        EXPECT_GE(rig.clock.elapsed(), 1.2) << "twelve settle delays";
    }
}

TEST(InitAxis, ResynchronisationIsBlindAndSettlesBetweenWrites) {
    CardRig rig;
    CardRig::silence(rig.card.a);
    rig.clock.setIdleStep(0.1);
    EXPECT_EQ(card::InitAxis(rig.link, kBase, 1), card::kTimedOut);
    // No status read before the resynchronisation writes; each is 0.1 s after the last.
    const auto& accesses = rig.ports.accesses();
    ASSERT_GE(accesses.size(), 12u);
    const std::vector<platform::PortAccess> pass = {
        platform::portOut(at(port::Control), 6), platform::portOut(at(port::CommandA), 'Q'),
        platform::portOut(at(port::Control), 4), platform::portOut(at(port::Control), 7)};
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(accesses[i], pass[i % 4]) << i;
    EXPECT_GE(rig.clock.idleCount(), 12);
}

TEST(InitAxis, StopsWhenTheAccelerationFailsAndOnlyReportsLaterFailures) {
    {
        CardRig rig;
        CardRig::silence(rig.card.a);
        EXPECT_EQ(card::InitAxis(rig.link, kBase, 1), card::kTimedOut);
        EXPECT_TRUE(rig.ports.writesTo(at(port::Output)).empty()) << "nothing after A";
        EXPECT_EQ(rig.ports.writesTo(at(port::CommandA)), bytesOf("QQQ"));
    }
    {
        CardRig rig;
        // "D" (byte 2 after the three Qs and "A" 10) is not acknowledged in time.
        rig.clock.setIdleStep(0.05);
        rig.card.a.stallByte = 5;
        rig.card.a.stallAcknowledge = true;
        rig.card.a.releaseAt = 1e9;
        EXPECT_EQ(card::InitAxis(rig.link, kBase, 1), card::kTimedOut);
        std::vector<std::uint8_t> expected = bytesOf("QQQ");
        expected.insert(expected.end(), kStartUpBytes.begin(), kStartUpBytes.end());
        // The number of the refused "D" is not sent.
        expected.erase(expected.begin() + 6);
        EXPECT_EQ(rig.card.a.received, expected) << "the later steps are still carried out";
        EXPECT_EQ(rig.ports.writesTo(at(port::Output)), std::vector<std::uint8_t>{0});
    }
}

TEST(InitAxis, AxisZeroTalksToBWithoutLetters) {
    CardRig rig;
    EXPECT_EQ(card::InitAxis(rig.link, kBase, 0), card::kDone);
    EXPECT_TRUE(rig.ports.writesTo(at(port::CommandA)).empty());
    EXPECT_EQ(rig.card.b.received,
              (std::vector<std::uint8_t>{'Q', 'Q', 'Q', 10, 10, 232, 255, 24, 144, 1}));
    EXPECT_EQ(rig.ports.writesTo(at(port::Output)), std::vector<std::uint8_t>{0});
}

TEST(HexTextToNumber, ReadsTheFirstThreeDecimalDigitsAsHex) {
    struct Case {
        double typed;
        int address;
    };
    const Case cases[] = {
        {300, 0x300}, {3000, 0x300}, {310.7, 0x310}, {101, 0x101}, {100, 0}, {1, 0},
        {0, 0},       {-300, 0},     {999, 0x999},   {100.5, 0x100}, {278, 0x278},
    };
    for (const Case& c : cases) EXPECT_EQ(card::HexTextToNumber(c.typed), c.address) << c.typed;
}

TEST(HexDigitValue, TakesDecimalDigitsAndUpperCaseLettersOnly) {
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 0},
                                          {'f', 0}, {'G', 0}, {' ', 0},  {'.', 0}};
    for (auto [digit, value] : cases) EXPECT_EQ(card::HexDigitValue(digit), value) << digit;
}

}  // namespace
