// A tiny host for driving the simulated card through its ports the way the
// console does: the six-step write handshake and the two-byte reply read,
// with bounded waits on a virtual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "card/port_map.h"
#include "cardsim/simulated_card.h"
#include "platform/clock.h"

namespace cardsim_test {

namespace port = card::port;
namespace control = card::control;
namespace status = card::status;

// The registers and bits of one axis's channel.
struct Channel {
    int commandPort;
    int replyPort;
    std::uint8_t strobe;
    std::uint8_t request;
    std::uint8_t ready;  // status bit: can take the next byte
    std::uint8_t both;   // status bits: both clear while a reply byte is presented
};
inline Channel channelOf(int axis) {
    if (axis == 1) {
        return {port::CommandA, port::ReplyA, control::StrobeA, control::RequestA,
                status::ReadyA, status::BothA};
    }
    return {port::CommandB, port::ReplyB, control::StrobeB, control::RequestB, status::ReadyB,
            status::BothB};
}

class TestHost {
public:
    TestHost(platform::VirtualClock& clock, cardsim::SimulatedCard& card,
             std::uint16_t base = 0x300)
        : clock_(clock), card_(card), base_(base) {}

    std::uint8_t status() { return read(port::Status); }
    void control(std::uint8_t value) { port(port::Control, value); }
    void port(int offset, std::uint8_t value) {
        card_.out8(static_cast<std::uint16_t>(base_ + offset), value);
    }
    std::uint8_t read(int offset) { return card_.in8(static_cast<std::uint16_t>(base_ + offset)); }

    static std::uint8_t readyMask(int axis) { return channelOf(axis).ready; }

    // Polls the status register until `done` holds; false after `limit` s.
    bool waitStatus(const std::function<bool(std::uint8_t)>& done, double limit = 1.0) {
        const double start = clock_.elapsed();
        while (!done(status())) {
            if (clock_.elapsed() - start > limit) return false;
            clock_.idle({});
        }
        return true;
    }
    bool waitReady(int axis, double limit = 1.0) {
        return waitStatus([&](std::uint8_t s) { return (s & readyMask(axis)) != 0; }, limit);
    }

    // One command byte with the full write handshake; false at a time-out.
    bool sendByte(int axis, std::uint8_t byte) {
        if (!waitReady(axis)) return false;
        strobeIn(axis, byte);
        if (!waitStatus([&](std::uint8_t s) { return (s & readyMask(axis)) == 0; })) return false;
        control(control::Idle);
        return true;
    }
    bool send(int axis, std::initializer_list<int> bytes) {
        return send(axis, std::vector<int>(bytes));
    }
    bool send(int axis, const std::vector<int>& bytes) {
        for (int b : bytes) {
            if (!sendByte(axis, static_cast<std::uint8_t>(b))) return false;
        }
        return true;
    }
    bool sendText(int axis, std::string_view text) {
        for (char c : text) {
            if (!sendByte(axis, static_cast<std::uint8_t>(c))) return false;
        }
        return true;
    }

    // The blind resynchronisation write: no look at the status register.
    void blindByte(int axis, std::uint8_t byte) {
        strobeIn(axis, byte);
        control(control::Idle);
    }
    // Data set-up, the byte on the axis's command port, the axis's strobe.
    void strobeIn(int axis, std::uint8_t byte) {
        control(control::DataSetup);
        port(channelOf(axis).commandPort, byte);
        control(channelOf(axis).strobe);
    }

    // The console's two-byte reply read, step for step; nullopt when a wait
    // does not end within its bound.
    std::optional<int> readReplyWord(int axis) {
        const Channel channel = channelOf(axis);
        const std::uint8_t request = channel.request;
        const int replyPort = channel.replyPort;
        const auto cleared = [&](std::uint8_t s) { return (s & channel.both) == 0; };
        const auto busy = [&](std::uint8_t s) { return (s & readyMask(axis)) == 0; };

        if (!waitReady(axis)) return std::nullopt;
        control(request);
        if (!waitStatus(cleared)) return std::nullopt;
        const int low = read(replyPort);
        if (axis != 1 && !waitStatus(busy)) return std::nullopt;
        control(control::Idle);

        if (!waitReady(axis)) return std::nullopt;
        control(request);
        if (!waitStatus(cleared)) return std::nullopt;
        const int high = read(replyPort);
        if (axis == 1 && !waitStatus(busy)) return std::nullopt;
        control(control::Idle);
        return high * 256 + low;
    }

    // How long the axis's ready bit stays clear from now on (at most `limit`).
    double busyTime(int axis, double limit = 60.0) {
        const double start = clock_.elapsed();
        waitReady(axis, limit);
        return clock_.elapsed() - start;
    }

private:
    platform::VirtualClock& clock_;
    cardsim::SimulatedCard& card_;
    std::uint16_t base_;
};

// A simulated card on a virtual clock with the host driving it.
struct CardOnClock {
    explicit CardOnClock(cardsim::CardOptions options = {})
        : card(clock, options), host(clock, card, options.base) {}
    platform::VirtualClock clock;
    cardsim::SimulatedCard card;
    TestHost host;
};

}  // namespace cardsim_test
