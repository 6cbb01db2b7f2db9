#include "machine/bench_machine.h"

#include <algorithm>

#include "platform/wait_source.h"

namespace machine {

namespace {

constexpr int kChatterStates = 4;

}  // namespace

BenchMachine::BenchMachine(const MachineFile& file) : homeInput_(file.homeInput) {
    for (const WiredInput& wiring : file.inputs) {
        inputs_.push_back(Input{wiring, followerOf(wiring.drive)});
        wired_ = static_cast<std::uint8_t>(wired_ | (1u << (wiring.number - 1)));
    }
}

std::uint8_t BenchMachine::levels() const {
    std::uint8_t bits = 0;
    for (const Input& input : inputs_) {
        if (input.shown) bits = static_cast<std::uint8_t>(bits | (1u << (input.wiring.number - 1)));
    }
    return bits;
}

bool BenchMachine::failed(const Input& input) const {
    return input.wiring.failsAfter && input.changes >= *input.wiring.failsAfter;
}

double BenchMachine::nextFollowed(const Input& input, const cardsim::AxesInSight& axes) const {
    if (failed(input)) return platform::kNoDeadline;
    const CardInSight card{axes, outputs_};
    return std::visit([&](const auto& kind) { return kind.next(input.at, card); }, input.follower);
}

double BenchMachine::nextOf(const Input& input, const cardsim::AxesInSight& axes) const {
    const double chatter = input.chatter.empty() ? platform::kNoDeadline : input.chatter.front().time;
    return std::min(chatter, nextFollowed(input, axes));
}

double BenchMachine::nextChange(const cardsim::AxesInSight& axes) const {
    const std::array<std::uint64_t, 2> motion{axes.axisInSight(1).motionChanges(),
                                              axes.axisInSight(2).motionChanges()};
    // Element by element: std::array's == calls memcmp, costly at this rate.
    if (forecast_ && forecast_->motion[0] == motion[0] && forecast_->motion[1] == motion[1]) {
        return forecast_->time;
    }
    double next = platform::kNoDeadline;
    for (const Input& input : inputs_) next = std::min(next, nextOf(input, axes));
    forecast_ = Forecast{next, motion};
    return next;
}

void BenchMachine::start(Input& input, double t, const cardsim::AxesInSight& axes) {
    input.at = t;
    const CardInSight card{axes, outputs_};
    input.following = std::visit([&](auto& kind) { return kind.start(t, card); }, input.follower);
    input.shown = input.following;
}

void BenchMachine::runTo(double t, const cardsim::AxesInSight& axes) {
    forecast_.reset();
    if (!started_) {
        for (Input& input : inputs_) start(input, t, axes);
        started_ = true;
        return;
    }
    for (Input& input : inputs_) {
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
                input.shown = input.chatter.front().active;
                input.chatter.pop_front();
            } else {
                break;
            }
        }
        input.at = std::max(input.at, t);
    }
}

void BenchMachine::stepFollowed(Input& input, double t, const cardsim::AxesInSight& axes) {
    const CardInSight card{axes, outputs_};
    follow(input, t, std::visit([&](auto& kind) { return kind.step(t, card); }, input.follower));
}

void BenchMachine::follow(Input& input, double t, bool active) {
    if (active == input.following || failed(input)) return;
    input.following = active;
    ++input.changes;
    input.shown = active;
    input.chatter.clear();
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
        std::visit([&](auto& kind) { kind.outputsSwitched(t, before, outputs); }, input.follower);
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
