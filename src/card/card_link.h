// The card link: port map, byte handshake and transfer primitives of the
// TRX640 indexer card. Everything here talks to the card through its
// CardOperations: a LocalCard on PortIo, or the card server's client.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "card/axes.h"
#include "card/port_map.h"
#include "platform/clock.h"
#include "platform/port_io.h"

namespace card {

// 0 = the transfer completed; 1 = a handshake wait timed out and the
// transfer was abandoned at that byte.
using CardStatus = int;
inline constexpr CardStatus kDone = 0;
inline constexpr CardStatus kTimedOut = 1;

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

// The two bytes of a number as SendNumber splits them.
struct NumberBytes {
    std::uint8_t low;
    std::uint8_t high;
};

// Two reply bytes, low first; value = high * 256 + low. `status` is
// kTimedOut when a reply wait gave up (the value is then meaningless).
struct ReplyWord {
    std::uint16_t value = 0;
    CardStatus status = kDone;
};

// The exchanges the card link has with the card's registers. Each runs
// beside the card with its handshake waits, so their limits are the card's:
// the local card runs them on its PortIo (LocalCard), the card server's
// client as one request and one reply each. Axis numbers are 1 (A) or 2 (B).
class CardOperations {
public:
    virtual ~CardOperations() = default;
    // One read of the status register: 0 when the axis is ready, 1 when busy.
    virtual int pollBusy(int boardAddress, int axisNumber) = 0;
    // Each byte of `text` with the write handshake of a letter.
    virtual CardStatus sendText(int boardAddress, int axisNumber, std::string_view text) = 0;
    // The low byte, then when `byteCount` is 2 the high byte, with the
    // handshake of a number.
    virtual CardStatus sendNumber(int boardAddress, int axisNumber, NumberBytes bytes,
                                  int byteCount) = 0;
    virtual ReplyWord readReplyWord(int boardAddress, int axisNumber) = 0;
    // The input register as read (active low).
    virtual std::uint8_t readInputs(int boardAddress) = 0;
    virtual void writeOutputs(int boardAddress, std::uint8_t value) = 0;
    // The control register back to idle.
    virtual void writeIdle(int boardAddress) = 0;
    // Three blind "Q" writes with settle delays, whatever state the axis's
    // handshake is in.
    virtual void resynchronise(int boardAddress, int axisNumber) = 0;
    // At least 0.1 s beside the card.
    virtual void settleDelay() = 0;
    // Which wait gave up at the latest command byte not taken.
    virtual FailedWait lastFailedWait() const = 0;
};

struct CardLink {
    platform::PortIo& ports;
    platform::Clock& clock;
    TransferWatch* watch = nullptr;  // none: nobody is told
    // Where the operations run; none: on `ports` (a LocalCard).
    CardOperations* operations = nullptr;
    // The wait at which the latest command byte not taken was given up.
    FailedWait lastFailedWait = FailedWait::None;
};

// The operations on a PortIo, with the handshake waits on `clock`.
class LocalCard final : public CardOperations {
public:
    LocalCard(platform::PortIo& ports, platform::Clock& clock, TransferWatch* watch = nullptr)
        : wire_{ports, clock, watch, nullptr} {}
    int pollBusy(int boardAddress, int axisNumber) override;
    CardStatus sendText(int boardAddress, int axisNumber, std::string_view text) override;
    CardStatus sendNumber(int boardAddress, int axisNumber, NumberBytes bytes,
                          int byteCount) override;
    ReplyWord readReplyWord(int boardAddress, int axisNumber) override;
    std::uint8_t readInputs(int boardAddress) override;
    void writeOutputs(int boardAddress, std::uint8_t value) override;
    void writeIdle(int boardAddress) override;
    void resynchronise(int boardAddress, int axisNumber) override;
    void settleDelay() override;
    FailedWait lastFailedWait() const override { return wire_.lastFailedWait; }

private:
    CardLink wire_;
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

// Waits until at least 0.1 s has passed.
void SettleDelay(CardLink& link);

// The input register as read (active low), and a write of the outputs.
std::uint8_t ReadInputRegister(CardLink& link, int boardAddress);
void WriteOutputRegister(CardLink& link, int boardAddress, std::uint8_t value);
// The control register back to idle.
void WriteIdle(CardLink& link, int boardAddress);
// See CardOperations::resynchronise.
void Resynchronise(CardLink& link, int boardAddress, int axisNumber);

// Sends each character as one command byte with the write handshake.
// Axis 1 is A, 2 is B; any other axis number sends nothing and reports 0.
CardStatus SendText(CardLink& link, int boardAddress, int axisNumber, std::string_view text);

// Sends a number rounded to the nearest integer (halves to even) as one byte
// or two bytes, low byte first. Axis 1 is A, any other value is B; a byte
// count other than 1 or 2 sends nothing.
CardStatus SendNumber(CardLink& link, int boardAddress, int axisNumber, double value,
                      int byteCount);

NumberBytes SplitNumber(double value);

// A number as the card receives it: nearest integer, halves to even; values
// beyond the 32-bit range are clamped to it and NaN counts as 0.
std::int32_t RoundForCard(double value);

// Fetches two reply bytes (see ReplyWord). Axis 1 is A, any other value is B.
ReplyWord ReadReplyWord(CardLink& link, int boardAddress, int axisNumber);

}  // namespace card
