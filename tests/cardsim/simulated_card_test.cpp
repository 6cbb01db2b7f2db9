// The card link's real traffic against the simulated card.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "card/commands.h"
#include "card/detection.h"
#include "card/speeds.h"
#include "cardsim/simulated_card.h"

namespace {

struct SimRig {
    explicit SimRig(cardsim::CardOptions options = {}) : card(clock, options) {}
    platform::VirtualClock clock;
    cardsim::SimulatedCard card;
    card::CardLink link{card, clock};
};

TEST(SimulatedCard, ProbeFindsTheFittedAxesAtTheirAddressOnly) {
    struct Case {
        bool axisA;
        bool axisB;
        int address;
        int expected;
    };
    const Case cases[] = {
        {true, true, 0x300, card::kBothAxes},   {true, true, 0x310, card::kNoAxis},
        {true, false, 0x300, card::kAxisAOnly}, {false, true, 0x300, card::kAxisBOnly},
        {false, false, 0x300, card::kNoAxis},
    };
    for (const Case& c : cases) {
        SimRig rig(cardsim::CardOptions{0x300, c.axisA, c.axisB});
        EXPECT_EQ(card::ProbeBoard(rig.link, c.address), c.expected)
            << c.axisA << c.axisB << " at " << c.address;
        EXPECT_LT(rig.clock.elapsed(), 3.0) << "a missing axis is given up quickly";
    }
}

TEST(SimulatedCard, InitAxisLoadsTheStartUpSettingsAndTheIndexNumberReadsBack) {
    SimRig rig;
    ASSERT_EQ(card::ProbeBoard(rig.link, 0x300), card::kBothAxes);
    for (int axis : {card::kAxisA, card::kAxisB}) {
        SCOPED_TRACE(axis);
        EXPECT_EQ(card::InitAxis(rig.link, 0x300, axis), card::kDone);
        const cardsim::Axis& state = rig.card.axisNow(axis);
        EXPECT_EQ(state.acceleration(), 10);
        EXPECT_EQ(state.deceleration(), 10);
        EXPECT_EQ(state.baseRate(), 232);
        EXPECT_EQ(state.maxRate(), 255);
        EXPECT_EQ(state.divider(), 24);
        EXPECT_EQ(state.indexNumber(), 400);
        EXPECT_TRUE(state.directionPlus());

        ASSERT_EQ(card::SetIndexNumber(rig.link, 0x300, axis, 400), card::kDone);
        ASSERT_EQ(card::SendText(rig.link, 0x300, axis, "VN"), card::kDone);
        const card::ReplyWord word = card::ReadReplyWord(rig.link, 0x300, axis);
        EXPECT_EQ(word.status, card::kDone);
        EXPECT_EQ(word.value, 400);
    }
    EXPECT_EQ(rig.card.outputRegister(), 0);
}

TEST(SimulatedCard, WaitReadyWaitsForAMoveToEnd) {
    SimRig rig;
    ASSERT_EQ(card::InitAxis(rig.link, 0x300, card::kAxisA), card::kDone);
    ASSERT_EQ(card::SetSpeeds(rig.link, 0x300, card::kAxisA, 400, 400), card::kDone);
    ASSERT_EQ(card::GoIndex(rig.link, 0x300, card::kAxisA), card::kDone);
    const double start = rig.clock.elapsed();
    EXPECT_EQ(card::WaitReady(rig.link, 0x300, card::kAxisA), card::kDone);
    // 400 steps, none faster than the maximum rate nor slower than the base rate.
    const card::SpeedRegisters r = card::EncodeSpeeds(400, 400);
    const double took = rig.clock.elapsed() - start;
    EXPECT_GE(took, 400.0 / card::StepRate(r.divider, r.maxRate) - 0.01);
    EXPECT_LE(took, 400.0 / card::StepRate(r.divider, r.baseRate) + 0.01);
    EXPECT_EQ(rig.card.axisNow(card::kAxisA).positionCounter(), 400);
}

// The card tells when its move ends, so a wait on it under the virtual clock
// lands on that moment, whichever of the move and the wait's limit comes first.
TEST(SimulatedCard, WaitsLandOnTheMoveEndOrOnTheirLimit) {
    for (double limit : {5.0, 0.3}) {
        SimRig rig;
        ASSERT_EQ(card::InitAxis(rig.link, 0x300, card::kAxisA), card::kDone);
        ASSERT_EQ(card::SetSpeeds(rig.link, 0x300, card::kAxisA, 400, 400), card::kDone);
        EXPECT_EQ(rig.card.nextChange(), platform::kNoDeadline) << "nothing under way";
        ASSERT_EQ(card::GoIndex(rig.link, 0x300, card::kAxisA), card::kDone);
        const double start = rig.clock.elapsed();
        const double moveEnd = rig.card.nextChange();
        ASSERT_NEAR(moveEnd - start, 1.0, 0.01) << "400 steps at 400 Hz";
        const long idlesBefore = rig.clock.idleCount();
        const card::CardStatus status = card::WaitReady(rig.link, 0x300, card::kAxisA, limit);
        const long idles = rig.clock.idleCount() - idlesBefore;
        if (limit > 1.0) {
            EXPECT_EQ(status, card::kDone);
            EXPECT_DOUBLE_EQ(rig.clock.elapsed(), moveEnd) << "not a step later";
            EXPECT_FALSE(rig.card.axisNow(card::kAxisA).moving());
            EXPECT_LE(idles, 11) << "jumps, not 1 ms steps";
        } else {
            EXPECT_EQ(status, card::kTimedOut);
            const double waited = rig.clock.elapsed() - start;
            EXPECT_GT(waited, limit);
            EXPECT_LE(waited, limit + 0.0011) << "given up one idle step after its limit";
            EXPECT_TRUE(rig.card.axisNow(card::kAxisA).moving());
        }
    }
}

// A clock whose idles end a little before the moment they wait for, as a
// real sleep that is asked to end early so as not to end late: a thousandth
// of its length early, and on a moment nearer than 10 us, 1 us after it.
class EarlyWakeClock final : public platform::Clock {
public:
    double timeOfDay() override { return 8 * 3600.0 + now_; }
    double elapsed() override { return now_; }
    void idle(const platform::WaitFor& what) override {
        waits().serviceAll(now_);
        const double moment = waits().knownMoment(what, now_);
        if (moment == platform::kNoDeadline) {
            now_ += 0.001;
        } else if (moment - now_ > 10e-6) {
            now_ = moment - (moment - now_) / 1000.0;
        } else {
            now_ = std::max(now_, moment) + 1e-6;
        }
    }

private:
    double now_ = 0.0;
};

// Counts the reads of the status register in front of the card.
class StatusReads final : public platform::PortIo {
public:
    explicit StatusReads(platform::PortIo& card) : card_(card) {}
    std::uint8_t in8(std::uint16_t port) override {
        if (port == 0x300) ++count;
        return card_.in8(port);
    }
    void out8(std::uint16_t port, std::uint8_t value) override { card_.out8(port, value); }
    int count = 0;

private:
    platform::PortIo& card_;
};

// A handshake wait on a card that tells its next change polls when its
// answer can change (at its start, then past its limit), not at each early
// wake of the clock: how many polls it makes, and so the port traffic, does
// not hang on when the system woke the console.
TEST(SimulatedCard, AWaitPollsWhenItsAnswerCanChangeNotAtEachEarlyWake) {
    EarlyWakeClock clock;
    cardsim::SimulatedCard simulated(clock);
    StatusReads reads(simulated);
    card::CardLink link{reads, clock};
    ASSERT_EQ(card::InitAxis(link, 0x300, card::kAxisA), card::kDone);
    ASSERT_EQ(card::SetIndexNumber(link, 0x300, card::kAxisA, 60000), card::kDone);
    ASSERT_EQ(card::GoIndex(link, 0x300, card::kAxisA), card::kDone);
    // The axis moves for long: a letter's ready wait on it gives up.
    reads.count = 0;
    const double start = clock.elapsed();
    EXPECT_EQ(card::SendText(link, 0x300, card::kAxisA, "Z"), card::kTimedOut);
    EXPECT_GT(clock.elapsed() - start, card::kTextWaitLimit);
    EXPECT_EQ(reads.count, 2) << "one poll at the start, one past the limit";
}

}  // namespace

