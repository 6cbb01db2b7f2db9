/*
 * Keeps the levels of the wired inputs up to a given time and forecasts when the next of them
 * changes. The first runTo starts every input; later calls take each one through the changes due,
 * where a change in what it follows sets the level and queues chatter to play out afterwards.
 * Forecasts are cached per input and for the whole machine, both tied to the axes' motion counts.
 * While the machine's forecast holds, every input's own must be filled and current, so whatever
 * clears an input's has to clear the machine's too.
 */
#include "machine/bench_machine.h"

#include <algorithm>
#include <utility>

#include "platform/wait_source.h"

namespace machine {

namespace {

// Must stay even: the states alternate starting from the opposite of the new one, so only an even
// count ends on the new state.
constexpr int kChatterStates = 4;

}  // namespace

BenchMachine::BenchMachine(const MachineFile& file) : homeInput_(file.homeInput) {
    for (const WiredInput& wiring : file.inputs) {
        Input input{wiring, followerOf(wiring.drive)};
        // An axis number of 0 becomes -1, which motionFor takes as no axis; 1 and 2 become indexes
        // into Motion.
        input.axisIndex = std::visit([](const auto& kind) { return kind.axisNumber(); }, input.follower) - 1;
        inputs_.push_back(std::move(input));
        wired_ = static_cast<std::uint8_t>(wired_ | (1u << (wiring.number - 1)));
    }
}

bool BenchMachine::failed(const Input& input) const {
    // With failsAfter 3 the third change still shows and chatters, and the fourth is ignored; with
    // 0 the input keeps its starting state.
    return input.wiring.failsAfter && input.changes >= *input.wiring.failsAfter;
}

double BenchMachine::nextFollowed(const Input& input, const cardsim::AxesInSight& axes) const {
    if (failed(input)) return platform::kNoDeadline;
    const CardInSight card{axes, outputs_};
    return std::visit([&](const auto& kind) { return kind.next(input.at, card); }, input.follower);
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
    // The constant 0 for an input without an axis keeps its forecast valid however the axes move.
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
    const double followed = nextFollowed(input, axes);
    // The followed time is kept apart from the minimum so that bringTo can play out chatter
    // without asking the follower again.
    input.next = Input::Next{std::min(chatter, followed), followed, motionFor(input, motion)};
    return input.next->time;
}

bool BenchMachine::forecastHolds(const Motion& motion) const {
    // Element by element: std::array's == calls memcmp, costly at this rate.
    return forecast_ && forecast_->motion[0] == motion[0] && forecast_->motion[1] == motion[1];
}

double BenchMachine::nextChange(const cardsim::AxesInSight& axes) const {
    const Motion motion = motionOf(axes);
    if (forecastHolds(motion)) return forecast_->time;
    double next = platform::kNoDeadline;
    for (const Input& input : inputs_) next = std::min(next, nextOf(input, motion, axes));
    forecast_ = Forecast{next, motion};
    return next;
}

void BenchMachine::start(Input& input, double t, const cardsim::AxesInSight& axes) {
    input.at = t;
    input.next.reset();
    const CardInSight card{axes, outputs_};
    // The starting state is taken as it is, with no bounce and no change counted.
    input.following = std::visit([&](auto& kind) { return kind.start(t, card); }, input.follower);
    show(input, input.following);
}

void BenchMachine::runTo(double t, const cardsim::AxesInSight& axes) {
    if (!started_) {
        // A forecast asked for before the start was worked out from followers not yet started.
        forecast_.reset();
        for (Input& input : inputs_) start(input, t, axes);
        started_ = true;
        return;
    }
    const Motion motion = motionOf(axes);
    // While the machine's forecast holds, so does every input's own.
    const bool held = forecastHolds(motion);
    // The machine's next change is worked out on the way.
    double next = platform::kNoDeadline;
    for (Input& input : inputs_) {
        const double due = held ? input.next->time : nextOf(input, motion, axes);
        // Most inputs have nothing due: they only come along.
        if (due > t) {
            // The max keeps an input's time from going back when t is earlier.
            input.at = std::max(input.at, t);
            next = std::min(next, due);
        } else {
            next = std::min(next, bringTo(input, t, motion, axes));
        }
    }
    forecast_ = Forecast{next, motion};
}

double BenchMachine::bringTo(Input& input, double t, const Motion& motion,
                             const cardsim::AxesInSight& axes) {
    // Its forecast holds here; only a step moves what it follows next.
    double followed = input.next->followed;
    for (;;) {
        const double chatter = input.chatter.empty() ? platform::kNoDeadline : input.chatter.front().time;
        // What it follows first: a change then starts its chatter afresh.
        if (followed <= t && followed <= chatter) {
            input.at = followed;
            stepFollowed(input, followed, axes);
            // Asked again because the step moved the follower on; an input that has just failed
            // gets no deadline here, which leaves only its chatter to play out.
            followed = nextFollowed(input, axes);
        } else if (chatter <= t) {
            input.at = chatter;
            show(input, input.chatter.front().active);
            input.chatter.pop_front();
        } else {
            input.next = Input::Next{std::min(followed, chatter), followed, motionFor(input, motion)};
            input.at = std::max(input.at, t);
            return input.next->time;
        }
    }
}

void BenchMachine::show(const Input& input, bool active) {
    const auto bit = static_cast<std::uint8_t>(1u << (input.wiring.number - 1));
    levels_ = static_cast<std::uint8_t>(active ? levels_ | bit : levels_ & ~bit);
}

void BenchMachine::stepFollowed(Input& input, double t, const cardsim::AxesInSight& axes) {
    const CardInSight card{axes, outputs_};
    follow(input, t, std::visit([&](auto& kind) { return kind.step(t, card); }, input.follower));
}

void BenchMachine::follow(Input& input, double t, bool active) {
    // A step that leaves the state as it was counts as no change and does not disturb chatter
    // still running.
    if (active == input.following || failed(input)) return;
    input.following = active;
    ++input.changes;
    show(input, active);
    if (!input.chatter.empty()) input.chatter.clear();  // a clear costs even when empty
    const double bounce = input.wiring.bounce;
    if (bounce <= 0.0) return;
    // A change to active at 1.0 with bounce 0.02 queues inactive at 1.005, active at 1.010,
    // inactive at 1.015 and active at 1.020.
    for (int k = 1; k <= kChatterStates; ++k) {
        const bool chatterState = k % 2 == 0 ? active : !active;
        input.chatter.push_back({t + bounce * k / kChatterStates, chatterState});
    }
}

void BenchMachine::outputsChanged(double t, std::uint8_t outputs) {
    const std::uint8_t before = outputs_;
    outputs_ = outputs;
    forecast_.reset();
    // Before the start the outputs are only recorded; start then hands them to the followers.
    if (!started_) return;
    for (Input& input : inputs_) {
        if (std::visit([&](auto& kind) { return kind.outputsSwitched(t, before, outputs); }, input.follower)) {
            input.next.reset();
        }
    }
}

std::optional<cardsim::HomeSwitch> BenchMachine::homeSwitch(int axisNumber) const {
    if (axisNumber < 1 || axisNumber > 2) return std::nullopt;
    const std::optional<int> number = homeInput_[static_cast<std::size_t>(axisNumber - 1)];
    if (!number) return std::nullopt;
    for (const Input& input : inputs_) {
        const auto* position = std::get_if<PositionSwitch>(&input.wiring.drive);
        // A home input driven by anything but a position switch has no range to give, so the
        // search ends in nullopt.
        if (input.wiring.number == *number && position != nullptr) {
            return cardsim::HomeSwitch{*number, position->from, position->to};
        }
    }
    return std::nullopt;
}

}  // namespace machine
