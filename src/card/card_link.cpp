#include "card/card_link.h"

#include <cmath>
#include <limits>

#include "card/program_language.h"

namespace card {

namespace {

// The registers one axis uses for a transfer.
struct Channel {
    int commandPort;        // offset of the command data port
    int replyPort;          // offset of the reply data port
    std::uint8_t strobe;    // control value that latches a command byte
    std::uint8_t request;   // control value that asks for a reply byte
    std::uint8_t replyMask; // status bits that both clear while a reply byte is presented
};

constexpr Channel kChannelA{port::CommandA, port::ReplyA, control::StrobeA, control::RequestA,
                             status::BothA};
constexpr Channel kChannelB{port::CommandB, port::ReplyB, control::StrobeB, control::RequestB,
                             status::BothB};

// Axis 1 is A; every other axis number talks to B.
const Channel& channelOf(int axisNumber) {
    return axisNumber == kAxisA ? kChannelA : kChannelB;
}

void writeControl(CardLink& link, int boardAddress, std::uint8_t value) {
    link.ports.out8(portAt(boardAddress, port::Control), value);
}

std::uint8_t readStatus(CardLink& link, int boardAddress) {
    return link.ports.in8(portAt(boardAddress, port::Status));
}

// Polls `done`, a test of the status register, until it holds. After each
// unsuccessful poll the wait gives up once the time since its own start is
// strictly greater than the limit, or when `abandon` asks it to; otherwise
// it idles until the card's status can next change (an input's change
// cannot), the limit or, when `abandon` reads the keyboard, a key, and polls
// again. Elapsed (monotonic) time is used, so a wait across midnight still
// ends. The time is read before each poll: a console held up by the system
// between a poll and its look at the clock must poll once more, or it would
// give up on a card that has long been ready.
// Idles until the poll's answer can change. A real clock's sleep may end a
// little before its moment (it is asked to, so as not to end late); on a
// card that tells its next change, a poll then would read what the last one
// read, and how many polls a wait makes would hang on the wake-up's timing.
// Such a wake idles on instead. A key, on a wait that takes keys, is no such
// wake: the caller looks at it.
void idleUntilAnswerCanChange(platform::Clock& clock, const platform::WaitFor& what) {
    platform::WaitSet& waits = clock.waits();
    for (;;) {
        clock.idle(what);
        if (what.keys || !waits.hasCardForecast()) return;
        const double now = clock.elapsed();
        if (now >= what.deadline || waits.cardChange() <= now) return;
    }
}

template <typename Poll>
bool waitUntil(CardLink& link, double limitSeconds, Poll done,
               const std::function<bool()>& abandon = {}) {
    const double start = link.clock.elapsed();
    const platform::WaitFor what =
        platform::WaitFor::cardStatus(start, start + limitSeconds, static_cast<bool>(abandon));
    for (;;) {
        const double polledAt = link.clock.elapsed();
        if (done()) return true;
        if (polledAt - start > limitSeconds) return false;
        if (abandon && abandon()) return false;
        idleUntilAnswerCanChange(link.clock, what);
    }
}

// One read of the status register, decoded as PollBusy says: axis 1 tests
// bit 0, any other axis bit 2, decoded by taking off bit 3 and comparing
// with 4.
int pollStatus(CardLink& link, int boardAddress, int axisNumber) {
    int status = readStatus(link, boardAddress);
    if (axisNumber == kAxisA) return (status % 2 == 1) ? 0 : 1;
    if (status >= 8) status -= 8;
    return (status >= 4) ? 0 : 1;
}

bool waitBusy(CardLink& link, int boardAddress, int axisNumber, int wanted, double limitSeconds) {
    return waitUntil(link, limitSeconds,
                     [&] { return pollStatus(link, boardAddress, axisNumber) == wanted; });
}

// Limits of the two waits of one handshaked byte. The handshake gives some
// waits no limit of their own; those get kHandshakeWaitBound, and reaching
// it is reported as a time-out like any other.
struct ByteLimits {
    double ready;
    double acknowledge;
};

constexpr double kTextLimit = kTextWaitLimit;
constexpr double kNumberLimit = kNumberWaitLimit;
constexpr double kUnbounded = kHandshakeWaitBound;

constexpr ByteLimits kTextA{kTextLimit, kTextLimit};
constexpr ByteLimits kTextB{kUnbounded, kTextLimit};
constexpr ByteLimits kSingleByteA{kNumberLimit, kUnbounded};
constexpr ByteLimits kSingleByteB{kUnbounded, kNumberLimit};
constexpr ByteLimits kLowByteA{kUnbounded, kUnbounded};
constexpr ByteLimits kLowByteB{kUnbounded, kNumberLimit};
constexpr ByteLimits kHighByte{kUnbounded, kUnbounded};

// The write handshake of one command byte. On a time-out the transfer stops
// at once and the control register keeps its last value (7 after a ready
// wait, the strobe after an acknowledge wait).
CardStatus sendByte(CardLink& link, int boardAddress, int axisNumber, std::uint8_t byte,
                    ByteLimits limits) {
    const Channel& channel = channelOf(axisNumber);
    const auto notTaken = [&](FailedWait which) {
        link.lastFailedWait = which;
        if (link.watch != nullptr) link.watch->notTaken(axisNumber, byte);
        return kTimedOut;
    };
    if (!waitBusy(link, boardAddress, axisNumber, 0, limits.ready)) return notTaken(FailedWait::Ready);
    writeControl(link, boardAddress, control::DataSetup);
    link.ports.out8(portAt(boardAddress, channel.commandPort), byte);
    writeControl(link, boardAddress, channel.strobe);
    if (!waitBusy(link, boardAddress, axisNumber, 1, limits.acknowledge)) {
        return notTaken(FailedWait::Acknowledge);
    }
    writeControl(link, boardAddress, control::Idle);
    return kDone;
}

// Fetches one reply byte: ready wait, request, wait for the reply bits to
// clear, read, optionally wait for the ready bit to read clear, back to idle.
// Every wait is bounded by kReplyWaitBound; none has a limit of its own.
bool readReplyByte(CardLink& link, int boardAddress, int axisNumber, bool waitBusyAfterRead,
                   std::uint8_t& byte) {
    const Channel& channel = channelOf(axisNumber);
    if (!waitBusy(link, boardAddress, axisNumber, 0, kReplyWaitBound)) return false;
    writeControl(link, boardAddress, channel.request);
    if (!waitUntil(link, kReplyWaitBound,
                   [&] { return (readStatus(link, boardAddress) & channel.replyMask) == 0; })) {
        return false;
    }
    byte = link.ports.in8(portAt(boardAddress, channel.replyPort));
    if (waitBusyAfterRead && !waitBusy(link, boardAddress, axisNumber, 1, kReplyWaitBound)) {
        return false;
    }
    writeControl(link, boardAddress, control::Idle);
    return true;
}

void settle(CardLink& link) {
    const double start = link.clock.elapsed();
    const platform::WaitFor what = platform::WaitFor::until(start + 0.1);
    while (link.clock.elapsed() - start < 0.1) link.clock.idle(what);
}

// Keeps, when a call on `card` gave a byte up, which wait did.
struct FailedWaitNote {
    CardLink& link;
    const CardOperations& card;
    ~FailedWaitNote() {
        const FailedWait which = card.lastFailedWait();
        if (which != FailedWait::None) link.lastFailedWait = which;
    }
};

// Runs `call` on the link's operations: its own, or a LocalCard on its ports.
template <typename Call>
auto onCard(CardLink& link, Call call) {
    if (link.operations != nullptr) {
        const FailedWaitNote note{link, *link.operations};
        return call(*link.operations);
    }
    LocalCard local(link.ports, link.clock, link.watch);
    const FailedWaitNote note{link, local};
    return call(static_cast<CardOperations&>(local));
}

}  // namespace

int LocalCard::pollBusy(int boardAddress, int axisNumber) {
    return pollStatus(wire_, boardAddress, axisNumber);
}

CardStatus LocalCard::sendText(int boardAddress, int axisNumber, std::string_view text) {
    if (axisNumber != kAxisA && axisNumber != kAxisB) return kDone;
    const ByteLimits limits = axisNumber == kAxisA ? kTextA : kTextB;
    for (char c : text) {
        if (sendByte(wire_, boardAddress, axisNumber, static_cast<std::uint8_t>(c), limits) !=
            kDone) {
            return kTimedOut;
        }
    }
    return kDone;
}

CardStatus LocalCard::sendNumber(int boardAddress, int axisNumber, NumberBytes bytes,
                                 int byteCount) {
    const bool axisA = axisNumber == kAxisA;
    if (byteCount == 1) {
        return sendByte(wire_, boardAddress, axisNumber, bytes.low,
                        axisA ? kSingleByteA : kSingleByteB);
    }
    if (byteCount == 2) {
        if (sendByte(wire_, boardAddress, axisNumber, bytes.low, axisA ? kLowByteA : kLowByteB) !=
            kDone) {
            return kTimedOut;
        }
        return sendByte(wire_, boardAddress, axisNumber, bytes.high, kHighByte);
    }
    return kDone;
}

ReplyWord LocalCard::readReplyWord(int boardAddress, int axisNumber) {
    // Axis A waits for the ready bit to read clear after the high byte,
    // axis B after the low byte.
    const bool axisA = axisNumber == kAxisA;
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (!readReplyByte(wire_, boardAddress, axisNumber, !axisA, low) ||
        !readReplyByte(wire_, boardAddress, axisNumber, axisA, high)) {
        return {0, kTimedOut};
    }
    return {static_cast<std::uint16_t>(high * 256 + low), kDone};
}

std::uint8_t LocalCard::readInputs(int boardAddress) {
    return wire_.ports.in8(portAt(boardAddress, port::Input));
}

void LocalCard::writeOutputs(int boardAddress, std::uint8_t value) {
    wire_.ports.out8(portAt(boardAddress, port::Output), value);
}

void LocalCard::writeIdle(int boardAddress) { writeControl(wire_, boardAddress, control::Idle); }

void LocalCard::resynchronise(int boardAddress, int axisNumber) {
    // None of these writes looks at the status register, so the axis latches
    // the "Q" whatever state its handshake is in.
    const bool axisA = axisNumber == kAxisA;
    const std::uint16_t dataPort = portAt(boardAddress, axisA ? port::CommandA : port::CommandB);
    const std::uint8_t strobe = axisA ? control::StrobeA : control::StrobeB;
    const std::uint16_t controlPort = portAt(boardAddress, port::Control);
    for (int pass = 0; pass < 3; ++pass) {
        wire_.ports.out8(controlPort, control::DataSetup);
        settle(wire_);
        wire_.ports.out8(dataPort, static_cast<std::uint8_t>(kQuitLetter));
        settle(wire_);
        wire_.ports.out8(controlPort, strobe);
        settle(wire_);
        wire_.ports.out8(controlPort, control::Idle);
        settle(wire_);
    }
}

void LocalCard::settleDelay() { settle(wire_); }

int PollBusy(CardLink& link, int boardAddress, int axisNumber) {
    return onCard(link, [&](CardOperations& card) { return card.pollBusy(boardAddress, axisNumber); });
}

CardStatus WaitReady(CardLink& link, int boardAddress, int axisNumber, double limitSeconds,
                     const std::function<bool()>& abandon) {
    const bool ready = waitUntil(
        link, limitSeconds, [&] { return PollBusy(link, boardAddress, axisNumber) == 0; },
        abandon);
    return ready ? kDone : kTimedOut;
}

void SettleDelay(CardLink& link) {
    onCard(link, [](CardOperations& card) { card.settleDelay(); });
}

std::uint8_t ReadInputRegister(CardLink& link, int boardAddress) {
    return onCard(link, [&](CardOperations& card) { return card.readInputs(boardAddress); });
}

void WriteOutputRegister(CardLink& link, int boardAddress, std::uint8_t value) {
    onCard(link, [&](CardOperations& card) { card.writeOutputs(boardAddress, value); });
}

void WriteIdle(CardLink& link, int boardAddress) {
    onCard(link, [&](CardOperations& card) { card.writeIdle(boardAddress); });
}

void Resynchronise(CardLink& link, int boardAddress, int axisNumber) {
    onCard(link, [&](CardOperations& card) { card.resynchronise(boardAddress, axisNumber); });
}

CardStatus SendText(CardLink& link, int boardAddress, int axisNumber, std::string_view text) {
    if (axisNumber != kAxisA && axisNumber != kAxisB) return kDone;
    return onCard(link, [&](CardOperations& card) { return card.sendText(boardAddress, axisNumber, text); });
}

std::int32_t RoundForCard(double value) {
    if (std::isnan(value)) return 0;
    constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
    constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
    if (value <= kLowest) return std::numeric_limits<std::int32_t>::min();
    if (value >= kHighest) return std::numeric_limits<std::int32_t>::max();
    double rounded = std::round(value);  // halves away from zero ...
    if (std::fabs(value - std::trunc(value)) == 0.5) {
        rounded = 2.0 * std::round(value / 2.0);  // ... so exact halves go to the even neighbour
    }
    return static_cast<std::int32_t>(rounded);
}

NumberBytes SplitNumber(double value) {
    const std::int32_t n = RoundForCard(value);
    // C++ division truncates toward zero and the remainder takes the sign of n.
    return {static_cast<std::uint8_t>((n % 256) & 0xFF), static_cast<std::uint8_t>((n / 256) & 0xFF)};
}

CardStatus SendNumber(CardLink& link, int boardAddress, int axisNumber, double value,
                      int byteCount) {
    if (byteCount != 1 && byteCount != 2) return kDone;  // a letter alone
    // Axis 1 is A, any other value is B.
    const int axis = axisNumber == kAxisA ? kAxisA : kAxisB;
    const NumberBytes bytes = SplitNumber(value);
    return onCard(link, [&](CardOperations& card) {
        return card.sendNumber(boardAddress, axis, bytes, byteCount);
    });
}

ReplyWord ReadReplyWord(CardLink& link, int boardAddress, int axisNumber) {
    const int axis = axisNumber == kAxisA ? kAxisA : kAxisB;
    return onCard(link, [&](CardOperations& card) { return card.readReplyWord(boardAddress, axis); });
}

}  // namespace card
