// A minimal stand-in for the card, enough to answer the handshake: each
// axis's ready bit (mirrored in its second bit) clears when a byte is
// strobed in or a reply byte is requested and sets again on the idle
// control value 7; a request presents the axis's next scripted reply byte.
// An axis that does not answer takes nothing and keeps its status bits.
// A stall holds one wait of one byte until a chosen time on the clock, so
// tests can land a wait exactly on its limit.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "card/card_link.h"
#include "platform/clock.h"
#include "platform/port_io.h"
#include "support/recording_ports.h"

namespace cardtest {

inline constexpr int kBase = 0x300;

inline std::uint16_t at(int offset) { return static_cast<std::uint16_t>(kBase + offset); }

struct FakeAxis {
    bool answers = true;
    bool ready = true;
    std::vector<std::uint8_t> received;
    std::deque<std::uint8_t> replies;
    std::uint8_t presented = 0;
    // Stall: until the clock reaches releaseAt, the ready bit reads clear
    // while byte number stallByte (from 0) is awaited, or, with
    // stallAcknowledge, reads set while that byte is strobed in.
    int stallByte = -1;
    bool stallAcknowledge = false;
    double releaseAt = 0.0;
};

class FakeCard final : public platform::PortIo {
public:
    explicit FakeCard(platform::Clock& clock) : clock_(clock) {}

    FakeAxis a;
    FakeAxis b;
    std::uint8_t inputs = 0x3F;  // active-low: all off
    std::uint8_t outputs = 0;

    std::uint8_t in8(std::uint16_t port) override {
        switch (port - kBase) {
            case card::port::Status:
                return static_cast<std::uint8_t>((readyBit(a, card::control::StrobeA) ? 3 : 0) |
                                                 (readyBit(b, card::control::StrobeB) ? 12 : 0));
            case card::port::ReplyA: return a.presented;
            case card::port::ReplyB: return b.presented;
            case card::port::Input: return inputs;
            default: return 0xFF;
        }
    }

    void out8(std::uint16_t port, std::uint8_t value) override {
        switch (port - kBase) {
            case card::port::Control: control(value); break;
            case card::port::CommandA: latchA_ = value; break;
            case card::port::CommandB: latchB_ = value; break;
            case card::port::Output: outputs = value; break;
            default: break;
        }
    }

private:
    bool readyBit(const FakeAxis& axis, std::uint8_t strobe) const {
        const bool held = axis.stallByte >= 0 && clock_.elapsed() < axis.releaseAt;
        const auto taken = static_cast<int>(axis.received.size());
        if (held && !axis.stallAcknowledge && taken == axis.stallByte) return false;
        if (held && axis.stallAcknowledge && taken == axis.stallByte + 1 && control_ == strobe) {
            return true;
        }
        return axis.ready;
    }

    static void strobe(FakeAxis& axis, std::uint8_t byte) {
        if (!axis.answers) return;
        axis.received.push_back(byte);
        axis.ready = false;
    }

    static void request(FakeAxis& axis) {
        if (!axis.answers) return;
        axis.presented = 0;
        if (!axis.replies.empty()) {
            axis.presented = axis.replies.front();
            axis.replies.pop_front();
        }
        axis.ready = false;
    }

    void control(std::uint8_t value) {
        control_ = value;
        switch (value) {
            case card::control::StrobeA: strobe(a, latchA_); break;
            case card::control::StrobeB: strobe(b, latchB_); break;
            case card::control::RequestA: request(a); break;
            case card::control::RequestB: request(b); break;
            case card::control::Idle:
                if (a.answers) a.ready = true;
                if (b.answers) b.ready = true;
                break;
            default: break;
        }
    }

    platform::Clock& clock_;
    std::uint8_t control_ = card::control::Idle;
    std::uint8_t latchA_ = 0;
    std::uint8_t latchB_ = 0;
};

// A fake card behind a recorder, on a virtual clock.
struct CardRig {
    platform::VirtualClock clock{8.0 * 3600.0, 0.001};
    FakeCard card{clock};
    platform::RecordingPorts ports{card};
    card::CardLink link{ports, clock};

    // An axis that is absent from the bus: no answer, ready bit clear.
    static void silence(FakeAxis& axis) {
        axis.answers = false;
        axis.ready = false;
    }
    std::vector<std::uint8_t> controlWrites() const { return ports.writesTo(at(card::port::Control)); }
    // What the control register holds: the last value written, idle before any.
    std::uint8_t lastControl() const {
        const auto writes = controlWrites();
        return writes.empty() ? card::control::Idle : writes.back();
    }
};

// Bytes of a text, for comparing with data-port writes.
inline std::vector<std::uint8_t> bytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace cardtest
