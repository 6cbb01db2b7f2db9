// The card's port side: status bits through the write handshake and the
// reply read, the read-back, absent and failing axes, inputs and outputs.
#include <gtest/gtest.h>

#include <vector>

#include "cardsim/simulated_card.h"
#include "test_host.h"

namespace {

using cardsim::CardOptions;
using cardsim::SimulatedCard;
using cardsim_test::TestHost;
using cardsim_test::channelOf;
namespace port = card::port;
namespace control = card::control;
namespace status = card::status;

using cardsim_test::CardOnClock;

TEST(Handshake, ReadyBitClearsOnStrobeAndSetsOnIdle) {
    for (int axis : {1, 2}) {
        // A new card for each axis keeps the bytes and status of the first pass out of the second.
        CardOnClock c;
        auto& h = c.host;
        const int other = axis == 1 ? 2 : 1;
        EXPECT_EQ(h.status(), status::AllBits) << "both idle axes show both bits";
        h.control(control::DataSetup);
        h.port(channelOf(axis).commandPort, 'Z');
        EXPECT_EQ(h.status(), status::AllBits) << "set-up and data alone take nothing";
        h.control(channelOf(axis).strobe);
        EXPECT_EQ(h.status() & TestHost::readyMask(axis), 0) << "axis " << axis;
        EXPECT_NE(h.status() & TestHost::readyMask(other), 0) << "the other axis is untouched";
        h.control(control::Idle);
        EXPECT_EQ(h.status(), status::AllBits);
        EXPECT_EQ(c.card.received(axis), std::vector<std::uint8_t>{'Z'});
        EXPECT_TRUE(c.card.received(other).empty());
    }
}

TEST(Handshake, ReplyRequestClearsBothBitsUntilIdle) {
    CardOnClock c;
    auto& h = c.host;
    // N takes its operand low byte first, so these bytes store 0x1234, and VN then makes the axis
    // offer that number as its reply.
    ASSERT_TRUE(h.sendText(2, "N"));
    ASSERT_TRUE(h.send(2, {0x34, 0x12}));
    ASSERT_TRUE(h.sendText(2, "VN"));
    h.control(control::RequestB);
    EXPECT_EQ(h.status() & status::BothB, 0);
    EXPECT_EQ(h.status() & status::BothA, status::BothA);
    EXPECT_EQ(h.read(port::ReplyB), 0x34);
    h.control(control::Idle);
    EXPECT_EQ(h.status() & status::BothB, status::BothB);
    // Each reply byte needs a request of its own, with idle in between: the first gave the low
    // byte 0x34, this one gives the high byte 0x12.
    h.control(control::RequestB);
    EXPECT_EQ(h.read(port::ReplyB), 0x12);
    h.control(control::Idle);
}

TEST(Handshake, IndexNumberReadsBackOnBothAxes) {
    CardOnClock c;
    auto& h = c.host;
    // The two bytes differ, so a swap would read 0xA55A instead of 0x5AA5. The other axis gets
    // different values, so that a mix-up between the axes shows as well.
    ASSERT_TRUE(h.sendText(1, "N") && h.send(1, {0xA5, 0x5A}) && h.sendText(1, "VN"));
    EXPECT_EQ(h.readReplyWord(1), 0x5AA5);
    ASSERT_TRUE(h.sendText(2, "N") && h.send(2, {0xC3, 0x3C}) && h.sendText(2, "VN"));
    EXPECT_EQ(h.readReplyWord(2), 0x3CC3);
    EXPECT_EQ(c.card.axisNow(1).indexNumber(), 0x5AA5);
    EXPECT_EQ(c.card.axisNow(2).indexNumber(), 0x3CC3);
}

TEST(Handshake, QInAnOperandPlaceIsAnOperandAndThreeQsResynchronise) {
    CardOnClock c;
    auto& h = c.host;
    // Taken as a command, this Q would leave N without its low byte. As an operand it gives 'Q' +
    // 0 * 256, the letter's own code.
    ASSERT_TRUE(h.sendText(1, "N") && h.send(1, {'Q', 0}) && h.sendText(1, "VN"));
    EXPECT_EQ(h.readReplyWord(1), 'Q');
    // A transfer abandoned after one operand byte: the resynchronisation
    // completes it and leaves the decoder at a command again.
    ASSERT_TRUE(h.sendText(1, "N") && h.send(1, {7}));
    // The first Q is used up as the high byte that N still waits for, which stores 'Q' * 256 + 7.
    // The other two arrive where a command is expected. The P that follows proves the decoder is
    // in step: 0x10 and 0x27 make 0x2710, or 10000.
    for (int i = 0; i < 3; ++i) h.blindByte(1, 'Q');
    ASSERT_TRUE(h.sendText(1, "VN"));
    EXPECT_EQ(h.readReplyWord(1), 'Q' * 256 + 7);
    ASSERT_TRUE(h.sendText(1, "P") && h.send(1, {0x10, 0x27}) && h.sendText(1, "VP"));
    EXPECT_EQ(h.readReplyWord(1), 10000);
}

TEST(Handshake, TheHistoryOfTakenBytesKeepsOnlyTheLatest) {
    // A host run that loops for hours sends millions of bytes; the axis keeps
    // the latest kReceivedHistory of them and its memory stays flat.
    CardOnClock c;
    // The extra 100 bytes force the oldest ones out. The last two sent are minus signs: with 110
    // bytes in all, those would be numbers 108 and 109, counted from zero.
    const std::size_t sent = cardsim::kReceivedHistory + 100;
    for (std::size_t i = 0; i < sent; ++i) {
        ASSERT_TRUE(c.host.sendByte(1, i + 2 < sent ? '+' : '-'));
    }
    const std::vector<std::uint8_t> kept = c.card.received(1);
    ASSERT_EQ(kept.size(), cardsim::kReceivedHistory);
    EXPECT_EQ(kept.front(), '+');
    // The change from plus to minus must lie exactly two bytes before the end, which shows that
    // the newest bytes are kept and in order.
    EXPECT_EQ(kept[kept.size() - 3], '+');
    EXPECT_EQ(kept[kept.size() - 2], '-');
    EXPECT_EQ(kept.back(), '-');
    // The axis also acted on the newest byte; recording it is not enough.
    EXPECT_FALSE(c.card.axisNow(1).directionPlus());
}

TEST(AbsentAxis, NeverTakesABytesOrAnswers) {
    struct Case {
        CardOptions options;
        int absent;
        int present;
    };
    const Case cases[] = {
        {CardOptions{.base = 0x300, .axisA = true, .axisB = false}, 2, 1},
        {CardOptions{.base = 0x300, .axisA = false, .axisB = true}, 1, 2},
    };
    for (const auto& k : cases) {
        CardOnClock c(k.options);
        auto& h = c.host;
        // An absent axis looks ready when idle, so the status alone cannot reveal it; the send
        // that fails below does.
        EXPECT_EQ(h.status(), status::AllBits);
        EXPECT_FALSE(h.sendText(k.absent, "N")) << "acknowledge wait must time out";
        EXPECT_NE(h.status() & TestHost::readyMask(k.absent), 0);
        // The failed send is followed by an explicit idle, so that the next exchange starts from a
        // known control state.
        h.control(control::Idle);
        EXPECT_FALSE(h.readReplyWord(k.absent).has_value());
        h.control(control::Idle);
        EXPECT_TRUE(c.card.received(k.absent).empty());
        // The present axis must still work after both failures on the other one, since the two
        // share the control port.
        ASSERT_TRUE(h.sendText(k.present, "N") && h.send(k.present, {1, 2}) &&
                    h.sendText(k.present, "VN"));
        EXPECT_EQ(h.readReplyWord(k.present), 0x0201);
    }
}

TEST(Ports, OnlyTheEightPortsAtTheBaseAnswer) {
    platform::VirtualClock clock;
    SimulatedCard card(clock, CardOptions{.base = 0x280});
    TestHost host(clock, card, 0x280);
    // The card sits at 0x280 to 0x287. The addresses tried are the other tests' base and the
    // direct neighbours on both sides, which catch a range that is off by one.
    EXPECT_EQ(card.in8(0x300), 0xFF);
    EXPECT_EQ(card.in8(0x27F), 0xFF);
    EXPECT_EQ(card.in8(0x288), 0xFF);
    EXPECT_EQ(card.in8(0x280), status::AllBits);
    card.out8(0x300 + port::Control, control::StrobeA);  // a strobe elsewhere reaches nothing
    EXPECT_EQ(card.in8(0x280), status::AllBits);
    ASSERT_TRUE(host.sendText(1, "+"));
    EXPECT_EQ(card.received(1), std::vector<std::uint8_t>{'+'});
}

TEST(Ports, InputsAreActiveLowAndOutputsKeepTheirValue) {
    CardOnClock c;
    auto& h = c.host;
    // Input n is bit n-1 and reads 0 while active. With none active the six bits give 0x3F; input
    // 1 takes away 0x01, leaving 0x3E, and input 6 takes away 0x20, leaving 0x1E.
    EXPECT_EQ(h.read(port::Input), 0x3F);
    c.card.setInput(1, true);
    EXPECT_EQ(h.read(port::Input), 0x3E);
    c.card.setInput(6, true);
    EXPECT_EQ(h.read(port::Input), 0x1E);
    c.card.setInput(1, false);
    EXPECT_EQ(h.read(port::Input), 0x1F);
    c.card.setInput(7, true);  // no such input
    EXPECT_EQ(h.read(port::Input), 0x1F);

    // The option uses 1 for an active input, the opposite of the port: 0x21 is read as 0x3F
    // without 0x21, which is 0x1E.
    CardOnClock wired(CardOptions{.inputsOn = 0x21});  // I6 and I1 active at power-on
    EXPECT_EQ(wired.host.read(port::Input), 0x1E);
    wired.card.setInput(6, false);
    EXPECT_EQ(wired.host.read(port::Input), 0x3E);

    // Outputs are not inverted as inputs are: the register starts at 0 and then holds the written
    // value.
    EXPECT_EQ(c.card.outputRegister(), 0);
    h.port(port::Output, 0x2A);
    EXPECT_EQ(c.card.outputRegister(), 0x2A);
    h.port(port::Output, 63);
    EXPECT_EQ(c.card.outputRegister(), 63);
}

// A watcher skips its look when the count has not moved since its last
// look at the same moment: the count must move for everything that can
// change the motion, the inputs or the outputs, and may stay for the rest.
TEST(ChangeCount, MovesForWhatTheMotionInputsAndOutputsShow) {
    CardOnClock c;
    auto& h = c.host;
    // The index length of 100 steps is loaded before the counter below takes its first reading, so
    // that loading it is not counted as a change.
    ASSERT_TRUE(h.sendText(1, "N") && h.send(1, {100, 0}));
    // The lambda keeps its own copy of the last count and renews it at each call. Every check
    // therefore covers just what happened since the one before, and adding or dropping a call
    // shifts what the next one sees.
    auto moved = [&c, count = c.card.changeCount()]() mutable {
        const bool changed = c.card.changeCount() != count;
        count = c.card.changeCount();
        return changed;
    };
    h.status();
    h.control(control::DataSetup);
    // The handshake for G is written out step by step, because the count has to be read between
    // the strobe and the idle that completes the byte.
    h.port(port::CommandA, 'G');
    h.control(control::StrobeA);
    h.status();
    EXPECT_FALSE(moved()) << "the handshake alone shows nothing else";
    h.control(control::Idle);
    EXPECT_TRUE(moved()) << "the byte is processed: a move starts";
    ASSERT_TRUE(c.card.axisNow(1).moving());
    h.status();
    EXPECT_FALSE(moved()) << "a look at the same moment";
    // One second is long enough for the 100 steps to finish, so the next look finds the move
    // ended.
    c.clock.advance(1.0);
    h.status();
    EXPECT_TRUE(moved()) << "the move's end ran";
    EXPECT_FALSE(c.card.axisNow(1).moving());
    h.port(port::Output, 0x01);
    EXPECT_TRUE(moved());
    c.card.setInput(2, true);
    EXPECT_TRUE(moved());
    // Holding an axis busy must count too, although no input, output or motion has changed at this
    // point.
    c.card.holdBusy(1, true);
    EXPECT_TRUE(moved());
}

TEST(FaultInjection, DeadAxisTimesOutAndHeldAxisStaysBusy) {
    CardOnClock c;
    auto& h = c.host;
    c.card.setAnswering(1, false);
    // The byte is neither acknowledged nor recorded. Once the axis answers again, a new send
    // succeeds without any resynchronisation.
    EXPECT_FALSE(h.sendText(1, "G"));
    h.control(control::Idle);
    EXPECT_TRUE(c.card.received(1).empty());
    c.card.setAnswering(1, true);
    EXPECT_TRUE(h.sendText(1, "+"));

    c.card.holdBusy(2, true);
    // A held axis fails already at the wait for ready, before a byte is offered. After the release
    // a minus goes through, and the direction shows that it was carried out.
    EXPECT_FALSE(h.waitReady(2, 0.5));
    EXPECT_FALSE(h.sendText(2, "+"));
    c.card.holdBusy(2, false);
    EXPECT_TRUE(h.sendText(2, "-"));
    EXPECT_FALSE(c.card.axisNow(2).directionPlus());
}

}  // namespace
