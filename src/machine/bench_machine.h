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
    std::uint8_t levels() const override { return levels_; }
    double nextChange(const cardsim::AxesInSight& axes) const override;
    void runTo(double t, const cardsim::AxesInSight& axes) override;
    void outputsChanged(double t, std::uint8_t outputs) override;
    std::optional<cardsim::HomeSwitch> homeSwitch(int axisNumber) const override;

private:
    struct Change {
        double time = 0.0;
        bool active = false;
    };
    // The axes' motion, A and B (Axis::motionChanges): a forecast worked
    // out for it holds until an axis starts or ends a move.
    using Motion = std::array<std::uint64_t, 2>;
    struct Input {
        WiredInput wiring;
        KindFollower follower;        // what its kind follows, with the kind's state
        int axisIndex = -1;           // the axis its kind follows (0: A, 1: B); -1 for none
        bool following = false;       // the state it follows (before bounce)
        long long changes = 0;
        std::deque<Change> chatter{}; // bounce still to come
        double at = 0.0;              // the time it has been brought to
        // Its next change as last worked out, with the motion of its axis
        // (0 when it has none): it holds until the input is run on, the
        // output it follows switches, or its axis starts or ends a move.
        struct Next {
            double time = 0.0;
            double followed = 0.0;  // the next change of what it follows (nextFollowed)
            std::uint64_t motion = 0;
        };
        mutable std::optional<Next> next{};
    };

    bool failed(const Input& input) const;
    // When what the input follows next changes (kNoDeadline: never).
    double nextFollowed(const Input& input, const cardsim::AxesInSight& axes) const;
    // The input's next change: its forecast while it holds, else worked out afresh.
    double nextOf(const Input& input, const Motion& motion, const cardsim::AxesInSight& axes) const;
    double workOutNext(const Input& input, const Motion& motion, const cardsim::AxesInSight& axes) const;
    Motion motionOf(const cardsim::AxesInSight& axes) const;
    // Whether the forecast was worked out for this motion of the axes.
    bool forecastHolds(const Motion& motion) const;
    void keepInSight(const cardsim::AxesInSight& axes) const;
    // The part of `motion` the input's forecast depends on.
    static std::uint64_t motionFor(const Input& input, const Motion& motion);
    void start(Input& input, double t, const cardsim::AxesInSight& axes);
    // Brings the input, its forecast holding, to `t` through every change
    // it makes by then; returns its next change after that.
    double bringTo(Input& input, double t, const Motion& motion, const cardsim::AxesInSight& axes);
    void stepFollowed(Input& input, double t, const cardsim::AxesInSight& axes);
    void follow(Input& input, double t, bool active);
    // The input shows `active` from now on (levels()).
    void show(const Input& input, bool active);

    // The next change as last worked out, for the axes' motion as it was
    // then (Axis::motionChanges of A and B): it holds until the axes start
    // or end a move, or the machine is run on or told of the outputs.
    struct Forecast {
        double time = 0.0;
        Motion motion{};
    };
    mutable std::optional<Forecast> forecast_;
    // The axes last in sight: the card shows the same ones on every call,
    // so their motion is read without asking it again.
    mutable const cardsim::AxesInSight* sight_ = nullptr;
    mutable std::array<const cardsim::Axis*, 2> sightAxes_{};
    std::vector<Input> inputs_;
    std::array<std::optional<int>, 2> homeInput_{};
    std::uint8_t wired_ = 0;
    std::uint8_t levels_ = 0;  // bit n-1: input n shows active
    std::uint8_t outputs_ = 0;
    bool started_ = false;
};

}  // namespace machine
