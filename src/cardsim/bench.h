// What stands behind the simulated card's inputs: a bench machine that
// drives some of them from what the card does (where its axes truly are,
// what its outputs are) and from time alone. The card runs it in time order
// with its own events, so an input changes at the very moment the machine
// gives, and a wait on the card sleeps until the machine's next change.
#pragma once

#include <cstdint>
#include <optional>

#include "cardsim/axis.h"

namespace cardsim {

// The card's axes as the machine sees them: axis 1 (A) or 2 (B).
class AxesInSight {
public:
    virtual ~AxesInSight() = default;
    virtual const Axis& axisInSight(int axisNumber) const = 0;
};

class Bench {
public:
    virtual ~Bench() = default;
    // The inputs the machine drives (bit n-1 = input n); the others stay
    // hand-switched.
    virtual std::uint8_t wired() const = 0;
    // The wired inputs that are active, as of the latest runTo().
    virtual std::uint8_t levels() const = 0;
    // The earliest moment after the latest runTo() at which a level may
    // change, given the axes' moves as they are now; kNoDeadline for none.
    virtual double nextChange(const AxesInSight& axes) const = 0;
    // Brings the levels to time `t` (not before the latest runTo()).
    virtual void runTo(double t, const AxesInSight& axes) = 0;
    // The output register took `outputs` at time `t`.
    virtual void outputsChanged(double t, std::uint8_t outputs) = 0;
    // The switch axis 1 or 2 homes against, if any.
    virtual std::optional<HomeSwitch> homeSwitch(int axisNumber) const = 0;
};

}  // namespace cardsim
