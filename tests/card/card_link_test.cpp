/*
 * Drives the card's byte handshake in both directions against a scripted card and a virtual clock,
 * and checks the exact port traffic and the moment a wait gives up. CardRig puts a fake card,
 * recorded ports and the clock behind one CardLink, so a call leaves three things to look at: the
 * accesses in order, the bytes the fake axis took and the time elapsed. Time is simulated, so
 * waits of minutes cost nothing and polls fall at known moments. An axis's stall, release and
 * reply settings have to be in place before the call that meets them. Where no answering card is
 * needed, a link is built on RecordingPorts alone.
 */
#include "card/card_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "card/fake_card.h"

namespace {

using cardtest::at;
using cardtest::bytesOf;
using cardtest::CardRig;
using cardtest::kBase;
using platform::portIn;
using platform::portOut;
namespace port = card::port;

// Bit 0 of the status is axis A's ready bit and bit 2 is axis B's; a set bit gives 0, not busy.
// Bits 1 and 3 play no part: 0x0A has both set and still reads busy on both axes, while 0x05 has
// both clear and reads ready.
TEST(PollBusy, DecodesTheReadyBitOfEachAxis) {
    struct Case {
        std::uint8_t status;
        int busyA;
        int busyB;
    };
    const Case cases[] = {
        {0x00, 1, 1}, {0x01, 0, 1}, {0x04, 1, 0}, {0x05, 0, 0}, {0x0A, 1, 1},
        {0x0B, 0, 1}, {0x0E, 1, 0}, {0x0F, 0, 0}, {0xFF, 0, 0},  // an empty bus reads ready
    };
    for (const Case& c : cases) {
        platform::RecordingPorts ports;
        ports.setInput(at(port::Status), c.status);
        platform::VirtualClock clock;
        card::CardLink link{ports, clock};
        EXPECT_EQ(card::PollBusy(link, kBase, 1), c.busyA) << int(c.status);
        EXPECT_EQ(card::PollBusy(link, kBase, 2), c.busyB) << int(c.status);
        EXPECT_EQ(card::PollBusy(link, kBase, 0), c.busyB) << "any other axis is B";
        // Three polls were made on these ports, so three reads mean that a poll neither repeats
        // its read nor reuses an earlier value.
        EXPECT_EQ(ports.readsFrom(at(port::Status)).size(), 3u) << "one read per poll";
    }
}

// The order is the contract: wait for ready, write 6, put the byte on the data port, strobe, wait
// for the acknowledge, return to 7. The byte has to be on the port before the strobe, or the card
// would take whatever was there. In bits, 6 (110) lowers bit 0, then 4 (100) also lowers bit 1 for
// axis A, or 2 (010) lowers bit 2 instead for axis B. The acknowledge is the axis's ready bit
// going clear: 0x0F becomes 0x0C for A and 0x03 for B.
TEST(WriteHandshake, OneByteIsReadyWaitSetupDataStrobeAcknowledgeIdle) {
    CardRig rig;
    EXPECT_EQ(card::SendText(rig.link, kBase, 1, "G"), card::kDone);
    const std::vector<platform::PortAccess> expectedA = {
        portIn(at(port::Status), 0x0F), portOut(at(port::Control), 6),
        portOut(at(port::CommandA), 'G'), portOut(at(port::Control), 4),
        portIn(at(port::Status), 0x0C), portOut(at(port::Control), 7),
    };
    EXPECT_EQ(rig.ports.accesses(), expectedA);

    // Empties the record so that axis B's sequence is compared by itself.
    rig.ports.clear();
    EXPECT_EQ(card::SendText(rig.link, kBase, 2, "G"), card::kDone);
    const std::vector<platform::PortAccess> expectedB = {
        portIn(at(port::Status), 0x0F), portOut(at(port::Control), 6),
        portOut(at(port::CommandB), 'G'), portOut(at(port::Control), 2),
        portIn(at(port::Status), 0x03), portOut(at(port::Control), 7),
    };
    EXPECT_EQ(rig.ports.accesses(), expectedB);
    EXPECT_EQ(rig.card.a.received, bytesOf("G"));
    EXPECT_EQ(rig.card.b.received, bytesOf("G"));
}

TEST(SendText, SendsEachCharacterToTheChosenAxisOnly) {
    CardRig rig;
    EXPECT_EQ(card::SendText(rig.link, kBase, 1, "VN"), card::kDone);
    EXPECT_EQ(card::SendText(rig.link, kBase, 2, "+Z"), card::kDone);
    EXPECT_EQ(rig.ports.writesTo(at(port::CommandA)), bytesOf("VN"));
    EXPECT_EQ(rig.ports.writesTo(at(port::CommandB)), bytesOf("+Z"));
}

// An unknown axis counts as done, not as an error, and causes no port access at all, not even a
// status read. SendNumber differs: there any axis other than 1 means B.
TEST(SendText, EmptyTextOrAxisOtherThanAOrBSendsNothing) {
    for (int axis : {1, 2, 0, 3, -1}) {
        CardRig rig;
        // The unknown axes get real text, so the silence is due to the axis and not to there being
        // nothing to send.
        const std::string text = (axis == 1 || axis == 2) ? "" : "NG";
        EXPECT_EQ(card::SendText(rig.link, kBase, axis, text), card::kDone) << axis;
        EXPECT_TRUE(rig.ports.accesses().empty()) << axis;
    }
}

// The value is rounded, clamped to 32 bits and divided by 256 towards zero; low is the remainder
// and high the quotient, each cut to a byte. So 400 gives 1 and 144. For -257 the quotient and
// remainder are both -1, giving 255 and 255; for -100 the quotient is 0, so high is 0 and not the
// 255 of two's complement. 65536 has quotient 256, which cuts to 0.
TEST(SplitNumber, RoundsHalvesToEvenAndKeepsTheSignInTheRemainder) {
    struct Case {
        double value;
        std::uint8_t low;
        std::uint8_t high;
    };
    const Case cases[] = {
        {400, 144, 1},   {65535, 255, 255}, {256, 0, 1},      {2.5, 2, 0},
        {3.5, 4, 0},     {-2.5, 254, 0},    {0.4999, 0, 0},   {-100, 156, 0},
        {-1, 255, 0},    {-257, 255, 255},  {65536, 0, 0},    {399.6, 144, 1},
        {1e12, 255, 255},  // clamped to 2147483647
        {-1e12, 0, 0},     // clamped to -2147483648
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {std::numeric_limits<double>::infinity(), 255, 255},
    };
    for (const Case& c : cases) {
        const card::NumberBytes bytes = card::SplitNumber(c.value);
        EXPECT_EQ(bytes.low, c.low) << c.value;
        EXPECT_EQ(bytes.high, c.high) << c.value;
    }
    // Checks the clamp on the whole number, because the bytes cannot prove it: 255 and 255 also
    // come from 65535.
    EXPECT_EQ(card::RoundForCard(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(card::RoundForCard(-1e12), std::numeric_limits<std::int32_t>::min());
}

// With one byte only the low one is sent and the rest is lost silently: 256 goes out as 0. Byte
// counts other than 1 and 2 still return done, so the status does not tell a caller that nothing
// was sent.
TEST(SendNumber, FramesOneOrTwoBytesLowFirst) {
    struct Case {
        int axis;
        double value;
        int byteCount;
        std::vector<std::uint8_t> onA;
        std::vector<std::uint8_t> onB;
    };
    const Case cases[] = {
        {1, 400, 2, {144, 1}, {}},
        {1, 65535, 2, {255, 255}, {}},
        {1, 256, 1, {0}, {}},
        {2, -100, 2, {}, {156, 0}},
        {2, 3.5, 1, {}, {4}},
        {0, 400, 2, {}, {144, 1}},  // any axis other than 1 is B
        {3, 7, 1, {}, {7}},
        {1, 400, 0, {}, {}},  // other byte counts send nothing
        {1, 400, 3, {}, {}},
    };
    for (const Case& c : cases) {
        CardRig rig;
        EXPECT_EQ(card::SendNumber(rig.link, kBase, c.axis, c.value, c.byteCount), card::kDone);
        // The port record shows what was written and the axis's list what the card took. Both are
        // compared, since a byte written without a proper strobe would show only in the first.
        EXPECT_EQ(rig.ports.writesTo(at(port::CommandA)), c.onA) << c.value;
        EXPECT_EQ(rig.ports.writesTo(at(port::CommandB)), c.onB) << c.value;
        EXPECT_EQ(rig.card.a.received, c.onA);
        EXPECT_EQ(rig.card.b.received, c.onB);
    }
}

// One wait of one byte held until just before or just after its limit.
struct WaitCase {
    const char* name;
    std::function<card::CardStatus(card::CardLink&)> transfer;
    int axis;
    // Position of the held byte within the transfer, counted from 0.
    int byteIndex;
    // True holds back the acknowledge after the strobe; false holds back the ready bit before the
    // byte is written.
    bool acknowledge;
    // Seconds this one wait may last. Each wait has its own limit, independent of the transfer's
    // others.
    double limit;
    // Bytes on the data port once the transfer completes.
    std::size_t totalBytes;
};

// Two characters, so that the waits of a first and of a following byte can both be held.
card::CardStatus textAB(card::CardLink& l, int axis) { return card::SendText(l, kBase, axis, "AB"); }

// The limits follow no single pattern across axes and bytes, so each wait is listed by itself.
// Text waits take 0.1 s except axis B's ready waits, a single number byte has 1.0 s on one wait
// and the bound on the other, and a two-byte number has the bound everywhere but at axis B's
// low-byte acknowledge. Changing one limit in the link means changing its row here.
std::vector<WaitCase> waitCases() {
    const auto text = [](int axis) {
        return [axis](card::CardLink& l) { return textAB(l, axis); };
    };
    const auto number = [](int axis, int count) {
        return [axis, count](card::CardLink& l) {
            // 0x0201 splits into 1 and 2, a different value for each byte.
            return card::SendNumber(l, kBase, axis, 0x0201, count);
        };
    };
    const double bound = card::kHandshakeWaitBound;
    return {
        {"text A ready", text(1), 1, 0, false, 0.1, 2},
        {"text A acknowledge", text(1), 1, 0, true, 0.1, 2},
        {"text A second ready", text(1), 1, 1, false, 0.1, 2},
        {"text A second acknowledge", text(1), 1, 1, true, 0.1, 2},
        {"text B ready (bound)", text(2), 2, 0, false, bound, 2},
        {"text B acknowledge", text(2), 2, 0, true, 0.1, 2},
        {"text B second acknowledge", text(2), 2, 1, true, 0.1, 2},
        {"text B second ready (bound)", text(2), 2, 1, false, bound, 2},
        {"1 byte A ready", number(1, 1), 1, 0, false, 1.0, 1},
        {"1 byte A acknowledge (bound)", number(1, 1), 1, 0, true, bound, 1},
        {"1 byte B ready (bound)", number(2, 1), 2, 0, false, bound, 1},
        {"1 byte B acknowledge", number(2, 1), 2, 0, true, 1.0, 1},
        {"low byte A ready (bound)", number(1, 2), 1, 0, false, bound, 2},
        {"low byte A acknowledge (bound)", number(1, 2), 1, 0, true, bound, 2},
        {"high byte A ready (bound)", number(1, 2), 1, 1, false, bound, 2},
        {"high byte A acknowledge (bound)", number(1, 2), 1, 1, true, bound, 2},
        {"low byte B ready (bound)", number(2, 2), 2, 0, false, bound, 2},
        {"low byte B acknowledge", number(2, 2), 2, 0, true, 1.0, 2},
        {"high byte B ready (bound)", number(2, 2), 2, 1, false, bound, 2},
        {"high byte B acknowledge (bound)", number(2, 2), 2, 1, true, bound, 2},
    };
}

// The clock moves by half the limit per idle, so the wait polls at 0, L/2,
// exactly L and 1.5 L after its start.
TEST(HandshakeWaits, ExactlyTheLimitDoesNotTimeOutButMoreDoes) {
    for (const WaitCase& c : waitCases()) {
        for (bool pastLimit : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (pastLimit ? ", past the limit" : ", at the limit"));
            CardRig rig;
            // With a limit of 0.1 the polls fall at 0, 0.05, 0.1 and 0.15. A release at 0.1375 is
            // missed at 0.1, which is not yet past the limit, and found at 0.15. A release at
            // 0.1875 comes after the poll at 0.15, which has already given up.
            const double step = c.limit / 2;
            rig.clock.setIdleStep(step);
            cardtest::FakeAxis& axis = c.axis == 1 ? rig.card.a : rig.card.b;
            axis.stallByte = c.byteIndex;
            axis.stallAcknowledge = c.acknowledge;
            // Released after the poll at exactly L (at 1.5 L), or only after the poll at 1.5 L.
            axis.releaseAt = c.limit + (pastLimit ? 1.75 : 0.75) * step;

            const card::CardStatus status = c.transfer(rig.link);
            const std::uint16_t dataPort = at(c.axis == 1 ? port::CommandA : port::CommandB);
            const std::uint8_t strobe = c.axis == 1 ? 4 : 2;
            if (!pastLimit) {
                EXPECT_EQ(status, card::kDone);
                EXPECT_EQ(rig.ports.writesTo(dataPort).size(), c.totalBytes);
                // 7 is the idle state, so a completed transfer leaves no strobe standing.
                EXPECT_EQ(rig.lastControl(), 7);
                continue;
            }
            EXPECT_EQ(status, card::kTimedOut);
            // Elapsed time covers the whole transfer, yet it equals this one wait even when the
            // second byte is held, because the earlier waits succeed at their first poll without
            // idling.
            EXPECT_NEAR(rig.clock.elapsed(), 1.5 * c.limit, 1e-9) << "gave up at the first poll past L";
            // Abandoned at that byte: nothing after it reaches the card.
            const std::size_t sent = c.byteIndex + (c.acknowledge ? 1 : 0);
            EXPECT_EQ(rig.ports.writesTo(dataPort).size(), sent);
            // Giving up on an acknowledge does not restore the idle state: the strobe stays on the
            // control port. Giving up on ready finds the lines still idle.
            EXPECT_EQ(rig.lastControl(), c.acknowledge ? strobe : 7);
        }
    }
}

// Covers two kinds of dead axis: one that is not ready, where the first ready wait fails, and one
// that reads ready but does not acknowledge.
TEST(HandshakeWaits, AbsentAxisGivesUpWithinItsLimitAndSendsNoMore) {
    CardRig rig;
    CardRig::silence(rig.card.a);
    EXPECT_EQ(card::SendText(rig.link, kBase, 1, "NVN"), card::kTimedOut);
    EXPECT_TRUE(rig.ports.writes().empty()) << "a ready-wait time-out writes nothing";
    // A wait gives up at the first poll past its limit, so it may overrun by a small step; the
    // margin allows for that.
    EXPECT_LE(rig.clock.elapsed(), 0.1 + 0.0011);

    // A card that reads ready but never takes the byte: the strobe stays.
    CardRig floating;
    floating.card.a.answers = false;
    EXPECT_EQ(card::SendNumber(floating.link, kBase, 1, 400, 2), card::kTimedOut);
    // 400 splits into 144 and 1. The low byte was written and not acknowledged, so the high byte
    // is not attempted.
    EXPECT_EQ(floating.ports.writesTo(at(port::CommandA)), std::vector<std::uint8_t>{144});
    EXPECT_EQ(floating.lastControl(), 4);
}

TEST(WaitReady, WaitsForTheReadyBitUpToItsLimitOrUntilAbandoned) {
    {
        CardRig rig;
        rig.clock.setIdleStep(0.5);
        rig.card.b.stallByte = 0;
        rig.card.b.releaseAt = 2.25;
        EXPECT_EQ(card::WaitReady(rig.link, kBase, 2, 2.0), card::kDone);
        // The polls at 2.0 and 2.5 straddle the release at 2.25. At exactly 2.0 the limit is not
        // yet passed, so one more poll follows and finds the axis ready. Ready wins over the
        // limit, though 2.5 is past it.
        EXPECT_DOUBLE_EQ(rig.clock.elapsed(), 2.5);
    }
    {
        CardRig rig;
        rig.clock.setIdleStep(0.5);
        CardRig::silence(rig.card.b);
        EXPECT_EQ(card::WaitReady(rig.link, kBase, 2, 2.0), card::kTimedOut);
        // The same last poll as in the block above, but the axis is still busy there, so the wait
        // gives up.
        EXPECT_DOUBLE_EQ(rig.clock.elapsed(), 2.5);
    }
    {
        CardRig rig;  // the default bound lets a long move finish
        rig.clock.setIdleStep(1.0);
        rig.card.a.stallByte = 0;
        rig.card.a.releaseAt = 250.0;
        EXPECT_EQ(card::WaitReady(rig.link, kBase, 1), card::kDone);
        CardRig::silence(rig.card.a);
        EXPECT_EQ(card::WaitReady(rig.link, kBase, 1), card::kTimedOut);
        // The clock runs on from the first wait, which ended at 250. The added second is the idle
        // step that carries the second wait past its bound.
        EXPECT_NEAR(rig.clock.elapsed(), 250.0 + card::kMoveWaitBound + 1.0, 1e-6);
    }
    {
        CardRig rig;
        CardRig::silence(rig.card.a);
        int asked = 0;
        // Asks for the stop at the third question. The caller gets the same status as for a
        // time-out, so the result alone does not tell the two apart.
        const auto stopKey = [&] { return ++asked == 3; };
        EXPECT_EQ(card::WaitReady(rig.link, kBase, 1, card::kMoveWaitBound, stopKey),
                  card::kTimedOut);
        EXPECT_EQ(asked, 3);
        // Two idles for three questions: once told to stop, the wait returns without idling again.
        EXPECT_EQ(rig.clock.idleCount(), 2);
    }
}

// The console held up by the system right after a poll, past the wait's
// limit: the card became ready meanwhile, so the byte is sent, not refused.
TEST(WaitReady, APollLeftBehindByAHoldUpIsTakenAgainBeforeGivingUp) {
    // Passes port traffic through unchanged but moves the clock on after the first status read, so
    // that the caller holds a value that is already out of date.
    class HeldUpAfterFirstPoll final : public platform::PortIo {
    public:
        HeldUpAfterFirstPoll(platform::PortIo& inner, platform::VirtualClock& clock)
            : inner_(inner), clock_(clock) {}
        std::uint8_t in8(std::uint16_t port) override {
            const std::uint8_t value = inner_.in8(port);
            if (!heldUp_ && port == at(port::Status)) {
                heldUp_ = true;
                // The clock has to move after the inner read; moved before it, the read would find
                // the axis ready and no stale value would arise. 0.3 s is well past the 0.1 s
                // limit of this wait, and the flag makes it happen once only.
                clock_.advance(0.3);
            }
            return value;
        }
        void out8(std::uint16_t port, std::uint8_t value) override { inner_.out8(port, value); }

    private:
        platform::PortIo& inner_;
        platform::VirtualClock& clock_;
        bool heldUp_ = false;
    };
    CardRig rig;
    rig.card.a.stallByte = 0;
    // The first poll, at 0, sees the axis busy. The release at 0.05 falls within the hold-up, so a
    // poll at 0.3 finds it ready. Judging by the old value and the clock alone would refuse a
    // ready card.
    rig.card.a.releaseAt = 0.05;
    HeldUpAfterFirstPoll heldUp(rig.ports, rig.clock);
    // A link of its own, because rig.link would go round the wrapper. It shares the rig's clock,
    // which the wrapper advances.
    card::CardLink link{heldUp, rig.clock};
    EXPECT_EQ(card::SendText(link, kBase, 1, "G"), card::kDone);
    EXPECT_EQ(rig.card.a.received, bytesOf("G"));
}

TEST(SettleDelay, LastsAtLeastATenthOfASecondOnTheMonotonicClock) {
    platform::RecordingPorts ports;
    // Starting a minute before midnight: the time of day wraps, elapsed does not.
    platform::VirtualClock clock(86399.95, 0.03);
    card::CardLink link{ports, clock};
    // The clock starts 0.05 s short of 86400, so a delay of 0.1 s crosses midnight. An end
    // computed from the time of day would be wrong here.
    card::SettleDelay(link);
    EXPECT_NEAR(clock.elapsed(), 0.1, 1e-9) << "the clock goes straight to the delay's end";
    // The tolerance above would accept a delay slightly too short; this does not.
    EXPECT_GE(clock.elapsed(), 0.1);
    EXPECT_TRUE(ports.accesses().empty());
}

// For a byte the host waits for ready, writes 5 (101, bit 1 low) as the request, waits for the
// ready bit to clear, reads the reply port and returns to 7. The word is low plus 256 times high:
// 144 + 256 = 400. On this axis the second look at the status follows the high byte, before the
// lines go idle.
TEST(ReadReplyWord, FetchesLowThenHighInTheHandshakeOrderOfAxisA) {
    CardRig rig;
    rig.card.a.replies = {144, 1};
    const card::ReplyWord word = card::ReadReplyWord(rig.link, kBase, 1);
    EXPECT_EQ(word.status, card::kDone);
    EXPECT_EQ(word.value, 400);
    const std::vector<platform::PortAccess> expected = {
        portIn(at(port::Status), 0x0F), portOut(at(port::Control), 5),
        portIn(at(port::Status), 0x0C), portIn(at(port::ReplyA), 144),
        portOut(at(port::Control), 7),
        portIn(at(port::Status), 0x0F), portOut(at(port::Control), 5),
        portIn(at(port::Status), 0x0C), portIn(at(port::ReplyA), 1),
        portIn(at(port::Status), 0x0C),  // ready bit must read clear
        portOut(at(port::Control), 7),
    };
    EXPECT_EQ(rig.ports.accesses(), expected);
}

// Axis B requests with 3 (011, bit 2 low) and reads its own reply port. The additional status read
// comes after the low byte here, not after the high one as on axis A, so the two sequences cannot
// be merged without changing the traffic. The bytes 0xC3 and 0x3C differ, so a swapped order would
// show in the value.
TEST(ReadReplyWord, FetchesLowThenHighInTheHandshakeOrderOfAxisB) {
    CardRig rig;
    rig.card.b.replies = {0xC3, 0x3C};
    const card::ReplyWord word = card::ReadReplyWord(rig.link, kBase, 2);
    EXPECT_EQ(word.status, card::kDone);
    EXPECT_EQ(word.value, 0x3CC3);
    const std::vector<platform::PortAccess> expected = {
        portIn(at(port::Status), 0x0F), portOut(at(port::Control), 3),
        portIn(at(port::Status), 0x03), portIn(at(port::ReplyB), 0xC3),
        portIn(at(port::Status), 0x03),  // ready bit must read clear
        portOut(at(port::Control), 7),
        portIn(at(port::Status), 0x0F), portOut(at(port::Control), 3),
        portIn(at(port::Status), 0x03), portIn(at(port::ReplyB), 0x3C),
        portOut(at(port::Control), 7),
    };
    EXPECT_EQ(rig.ports.accesses(), expected);
}

// With the ready bit clear, the wait before the request fails; with it set, the request goes out
// and the bit does not clear. In both cases the reply port stays unread, so no leftover byte can
// pass for an answer.
TEST(ReadReplyWord, ReportsATimeOutWhenTheAxisDoesNotAnswer) {
    for (bool readyBitSet : {false, true}) {
        CardRig rig;
        rig.card.a.answers = false;
        rig.card.a.ready = readyBitSet;  // set: the request is never taken
        const card::ReplyWord word = card::ReadReplyWord(rig.link, kBase, 1);
        EXPECT_EQ(word.status, card::kTimedOut);
        // One bound covers the whole call, as the word is given up at its first failed wait and
        // the high byte is not tried.
        EXPECT_LE(rig.clock.elapsed(), card::kReplyWaitBound + 0.0011);
        EXPECT_TRUE(rig.ports.readsFrom(at(port::ReplyA)).empty());
    }
}

}  // namespace
