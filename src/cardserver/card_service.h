// The server's side of each request: the card's own ports guarded, and a
// request run on the card as the card link runs it, its reply made.
#pragma once

#include <cstdint>
#include <string>

#include "card/card_link.h"
#include "cardserver/protocol.h"
#include "platform/clock.h"
#include "platform/port_io.h"
#include "platform/wait.h"

namespace cardserver {

// A bus with no card on it: every read gives 0xFF, every write is lost.
class EmptyBus final : public platform::PortIo {
public:
    std::uint8_t in8(std::uint16_t) override { return 0xFF; }
    void out8(std::uint16_t, std::uint8_t) override {}
};

// The card's eight ports and nothing else: a port outside them reads as an
// empty bus (0xFF) and a write to one is dropped, and the card is not
// touched. A console may look for the card at another address (the
// detection dialogue), and meets there what it would meet on a bus with no
// card.
class OwnPortsOnly final : public platform::PortIo {
public:
    OwnPortsOnly(platform::PortIo& card, std::uint16_t base) : card_(card), base_(base) {}
    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;

private:
    bool own(std::uint16_t port) const;

    platform::PortIo& card_;
    std::uint16_t base_;
};

class CardService {
public:
    // Runs requests on `ports` (already guarded) with waits on `clock`.
    // `forecast`, when the card can tell its next change, goes with every
    // answer; `watch` is told of the bytes a transfer gave up on.
    CardService(platform::PortIo& ports, platform::Clock& clock,
                platform::ChangeForecast* forecast, card::TransferWatch* watch)
        : clock_(clock), forecast_(forecast), card_(ports, clock, watch) {}

    // The trace of the card's ports, written out as a console on its own
    // card writes out its own: whenever the console waited (a request so
    // marked), by the waits of a request beside the card, when a console
    // goes, and 0.1 s after a request when none follows (the console waits
    // for a key there); not by the server's other waits between requests,
    // which a console on its own card does not have.
    void writeTraceAsConsoleWaits(platform::WaitSource& trace) { trace_ = &trace; }
    // Runs `request` and gives its reply line (no newline).
    std::string answer(const Request& request);
    // The console has gone: what the trace holds is written out.
    void consoleGone();
    // When what the requests left in the trace is to be written out though
    // no request comes (kNoDeadline: nothing is left), so that the trace is
    // live, as a console's own is, while its console waits for a key.
    double traceDue() const;
    // Writes out what the trace holds.
    void writeOutTrace();

private:
    Answer run(const Request& request);

    platform::Clock& clock_;
    platform::ChangeForecast* forecast_;
    platform::WaitSource* trace_ = nullptr;
    double unwrittenSince_ = platform::kNoDeadline;  // the end of the last request not written out
    card::LocalCard card_;
};

}  // namespace cardserver
