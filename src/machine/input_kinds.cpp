#include "machine/input_kinds.h"

#include <algorithm>
#include <cmath>

#include "platform/wait_source.h"

namespace machine {

namespace {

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

bool Follows<PositionSwitch>::start(double t, const CardInSight& card) {
    const cardsim::Axis& axis = card.axes.axisInSight(drive_.axisNumber);
    return within(drive_, axis.truePositionAt(t));
}

double Follows<PositionSwitch>::next(double at, const CardInSight& card) const {
    return nextCrossing(at, card.axes.axisInSight(drive_.axisNumber));
}

// The boundaries the axis may cross next: into the switch, or out of it.
// Crossings before `at` have been followed, so the answer holds as the
// input is brought on, for as long as the move does.
double Follows<PositionSwitch>::nextCrossing(double at, const cardsim::Axis& axis) const {
    if (!axis.moving()) return platform::kNoDeadline;
    const std::int64_t now = axis.truePositionAt(at);
    const bool inside = within(drive_, now);
    const std::int64_t first = inside              ? drive_.from - 1
                               : now < drive_.from ? drive_.from
                                                   : drive_.to;
    double next = platform::kNoDeadline;
    const auto reach = [&](std::int64_t boundary) {
        const auto reached = axis.timeReaching(boundary);
        if (reached && *reached > at) next = std::min(next, *reached);
    };
    reach(first);
    if (inside) reach(drive_.to + 1);
    return next;
}

bool Follows<PositionSwitch>::step(double t, const CardInSight& card) {
    const cardsim::Axis& axis = card.axes.axisInSight(drive_.axisNumber);
    return within(drive_, axis.truePositionAt(t));
}

bool Follows<OutputFollower>::start(double, const CardInSight& card) {
    return outputOn(card.outputs, drive_.output) != drive_.invert;
}

double Follows<OutputFollower>::next(double, const CardInSight&) const {
    return delayed_ ? delayed_->time : platform::kNoDeadline;
}

bool Follows<OutputFollower>::step(double, const CardInSight&) {
    const bool active = delayed_->active;
    delayed_.reset();
    return active;
}

bool Follows<OutputFollower>::outputsSwitched(double t, std::uint8_t before, std::uint8_t outputs) {
    const bool on = outputOn(outputs, drive_.output);
    if (on == outputOn(before, drive_.output)) return false;
    // Switched back before the input followed: it stays as it is.
    if (delayed_) {
        delayed_.reset();
        return true;
    }
    const double delay = on ? drive_.onDelay : drive_.offDelay;
    delayed_ = Change{t + delay, on != drive_.invert};
    return true;
}

bool Follows<Pulse>::start(double t, const CardInSight&) {
    nextEdge_ = edgeAfter(drive_, t);
    return nextEdge_ % 2 == 1;  // the last edge was a rise
}

double Follows<Pulse>::next(double, const CardInSight&) const { return edgeTime(drive_, nextEdge_); }

bool Follows<Pulse>::step(double, const CardInSight&) {
    const bool rise = nextEdge_ % 2 == 0;
    ++nextEdge_;
    return rise;
}

KindFollower followerOf(const decltype(WiredInput::drive)& drive) {
    return std::visit([](const auto& wiring) -> KindFollower { return Follows<std::decay_t<decltype(wiring)>>(wiring); },
                      drive);
}

}  // namespace machine