// An input set while the host was not looking (the live link, served while
// the console's wait was about to sleep) must end that wait: it is a change
// due at once, told once (a paced GOTO loop that never reads the card must
// not see it as due for ever and poll without sleeping).
TEST(SimulatedCard, InputSetUnseenIsAChangeDueNowOnce) {
    platform::VirtualClock clock;
    cardsim::SimulatedCard card(clock);
    clock.advance(3.0);
    EXPECT_EQ(card.nextChange(), platform::kNoDeadline);
    card.setInput(2, false);  // no change: already off
    EXPECT_EQ(card.nextChange(), platform::kNoDeadline);
    for (std::uint16_t port : {std::uint16_t{0x306}, std::uint16_t{0x300}}) {
        card.setInput(2, port == 0x306);
        EXPECT_EQ(card.nextChange(), 3.0);
        EXPECT_EQ(card.nextEvent(), platform::kNoDeadline) << "the axes have nothing to do";
        card.in8(port);
        EXPECT_EQ(card.nextChange(), platform::kNoDeadline);
    }
    card.setInput(2, true);
    EXPECT_EQ(card.nextChange(), 3.0);
    EXPECT_EQ(card.nextChange(), platform::kNoDeadline) << "told once, read or not";
}

// A move that ends while a watcher (the live link) looks at the card, or
// while the forecast itself catches up, and not while the host reads, must
// end the host's wait on it: the card's forecast moves on to its next event,
// so the end is told as a change due now, once, until the host reads the
// card.
TEST(SimulatedCard, AMoveEndAWatcherRanIsAChangeDueNowOnce) {
    struct Look {
        const char* name;
        std::function<void(cardsim::SimulatedCard&)> look;
        bool hostReadsAfter;
    };
    const Look looks[] = {
        {"an axis looked at", [](cardsim::SimulatedCard& c) { c.axisNow(card::kAxisA); }, false},
        {"the inputs looked at", [](cardsim::SimulatedCard& c) { c.inputsOn(); }, false},
        {"the outputs looked at", [](cardsim::SimulatedCard& c) { c.outputRegister(); }, false},
        {"the next event asked", [](cardsim::SimulatedCard& c) { c.nextEvent(); }, false},
        {"no look: the forecast runs the end itself", [](cardsim::SimulatedCard&) {}, false},
        {"the host reads after the look", [](cardsim::SimulatedCard& c) { c.axisNow(1); }, true},
    };
    for (const Look& l : looks) {
        SCOPED_TRACE(l.name);
        SimRig rig;
        ASSERT_EQ(card::SetIndexNumber(rig.link, 0x300, card::kAxisA, 400), card::kDone);
        ASSERT_EQ(card::GoIndex(rig.link, 0x300, card::kAxisA), card::kDone);
        const double moveEnd = rig.card.nextChange();
        ASSERT_NE(moveEnd, platform::kNoDeadline);
        rig.clock.advance(moveEnd - rig.clock.elapsed() - 0.01);
        l.look(rig.card);
        EXPECT_EQ(rig.card.nextChange(), moveEnd) << "a look before the end changes nothing";
        rig.clock.advance(0.02);
        l.look(rig.card);
        if (l.hostReadsAfter) rig.card.in8(0x300);
        const double told = l.hostReadsAfter ? platform::kNoDeadline : rig.clock.elapsed();
        EXPECT_EQ(rig.card.nextChange(), told);
        EXPECT_EQ(rig.card.nextChange(), platform::kNoDeadline) << "told once only";
    }
}

