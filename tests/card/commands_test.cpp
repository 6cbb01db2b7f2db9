#include "card/commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "card/fake_card.h"

namespace {

using cardtest::at;
using cardtest::CardRig;
using cardtest::kBase;
namespace port = card::port;

struct CommandCase {
    const char* name;
    std::function<card::CardStatus(card::CardLink&, int axis)> send;
    std::vector<std::uint8_t> bytes;
};

std::vector<CommandCase> commandCases() {
    using L = card::CardLink;
    return {
        {"SetAcceleration", [](L& l, int x) { return card::SetAcceleration(l, kBase, x, 10); }, {'A', 10}},
        {"SetDeceleration", [](L& l, int x) { return card::SetDeceleration(l, kBase, x, 127); }, {'D', 127}},
        {"SetIndexNumber", [](L& l, int x) { return card::SetIndexNumber(l, kBase, x, 400); }, {'N', 144, 1}},
        {"SetPosition", [](L& l, int x) { return card::SetPosition(l, kBase, x, -100); }, {'P', 156, 0}},
        {"GoIndex", [](L& l, int x) { return card::GoIndex(l, kBase, x); }, {'G'}},
        {"Home", [](L& l, int x) { return card::Home(l, kBase, x, 1); }, {'H', 1}},
        {"DirectionPlus", [](L& l, int x) { return card::DirectionPlus(l, kBase, x); }, {'+'}},
        {"DirectionMinus", [](L& l, int x) { return card::DirectionMinus(l, kBase, x); }, {'-'}},
        {"ZeroPosition", [](L& l, int x) { return card::ZeroPosition(l, kBase, x); }, {'Z'}},
    };
}

TEST(AxisCommands, EachSendsItsLetterAndNumberWithTheHandshake) {
    for (const CommandCase& c : commandCases()) {
        for (int axis : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " axis " + std::to_string(axis));
            CardRig rig;
            EXPECT_EQ(c.send(rig.link, axis), card::kDone);
            const auto onA = rig.ports.writesTo(at(port::CommandA));
            const auto onB = rig.ports.writesTo(at(port::CommandB));
            EXPECT_EQ(axis == 1 ? onA : onB, c.bytes);
            EXPECT_TRUE((axis == 1 ? onB : onA).empty());
            // Four control writes per byte: 6, strobe, 7 around the data write.
            std::vector<std::uint8_t> control;
            for (std::size_t i = 0; i < c.bytes.size(); ++i) {
                control.insert(control.end(), {6, std::uint8_t(axis == 1 ? 4 : 2), 7});
            }
            EXPECT_EQ(rig.controlWrites(), control);
        }
    }
}

TEST(AxisCommands, AxisNumberOutsideAAndBSendsOnlyTheNumberToB) {
    CardRig rig;
    EXPECT_EQ(card::SetIndexNumber(rig.link, kBase, 0, 400), card::kDone);
    EXPECT_EQ(card::GoIndex(rig.link, kBase, 3), card::kDone);
    EXPECT_EQ(rig.card.b.received, (std::vector<std::uint8_t>{144, 1}));
    EXPECT_TRUE(rig.card.a.received.empty());
}

// A letter the axis did not take is reported, and its number is not sent:
// once the axis is ready again, the number's bytes would be taken as
// commands of their own.
TEST(AxisCommands, ReportATimedOutLetterAndSendNoNumberAfterIt) {
    for (bool acknowledgeStalls : {false, true}) {
        for (const CommandCase& c : commandCases()) {
            SCOPED_TRACE(std::string(c.name) + (acknowledgeStalls ? " acknowledge" : " ready"));
            CardRig rig;
            // The letter's wait is not met within 0.1 s; the number's 1 s wait would be.
            rig.clock.setIdleStep(0.05);
            rig.card.a.stallByte = 0;
            rig.card.a.stallAcknowledge = acknowledgeStalls;
            rig.card.a.releaseAt = 0.3;
            EXPECT_EQ(c.send(rig.link, 1), card::kTimedOut);
            // A stalled acknowledge has the letter strobed in; a stalled ready
            // wait sends nothing at all.
            const std::vector<std::uint8_t> sent =
                acknowledgeStalls ? std::vector<std::uint8_t>{c.bytes.front()} : std::vector<std::uint8_t>{};
            EXPECT_EQ(rig.card.a.received, sent);
        }
    }
}

TEST(SetOutputs, WritesTheWeightedSumToTheOutputRegister) {
    struct Case {
        std::array<float, 6> states;
        std::uint8_t value;
    };
    const Case cases[] = {
        {{1, 0, 0, 0, 0, 0}, 32}, {{1, 1, 1, 1, 1, 1}, 63}, {{0, 0, 0, 0, 0, 0}, 0},
        {{0, 0, 0, 0, 0, 1}, 1},  {{0, 1, 0, 1, 0, 1}, 21},
    };
    for (const Case& c : cases) {
        platform::RecordingPorts ports;
        platform::VirtualClock clock;
        card::CardLink link{ports, clock};
        card::SetOutputs(link, kBase, c.states);
        ASSERT_EQ(ports.accesses().size(), 1u) << "one write, no handshake";
        EXPECT_EQ(ports.accesses()[0], platform::portOut(at(port::Output), c.value));
    }
}

TEST(ReadInput, DecodesTheActiveLowRegister) {
    struct Case {
        std::uint8_t reg;
        int input;
        int state;
    };
    const Case cases[] = {
        {31, 6, 1}, {32, 6, 0}, {0x3F, 1, 0}, {0x3E, 1, 1}, {0x3D, 2, 1}, {0x02, 2, 0},
        {0x1B, 3, 1}, {0x04, 3, 0}, {0x37, 4, 1}, {0x08, 4, 0}, {0x2F, 5, 1}, {0x10, 5, 0},
        {0x00, 1, 1}, {0x3F, 0, 1}, {0x3F, 7, 1},  // numbers outside 1..6 read on
    };
    for (const Case& c : cases) {
        platform::RecordingPorts ports;
        ports.setInput(at(port::Input), c.reg);
        platform::VirtualClock clock;
        card::CardLink link{ports, clock};
        EXPECT_EQ(card::ReadInput(link, kBase, c.input), c.state)
            << "register " << int(c.reg) << " input " << c.input;
        EXPECT_EQ(ports.readsFrom(at(port::Input)).size(), 1u);
    }
}

TEST(ReadInput, EqualsABitTestForEveryRegisterValueWithBits6And7Clear) {
    platform::RecordingPorts ports;
    platform::VirtualClock clock;
    card::CardLink link{ports, clock};
    for (int reg = 0; reg < 64; ++reg) {
        ports.setInput(at(port::Input), static_cast<std::uint8_t>(reg));
        for (int input = 1; input <= 6; ++input) {
            const int on = (reg >> (input - 1)) & 1 ? 0 : 1;
            EXPECT_EQ(card::ReadInput(link, kBase, input), on) << reg << " " << input;
        }
    }
}

}  // namespace
