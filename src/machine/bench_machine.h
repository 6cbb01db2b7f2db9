// The bench machine: drives the simulated card's wired inputs as its
// machine file says (position switches on the axes' true positions,
// sensors that follow an output after a delay, pulses), with bounce and
// sensors that fail, and forecasts its next change so that waits on the
// card stay event-driven.
//
// Bounce: on every change the input takes its new state, then chatters
// back and forth, each state held bounce/4 seconds, and holds the new state
// from `bounce` seconds on; a change within the chatter starts it again.
// fails_after: the input makes that many changes (chatter not counted),
// then holds where it is.
// A sensor that follows an output: each switching of the output brings
// the input to its new state after the delay; a switching back before that
// moment cancels it, and the input stays as it was (a clamp told to open
// before it closed never shows closed).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "cardsim/bench.h"
#include "machine/input_kinds.h"
#include "machine/machine_file.h"

namespace machine {

class BenchMachine final : public cardsim::Bench {
public:
    explicit BenchMachine(const MachineFile& file);

    std::uint8_t wired() const override { return wired_; }
    std::uint8_t levels() const override;
    double nextChange(const cardsim::AxesInSight& axes) const override;
    void runTo(double t, const cardsim::AxesInSight& axes) override;
    void outputsChanged(double t, std::uint8_t outputs) override;
    std::optional<cardsim::HomeSwitch> homeSwitch(int axisNumber) const override;

private:
    struct Change {
        double time = 0.0;
        bool active = false;
    };
    struct Input {
        WiredInput wiring;
        KindFollower follower;        // what its kind follows, with the kind's state
        bool following = false;       // the state it follows (before bounce)
        bool shown = false;           // the state it shows
        long long changes = 0;
        std::deque<Change> chatter{}; // bounce still to come
        double at = 0.0;              // the time it has been brought to
    };

    bool failed(const Input& input) const;
    // When what the input follows next changes (kNoDeadline: never).
    double nextFollowed(const Input& input, const cardsim::AxesInSight& axes) const;
    double nextOf(const Input& input, const cardsim::AxesInSight& axes) const;
    void start(Input& input, double t, const cardsim::AxesInSight& axes);
    void stepFollowed(Input& input, double t, const cardsim::AxesInSight& axes);
    void follow(Input& input, double t, bool active);

    // The next change as last worked out, for the axes' motion as it was
    // then (Axis::motionChanges of A and B): it holds until the axes start
    // or end a move, or the machine is run on or told of the outputs.
    struct Forecast {
        double time = 0.0;
        std::array<std::uint64_t, 2> motion{};
    };
    mutable std::optional<Forecast> forecast_;
    std::vector<Input> inputs_;
    std::array<std::optional<int>, 2> homeInput_{};
    std::uint8_t wired_ = 0;
    std::uint8_t outputs_ = 0;
    bool started_ = false;
};

}  // namespace machine
