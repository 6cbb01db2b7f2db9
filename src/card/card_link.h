// The card link: port map, byte handshake and transfer primitives of the
// TRX640 indexer card. Everything here talks to the card only through PortIo.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "card/port_map.h"
#include "platform/clock.h"
#include "platform/port_io.h"

namespace card {

// 0 = the transfer completed; 1 = a handshake wait timed out and the
// transfer was abandoned at that byte.
using CardStatus = int;
inline constexpr CardStatus kDone = 0;
inline constexpr CardStatus kTimedOut = 1;

inline constexpr int kAxisA = 1;
inline constexpr int kAxisB = 2;

// Bounds of the waits that the handshake itself leaves unbounded, so that a
// card that stops answering never holds the console for ever.
inline constexpr double kHandshakeWaitBound = 1.0;   // seconds, per byte wait
inline constexpr double kReplyWaitBound = 1.0;       // seconds, per reply wait
inline constexpr double kMoveWaitBound = 300.0;      // seconds, WaitReady default
// The limits of the handshake's own waits: a letter's (SendText), and a
// number byte's (SendNumber) where it sets one.
inline constexpr double kTextWaitLimit = 0.1;
inline constexpr double kNumberWaitLimit = 1.0;

// What the card link needs from the machine. The board address is passed to
// every operation, as the console owns it.
// Told of every command byte a transfer gave up on: its ready wait or its
// acknowledge wait timed out, so the axis did not take it (as far as the
// host can tell). The simulation counts them.
class TransferWatch {
public:
    virtual ~TransferWatch() = default;
    virtual void notTaken(int axisNumber, std::uint8_t byte) = 0;
};

// Which wait of a command byte's handshake gave up: the ready bit stayed
// clear (the axis was busy: moving, running a program), or the acknowledge
// of the strobed byte never came (the axis did not answer).
enum class FailedWait { None, Ready, Acknowledge };

struct CardLink {
    platform::PortIo& ports;
    platform::Clock& clock;
    TransferWatch* watch = nullptr;  // none: nobody is told
    // The wait at which the latest command byte not taken was given up.
    FailedWait lastFailedWait = FailedWait::None;
};

// Reads the status register once: 0 when the axis's ready bit is set, 1 when
// it is clear (axis 1 tests bit 0, any other axis bit 2, decoded by taking
// off bit 3 and comparing with 4).
int PollBusy(CardLink& link, int boardAddress, int axisNumber);

// Repeats PollBusy until the axis is ready (a move has ended). Gives up with
// kTimedOut after `limitSeconds`, or as soon as `abandon` returns true.
CardStatus WaitReady(CardLink& link, int boardAddress, int axisNumber,
                     double limitSeconds = kMoveWaitBound,
                     const std::function<bool()>& abandon = {});

// Busy-waits until at least 0.1 s has passed.
void SettleDelay(CardLink& link);

// Sends each character as one command byte with the write handshake.
// Axis 1 is A, 2 is B; any other axis number sends nothing and reports 0.
CardStatus SendText(CardLink& link, int boardAddress, int axisNumber, std::string_view text);

// Sends a number rounded to the nearest integer (halves to even) as one byte
// or two bytes, low byte first. Axis 1 is A, any other value is B; a byte
// count other than 1 or 2 sends nothing.
CardStatus SendNumber(CardLink& link, int boardAddress, int axisNumber, double value,
                      int byteCount);

// The two bytes of a number as SendNumber splits them.
struct NumberBytes {
    std::uint8_t low;
    std::uint8_t high;
};
NumberBytes SplitNumber(double value);

// A number as the card receives it: nearest integer, halves to even; values
// beyond the 32-bit range are clamped to it and NaN counts as 0.
std::int32_t RoundForCard(double value);

// Fetches two reply bytes, low first; value = high * 256 + low. `status` is
// kTimedOut when a reply wait gave up (the value is then meaningless).
// Axis 1 is A, any other value is B.
struct ReplyWord {
    std::uint16_t value = 0;
    CardStatus status = kDone;
};
ReplyWord ReadReplyWord(CardLink& link, int boardAddress, int axisNumber);

}  // namespace card
