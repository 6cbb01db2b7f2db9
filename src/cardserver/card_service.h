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
    // marked), by the waits of a request beside the card, and when a
    // console goes; never by the server's waits between two requests, which
    // a console on its own card does not have.
    void writeTraceAsConsoleWaits(platform::WaitSource& trace) { trace_ = &trace; }
    // Runs `request` and gives its reply line (no newline).
    std::string answer(const Request& request);
    // The console has gone: what the trace holds is written out.
    void consoleGone();

private:
    Answer run(const Request& request);

    platform::Clock& clock_;
    platform::ChangeForecast* forecast_;
    platform::WaitSource* trace_ = nullptr;
    card::LocalCard card_;
};

}  // namespace cardserver
