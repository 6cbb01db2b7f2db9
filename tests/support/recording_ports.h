// A PortIo that records every access in order, for tests that check the
// traffic the console sends. It either forwards to an inner PortIo (a
// simulated card, a fake) or stands alone and answers reads itself.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "platform/port_io.h"

namespace platform {

struct PortAccess {
    enum class Direction { In, Out };
    Direction direction;
    std::uint16_t port;
    std::uint8_t value;  // the byte read or written

    bool operator==(const PortAccess&) const = default;
};

inline PortAccess portIn(std::uint16_t port, std::uint8_t value) {
    return {PortAccess::Direction::In, port, value};
}
inline PortAccess portOut(std::uint16_t port, std::uint8_t value) {
    return {PortAccess::Direction::Out, port, value};
}

class RecordingPorts final : public PortIo {
public:
    // Standing alone: a read takes the next value scripted for its port, or
    // else the port's fixed value, or else the default input. The default
    // input is 0xFF, as an empty bus reads all ones.
    RecordingPorts() = default;
    // Forwarding: every access goes on to `inner`; reads return its answer.
    explicit RecordingPorts(PortIo& inner) : inner_(&inner) {}
    // Not copyable, so that wrapping another recorder cannot copy it by mistake
    // (pass it as a PortIo&).
    RecordingPorts(const RecordingPorts&) = delete;
    RecordingPorts& operator=(const RecordingPorts&) = delete;

    std::uint8_t in8(std::uint16_t port) override {
        const std::uint8_t value = inner_ ? inner_->in8(port) : answer(port);
        accesses_.push_back(portIn(port, value));
        return value;
    }

    void out8(std::uint16_t port, std::uint8_t value) override {
        accesses_.push_back(portOut(port, value));
        if (inner_) inner_->out8(port, value);
    }

    // Standing alone: what reads of `port` give from now on.
    void setInput(std::uint16_t port, std::uint8_t value) { fixed_[port] = value; }
    // Standing alone: the next reads of `port` give these values, in order.
    void scriptInputs(std::uint16_t port, const std::vector<std::uint8_t>& values) {
        auto& queue = scripted_[port];
        queue.insert(queue.end(), values.begin(), values.end());
    }
    void setDefaultInput(std::uint8_t value) { defaultInput_ = value; }

    // Every access so far, first to last.
    const std::vector<PortAccess>& accesses() const { return accesses_; }
    // The values written to `port`, in order.
    std::vector<std::uint8_t> writesTo(std::uint16_t port) const {
        return valuesOf(PortAccess::Direction::Out, port);
    }
    // The values read from `port`, in order.
    std::vector<std::uint8_t> readsFrom(std::uint16_t port) const {
        return valuesOf(PortAccess::Direction::In, port);
    }
    // Every write, to whichever port, in order.
    std::vector<PortAccess> writes() const {
        std::vector<PortAccess> out;
        for (const PortAccess& a : accesses_) {
            if (a.direction == PortAccess::Direction::Out) out.push_back(a);
        }
        return out;
    }
    // Forgets the accesses recorded so far (scripted inputs are kept).
    void clear() { accesses_.clear(); }

private:
    std::uint8_t answer(std::uint16_t port) {
        if (auto it = scripted_.find(port); it != scripted_.end() && !it->second.empty()) {
            const std::uint8_t value = it->second.front();
            it->second.pop_front();
            return value;
        }
        if (auto it = fixed_.find(port); it != fixed_.end()) return it->second;
        return defaultInput_;
    }

    std::vector<std::uint8_t> valuesOf(PortAccess::Direction direction, std::uint16_t port) const {
        std::vector<std::uint8_t> out;
        for (const PortAccess& a : accesses_) {
            if (a.direction == direction && a.port == port) out.push_back(a.value);
        }
        return out;
    }

    PortIo* inner_ = nullptr;
    std::vector<PortAccess> accesses_;
    std::map<std::uint16_t, std::deque<std::uint8_t>> scripted_;
    std::map<std::uint16_t, std::uint8_t> fixed_;
    std::uint8_t defaultInput_ = 0xFF;
};

}  // namespace platform
