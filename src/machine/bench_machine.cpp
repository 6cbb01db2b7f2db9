#include "machine/bench_machine.h"

#include <algorithm>
#include <cmath>

#include "platform/wait_source.h"

namespace machine {

namespace {

constexpr int kChatterStates = 4;

bool within(const PositionSwitch& drive, std::int64_t position) {
    return position >= drive.from && position <= drive.to;
}

// Edge `e` of a pulse: rises at even edges, falls at odd ones.
double edgeTime(const Pulse& pulse, long long edge) {
    const auto cycle = static_cast<double>(edge / 2);
    return pulse.start + cycle * pulse.period + (edge % 2 != 0 ? pulse.width : 0.0);
}

// The first edge after `t`.
long long edgeAfter(const Pulse& pulse, double t) {
    long long edge = 0;
    if (t >= pulse.start) {
        edge = 2 * static_cast<long long>(std::floor((t - pulse.start) / pulse.period));
    }
    while (edge > 0 && edgeTime(pulse, edge - 1) > t) --edge;
    while (edgeTime(pulse, edge) <= t) ++edge;
    return edge;
}

bool outputOn(std::uint8_t outputs, int output) { return (outputs >> (output - 1)) & 1; }

}  // namespace

BenchMachine::BenchMachine(const MachineFile& file) : homeInput_(file.homeInput) {
    for (const WiredInput& wiring : file.inputs) {
        Input input;
        input.wiring = wiring;
        if (const auto* position = std::get_if<PositionSwitch>(&wiring.drive)) {
            input.axisIndex = position->axisNumber - 1;
        }
        inputs_.push_back(std::move(input));
        wired_ = static_cast<std::uint8_t>(wired_ | (1u << (wiring.number - 1)));
    }
}

bool BenchMachine::failed(const Input& input) const {
    return input.wiring.failsAfter && input.changes >= *input.wiring.failsAfter;
}

double BenchMachine::nextFollowed(const Input& input, const cardsim::AxesInSight& axes) const {
    if (failed(input)) return platform::kNoDeadline;
    if (const auto* position = std::get_if<PositionSwitch>(&input.wiring.drive)) {
        const cardsim::Axis& axis = axes.axisInSight(position->axisNumber);
        if (!input.crossing || input.crossing->motion != axis.motionChanges()) {
            input.crossing = Input::Crossing{nextCrossing(input, *position, axis), axis.motionChanges()};
        }
        return input.crossing->time;
    }
    if (std::holds_alternative<OutputFollower>(input.wiring.drive)) {
        return input.delayed ? input.delayed->time : platform::kNoDeadline;
    }
    return edgeTime(std::get<Pulse>(input.wiring.drive), input.nextEdge);
}

// The boundaries the axis may cross next: into the switch, or out of it.
// Crossings before input.at have been followed, so the answer holds as the
// input is brought on, for as long as the move does.
double BenchMachine::nextCrossing(const Input& input, const PositionSwitch& position,
                                  const cardsim::Axis& axis) const {
    if (!axis.moving()) return platform::kNoDeadline;
    const std::int64_t now = axis.truePositionAt(input.at);
    const bool inside = within(position, now);
    const std::int64_t first = inside                ? position.from - 1
                               : now < position.from ? position.from
                                                     : position.to;
    double next = platform::kNoDeadline;
    const auto reach = [&](std::int64_t boundary) {
        const auto at = axis.timeReaching(boundary);
        if (at && *at > input.at) next = std::min(next, *at);
    };
    reach(first);
    if (inside) reach(position.to + 1);
    return next;
}

void BenchMachine::keepInSight(const cardsim::AxesInSight& axes) const {
    sight_ = &axes;
    sightAxes_ = {&axes.axisInSight(1), &axes.axisInSight(2)};
}

BenchMachine::Motion BenchMachine::motionOf(const cardsim::AxesInSight& axes) const {
    if (&axes != sight_) keepInSight(axes);
    return {sightAxes_[0]->motionChanges(), sightAxes_[1]->motionChanges()};
}

std::uint64_t BenchMachine::motionFor(const Input& input, const Motion& motion) {
    return input.axisIndex < 0 ? 0 : motion[static_cast<std::size_t>(input.axisIndex)];
}

double BenchMachine::nextOf(const Input& input, const Motion& motion,
                            const cardsim::AxesInSight& axes) const {
    if (input.next && input.next->motion == motionFor(input, motion)) return input.next->time;
    return workOutNext(input, motion, axes);
}

double BenchMachine::workOutNext(const Input& input, const Motion& motion,
                                 const cardsim::AxesInSight& axes) const {
    const double chatter = input.chatter.empty() ? platform::kNoDeadline : input.chatter.front().time;
    input.next = Input::Next{std::min(chatter, nextFollowed(input, axes)), motionFor(input, motion)};
    return input.next->time;
}

double BenchMachine::nextChange(const cardsim::AxesInSight& axes) const {
    const Motion motion = motionOf(axes);
    // Element by element: std::array's == calls memcmp, costly at this rate.
    if (forecast_ && forecast_->motion[0] == motion[0] && forecast_->motion[1] == motion[1]) {
        return forecast_->time;
    }
    double next = platform::kNoDeadline;
    for (const Input& input : inputs_) next = std::min(next, nextOf(input, motion, axes));
    forecast_ = Forecast{next, motion};
    return next;
}

void BenchMachine::start(Input& input, double t, const cardsim::AxesInSight& axes) {
    input.at = t;
    input.next.reset();
    if (const auto* position = std::get_if<PositionSwitch>(&input.wiring.drive)) {
        const cardsim::Axis& axis = axes.axisInSight(position->axisNumber);
        input.following = within(*position, axis.truePositionAt(t));
        input.crossing.reset();
    } else if (const auto* follower = std::get_if<OutputFollower>(&input.wiring.drive)) {
        input.following = outputOn(outputs_, follower->output) != follower->invert;
    } else {
        input.nextEdge = edgeAfter(std::get<Pulse>(input.wiring.drive), t);
        input.following = input.nextEdge % 2 == 1;  // the last edge was a rise
    }
    show(input, input.following);
}

void BenchMachine::runTo(double t, const cardsim::AxesInSight& axes) {
    forecast_.reset();
    if (!started_) {
        for (Input& input : inputs_) start(input, t, axes);
        started_ = true;
        return;
    }
    // The machine's next change is worked out on the way.
    const Motion motion = motionOf(axes);
    double next = platform::kNoDeadline;
    for (Input& input : inputs_) {
        // Most inputs have nothing due: their forecast says so at once.
        if (const double due = nextOf(input, motion, axes); due > t) {
            input.at = std::max(input.at, t);
            next = std::min(next, due);
            continue;
        }
        for (;;) {
            const double followed = nextFollowed(input, axes);
            const double chatter =
                input.chatter.empty() ? platform::kNoDeadline : input.chatter.front().time;
            // What it follows first: a change then starts its chatter afresh.
            if (followed <= t && followed <= chatter) {
                input.at = followed;
                stepFollowed(input, followed, axes);
            } else if (chatter <= t) {
                input.at = chatter;
                show(input, input.chatter.front().active);
                input.chatter.pop_front();
            } else {
                input.next = Input::Next{std::min(followed, chatter), motionFor(input, motion)};
                next = std::min(next, input.next->time);
                break;
            }
        }
        input.at = std::max(input.at, t);
    }
    forecast_ = Forecast{next, motion};
}

void BenchMachine::show(const Input& input, bool active) {
    const auto bit = static_cast<std::uint8_t>(1u << (input.wiring.number - 1));
    levels_ = static_cast<std::uint8_t>(active ? levels_ | bit : levels_ & ~bit);
}

void BenchMachine::stepFollowed(Input& input, double t, const cardsim::AxesInSight& axes) {
    if (const auto* position = std::get_if<PositionSwitch>(&input.wiring.drive)) {
        const cardsim::Axis& axis = axes.axisInSight(position->axisNumber);
        input.crossing.reset();
        follow(input, t, within(*position, axis.truePositionAt(t)));
    } else if (std::holds_alternative<OutputFollower>(input.wiring.drive)) {
        const bool active = input.delayed->active;
        input.delayed.reset();
        follow(input, t, active);
    } else {
        const bool rise = input.nextEdge % 2 == 0;
        ++input.nextEdge;
        follow(input, t, rise);
    }
}

void BenchMachine::follow(Input& input, double t, bool active) {
    if (active == input.following || failed(input)) return;
    input.following = active;
    ++input.changes;
    show(input, active);
    if (!input.chatter.empty()) input.chatter.clear();  // a clear costs even when empty
    const double bounce = input.wiring.bounce;
    if (bounce <= 0.0) return;
    for (int k = 1; k <= kChatterStates; ++k) {
        const bool chatterState = k % 2 == 0 ? active : !active;
        input.chatter.push_back({t + bounce * k / kChatterStates, chatterState});
    }
}

void BenchMachine::outputsChanged(double t, std::uint8_t outputs) {
    const std::uint8_t before = outputs_;
    outputs_ = outputs;
    forecast_.reset();
    if (!started_) return;
    for (Input& input : inputs_) {
        const auto* follower = std::get_if<OutputFollower>(&input.wiring.drive);
        if (follower == nullptr) continue;
        const bool on = outputOn(outputs, follower->output);
        if (on == outputOn(before, follower->output)) continue;
        input.next.reset();
        // Switched back before the input followed: it stays as it is.
        if (input.delayed) {
            input.delayed.reset();
            continue;
        }
        const double delay = on ? follower->onDelay : follower->offDelay;
        input.delayed = Change{t + delay, on != follower->invert};
    }
}

std::optional<cardsim::HomeSwitch> BenchMachine::homeSwitch(int axisNumber) const {
    if (axisNumber < 1 || axisNumber > 2) return std::nullopt;
    const std::optional<int> number = homeInput_[static_cast<std::size_t>(axisNumber - 1)];
    if (!number) return std::nullopt;
    for (const Input& input : inputs_) {
        const auto* position = std::get_if<PositionSwitch>(&input.wiring.drive);
        if (input.wiring.number == *number && position != nullptr) {
            return cardsim::HomeSwitch{*number, position->from, position->to};
        }
    }
    return std::nullopt;
}

}  // namespace machine
