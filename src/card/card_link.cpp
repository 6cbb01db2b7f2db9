#include "card/card_link.h"

#include <cmath>
#include <limits>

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

// Polls `done` until it holds. After each unsuccessful poll the wait gives
// up once the time since its own start is strictly greater than the limit,
// or when `abandon` asks it to; otherwise it idles until the card can next
// change, the limit or, when `abandon` reads the keyboard, a key, and polls
// again. Elapsed (monotonic) time is used, so a wait across midnight still
// ends. The time is read before each poll: a console held up by the system
// between a poll and its look at the clock must poll once more, or it would
// give up on a card that has long been ready.
template <typename Poll>
bool waitUntil(CardLink& link, double limitSeconds, Poll done,
               const std::function<bool()>& abandon = {}) {
    const double start = link.clock.elapsed();
    const platform::WaitFor what =
        platform::WaitFor::card(start, start + limitSeconds, static_cast<bool>(abandon));
    for (;;) {
        const double polledAt = link.clock.elapsed();
        if (done()) return true;
        if (polledAt - start > limitSeconds) return false;
        if (abandon && abandon()) return false;
        link.clock.idle(what);
    }
}

bool waitBusy(CardLink& link, int boardAddress, int axisNumber, int wanted, double limitSeconds) {
    return waitUntil(link, limitSeconds,
                     [&] { return PollBusy(link, boardAddress, axisNumber) == wanted; });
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
    if (WaitReady(link, boardAddress, axisNumber, kReplyWaitBound) != kDone) return false;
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

}  // namespace

int PollBusy(CardLink& link, int boardAddress, int axisNumber) {
    int status = readStatus(link, boardAddress);
    if (axisNumber == kAxisA) return (status % 2 == 1) ? 0 : 1;
    if (status >= 8) status -= 8;
    return (status >= 4) ? 0 : 1;
}

CardStatus WaitReady(CardLink& link, int boardAddress, int axisNumber, double limitSeconds,
                     const std::function<bool()>& abandon) {
    const bool ready = waitUntil(
        link, limitSeconds, [&] { return PollBusy(link, boardAddress, axisNumber) == 0; },
        abandon);
    return ready ? kDone : kTimedOut;
}

void SettleDelay(CardLink& link) {
    const double start = link.clock.elapsed();
    const platform::WaitFor what = platform::WaitFor::until(start + 0.1);
    while (link.clock.elapsed() - start < 0.1) link.clock.idle(what);
}

CardStatus SendText(CardLink& link, int boardAddress, int axisNumber, std::string_view text) {
    if (axisNumber != kAxisA && axisNumber != kAxisB) return kDone;
    const ByteLimits limits = axisNumber == kAxisA ? kTextA : kTextB;
    for (char c : text) {
        if (sendByte(link, boardAddress, axisNumber, static_cast<std::uint8_t>(c), limits) !=
            kDone) {
            return kTimedOut;
        }
    }
    return kDone;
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
    const bool axisA = axisNumber == kAxisA;
    const NumberBytes bytes = SplitNumber(value);
    if (byteCount == 1) {
        return sendByte(link, boardAddress, axisNumber, bytes.low,
                        axisA ? kSingleByteA : kSingleByteB);
    }
    if (byteCount == 2) {
        if (sendByte(link, boardAddress, axisNumber, bytes.low, axisA ? kLowByteA : kLowByteB) !=
            kDone) {
            return kTimedOut;
        }
        return sendByte(link, boardAddress, axisNumber, bytes.high, kHighByte);
    }
    return kDone;
}

ReplyWord ReadReplyWord(CardLink& link, int boardAddress, int axisNumber) {
    // Axis A waits for the ready bit to read clear after the high byte,
    // axis B after the low byte.
    const bool axisA = axisNumber == kAxisA;
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    if (!readReplyByte(link, boardAddress, axisNumber, !axisA, low) ||
        !readReplyByte(link, boardAddress, axisNumber, axisA, high)) {
        return {0, kTimedOut};
    }
    return {static_cast<std::uint16_t>(high * 256 + low), kDone};
}

}  // namespace card