// A byte strobed in blind while the axis moves, and one in a command's place
// that names no command, are kept and told to the listener.
TEST(SimulatedCard, IgnoredBytesAreKeptAndTold) {
    struct Told final : cardsim::CardListener {
        void commandTaken(const cardsim::TakenCommand&) override {}
        void byteIgnored(const cardsim::IgnoredByte& b) override { bytes.push_back(b); }
        std::vector<cardsim::IgnoredByte> bytes;
    } told;
    SimRig rig;
    rig.card.setListener(&told);
    const auto strobeIn = [&](std::uint8_t byte) {
        rig.card.out8(0x303, byte);
        rig.card.out8(0x301, card::control::StrobeA);
        rig.card.out8(0x301, card::control::Idle);
    };
    card::SetIndexNumber(rig.link, 0x300, 1, 1000);
    card::GoIndex(rig.link, 0x300, 1);
    rig.clock.advance(0.25);
    strobeIn('H');  // the axis is moving: no homing
    EXPECT_FALSE(rig.card.axisNow(1).homing());
    rig.clock.advance(10.0);
    strobeIn(0x01);  // no command letter
    ASSERT_EQ(told.bytes.size(), 2u);
    EXPECT_EQ(told.bytes[0].byte, 'H');
    EXPECT_EQ(told.bytes[0].axisNumber, 1);
    EXPECT_DOUBLE_EQ(told.bytes[0].time, 0.25);
    EXPECT_EQ(told.bytes[1].byte, 0x01);
    EXPECT_EQ(rig.card.axisNow(1).ignored().size(), 2u);
    EXPECT_TRUE(rig.card.axisNow(2).ignored().empty());
    rig.card.setListener(nullptr);
}
