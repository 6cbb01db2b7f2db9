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

    // Runs `request` and gives its reply line (no newline).
    std::string answer(const Request& request);

private:
    Answer run(const Request& request);

    platform::Clock& clock_;
    platform::ChangeForecast* forecast_;
    card::LocalCard card_;
};

}  // namespace cardserver
