// What each kind of wired input follows, one struct per kind: a position
// switch the axis's true position, a sensor an output of the card, a pulse
// the time alone. Each holds its wiring and its own state, and answers the
// bench machine's three questions: the state it follows when the machine
// starts, when that state next changes, and the state it takes then; a
// switching of the card's outputs is told to every kind.
//
// The machine keeps each kind's answer to `next` until something it depends
// on changes: the kind steps, the motion of the axis it names (axisNumber,
// 0 for none) changes, or outputsSwitched says its next change moved.
//
// The kinds are the alternatives of WiredInput::drive, the one list of them:
// Follows<Drive> is each one's behaviour, and KindFollower holds the one that
// an input's drive names.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "cardsim/bench.h"
#include "machine/machine_file.h"

namespace machine {

// What the kinds see of the card: where its axes truly are and how they
// move, and its outputs.
struct CardInSight {
    const cardsim::AxesInSight& axes;
    std::uint8_t outputs = 0;
};

template <typename Drive>
class Follows;

// Within the switch's steps: active.
template <>
class Follows<PositionSwitch> {
public:
    explicit Follows(const PositionSwitch& drive) : drive_(drive) {}

    bool start(double t, const CardInSight& card);
    // The axis's next crossing of the switch's ends after `at` (the time
    // the input has been brought to).
    double next(double at, const CardInSight& card) const;
    bool step(double t, const CardInSight& card);
    bool outputsSwitched(double, std::uint8_t, std::uint8_t) { return false; }
    int axisNumber() const { return drive_.axisNumber; }

private:
    double nextCrossing(double at, const cardsim::Axis& axis) const;

    PositionSwitch drive_;
};

// Each switching of the output brings the input to its new state after
// the delay; a switching back before that moment cancels it.
template <>
class Follows<OutputFollower> {
public:
    explicit Follows(const OutputFollower& drive) : drive_(drive) {}

    bool start(double t, const CardInSight& card);
    double next(double at, const CardInSight& card) const;
    bool step(double t, const CardInSight& card);
    // Whether the switching moved its next change.
    bool outputsSwitched(double t, std::uint8_t before, std::uint8_t outputs);
    int axisNumber() const { return 0; }

private:
    struct Change {
        double time = 0.0;
        bool active = false;
    };
    OutputFollower drive_;
    std::optional<Change> delayed_;  // a switching still to be followed
};

// Rises every period from `start` on, and falls `width` after each rise.
template <>
class Follows<Pulse> {
public:
    explicit Follows(const Pulse& drive) : drive_(drive) {}

    bool start(double t, const CardInSight& card);
    double next(double at, const CardInSight& card) const;
    bool step(double t, const CardInSight& card);
    bool outputsSwitched(double, std::uint8_t, std::uint8_t) { return false; }
    int axisNumber() const { return 0; }

private:
    Pulse drive_;
    long long nextEdge_ = 0;  // even edges rise, odd ones fall
};

template <typename Drives>
struct FollowersOf;
template <typename... Drives>
struct FollowersOf<std::variant<Drives...>> {
    using type = std::variant<Follows<Drives>...>;
};

// The behaviour of the kind an input's drive names, with its state.
using KindFollower = FollowersOf<decltype(WiredInput::drive)>::type;

KindFollower followerOf(const decltype(WiredInput::drive)& drive);

}  // namespace machine
