// The simulated TRX640 indexer card: a PortIo device that follows the port
// traffic byte by byte as the card does, and moves its axes on the time of
// a platform::Clock (read on every access, so under the VirtualClock a long
// move costs no real time).
//
// Registers (names and values in card/port_map.h):
//
//   offset  register        dir    on this card
//   +0      status          read   ReadyA SecondA ReadyB SecondB; bits 4..7 read 0
//   +1      control         write  Idle, DataSetup, StrobeA/B, RequestA/B, by value
//   +2/+4   reply A/B       read   the byte the last RequestA/B presented
//   +3/+5   command A/B     write  latched; taken by the axis on StrobeA/B
//   +6      inputs          read   bit n-1 clear = input n active
//   +7      outputs         write  bit n-1 set = output n on; kept as written
//
// How this card behaves where the host protocol leaves it open:
//  * Ports: only base+0..7 answer (base+7 wraps within the 16-bit port
//    space). Reads of other ports, and of the write-only ports, give 0xFF
//    as an empty bus; writes to other ports are ignored.
//  * Ready is clear while a strobed byte waits for Idle, while a reply byte
//    is presented, while the axis moves, homes or runs a program, and while
//    holdBusy() holds it. The second bit is clear only while a reply byte is
//    presented. An axis that is not fitted shows both bits set for ever and
//    takes nothing.
//  * Control values act by value: StrobeA/B take the byte on the command
//    port into axis A/B; RequestA/B present the axis's next reply byte and
//    clear both its bits; Idle lets each axis process a taken byte and ends
//    a presentation; DataSetup and any other value change nothing. An axis
//    takes one byte per strobe; a strobe while it still holds one, or while
//    it is busy (except "Q"), is ignored: not in received(), but kept in
//    Axis::ignored() and told to the listener, as is a byte in a command's
//    place that names no command.
//  * Operands: a command's operand bytes are whatever bytes follow it, so a
//    "Q" in an operand position is an operand (81), not a resynchronisation;
//    three "Q"s in a row always reach a command position, as no command
//    has more than two operands. "Q" as a command ends a move where it has
//    got to, stops a program and drops unread reply bytes; registers stay.
//  * Two-byte operands are unsigned, low byte first: "N" and "P" take
//    0..65535; the position counter itself is not limited to that range.
//  * Read-back: "VN" queues the index number and "VP" the position counter
//    (low 16 bits), each low byte first, replacing unread reply bytes; any
//    other register letter queues nothing. A request with nothing queued
//    presents 0.
//  * Program memory: "E" first, last stores the next last-first+1 bytes
//    from address first on, a "," at the separator place of a loop or
//    branch record excepted; a byte there that is not "," is stored as the
//    second operand. In store mode every byte is stored, "Q" included (it
//    is the QUIT record). A header with last < first stores nothing.
//    "R" with nothing ever downloaded does nothing.
//  * Loop, branch, output, UNTL and WAIT letters sent as direct commands
//    are taken with their operands and do nothing.
//  * Registers at power-on: acceleration 10, deceleration 10, base rate
//    232, max rate 255, divider 24 (400 Hz / 1000 Hz), index number 0,
//    direction plus, positions 0, outputs 0; inputs as CardOptions gives.
//  * Moves: step rates by card::StepRate (a divider of 0 counts as 256). A
//    move starts at the base rate, ramps at a x 1000 Hz/s (a = acceleration,
//    0 counts as 1) to the max rate, cruises, and ramps down at d x 1000
//    Hz/s to end at the base rate on the last step; a move too short to
//    reach the max rate is a triangle. When the max rate is not above the
//    base rate the whole move runs at the base rate. The registers are read
//    when the move starts.
//  * Homing: both types drive the true position to 0 at the base rate.
//    Type 0 ("soft & home") then zeroes the position counter; type 1 ("soft
//    only", and any other value) leaves it counting the steps travelled.
//    An axis whose bench machine names a home switch instead seeks the
//    switch at the base rate, toward it, and stops on the step its input
//    goes active (at once when it stands on it); the true position stays
//    there.
//  * Inputs: the register reads the hand-switched inputs, the bench's wired
//    ones (at the card's time, in time order with the axes' events) and
//    the forced ones over both.
//  * Program run: the program runs on the card's millisecond timer,
//    counted from power-on: a record starts on a tick, and each record that
//    does not move takes one tick; "R" starts the run at the next tick, G
//    and H wait for their move and go on at the tick after it ends; WAIT
//    adds its whole seconds. UNTL and INPT read the live inputs register
//    when they are performed; an UNTL that fails reads it again every tick
//    until it matches, so an input pulse that falls between two reads is
//    not seen, and runs started at any moment read at the same ticks.
//    Loop counters start at 0 on every "R".
//  * Time: the card is the clock's card forecast (platform/wait.h) from its
//    construction to its end, so a wait on it sleeps until its next event
//    (a move or homing ends, a program record falls due, a wired input
//    changes; a wait on the status register alone, for any but the last)
//    and the virtual clock jumps straight there. An input that
//    changed while the host was not looking (set from the live link while
//    the console's wait serviced it) counts as a change due at once, until
//    the host next reads the card. A paced host run whose wait for a change
//    woke late sees the card as of the change (seeFrom), as a host that
//    polled without sleeping would have: the card stands at the change
//    until the host's first read or write (whatever the woken pass does
//    before it, a paint or a trace flush, takes no card time), and from
//    then on runs behind the clock by that much until the pass is over.
//  * setAnswering(axis, false) freezes the axis's status bits as they are
//    and it takes no byte and answers no request from then on; its move
//    and program carry on inside. holdBusy(axis, true) keeps only its
//    ready bit clear; bytes strobed in blind are still taken.
//
// Not modelled:
//  * Without a bench machine (setBench), no home or limit switches: homing
//    knows where 0 is and goes there.
//  * "Q" stops a move at once, without a ramp-down.
//  * No bus timing: a port access takes no time, and the status bits change
//    the moment the control value that changes them is written.
//  * No motor: no load, no missed steps, no stall; an axis is always where
//    its speed profile says, in whole steps.
//  * Without a bench machine, outputs drive nothing and inputs follow
//    nothing but setInput() (and the live link, which calls it). With one,
//    the wired inputs follow it and the rest setInput(); it has no mass
//    and no play: a switch changes on the very step that reaches it.
//  * Program memory and registers do not survive the process; there is no
//    power-on self-test and no reset line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "card/port_map.h"
#include "cardsim/axis.h"
#include "cardsim/bench.h"
#include "platform/clock.h"
#include "platform/port_io.h"

namespace cardsim {

// A change of the inputs, the outputs or the forced inputs, at the card
// time it happened, with the axes' position counters at that moment.
struct IoChange {
    double time = 0.0;
    std::uint8_t inputsOn = 0;  // bit n-1 = input n active
    std::uint8_t outputs = 0;   // bit n-1 = output n on
    std::uint8_t forced = 0;    // bit n-1 = wired input n held by setInput()
    std::array<std::int64_t, 2> positions{};  // axes A and B
};

// Told of every such change, however short, in time order.
class IoWatcher {
public:
    virtual ~IoWatcher() = default;
    virtual void ioChanged(const IoChange& change) = 0;
};

struct CardOptions {
    std::uint16_t base = card::kDefaultBoardAddress;
    bool axisA = true;  // fitted axes; an absent one never answers
    bool axisB = true;
    std::uint8_t inputsOn = 0;  // inputs active at power-on, bit n-1 = input n
};

class SimulatedCard final : public platform::PortIo,
                            public platform::ChangeForecast,
                            private AxesInSight {
public:
    // Registers the card as the clock's card forecast; the clock must
    // outlive it.
    explicit SimulatedCard(platform::Clock& clock, CardOptions options = {});
    ~SimulatedCard() override;
    SimulatedCard(const SimulatedCard&) = delete;
    SimulatedCard& operator=(const SimulatedCard&) = delete;

    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    // When a read of the card can next give another answer: now, once, when
    // the card changed since the host last read it and the host was not
    // there to see it (an input set by hand, or a move's end or a record
    // run while a watcher such as the live link looked at the card, or run
    // by this call itself): a wait that read the card before the change
    // looks again at once. Else the moment of the next event.
    double nextChange() override;
    // The same for the status register: the next event of an axis (a move
    // or homing ends, a record falls due); the bench's changes only while
    // an axis may wait on them (upcomingStatusEvent).
    double nextStatusChange() override;
    // After a host's wait for a change woke later than the change: the
    // card stands at `moment` until the host next reads or writes it, and
    // is seen as of `moment` plus the time since that access, until it is
    // called with a moment at or after the clock's (ChangeForecast::seeFrom).
    // It never goes back past what anyone has seen of it.
    void seeFrom(double moment) override;
    // When the card next changes by itself (elapsed seconds): either axis
    // does something, or the bench changes an input.
    double nextEvent();
    // When the status register next changes by itself, or an axis does
    // something that shows elsewhere (a record sets the outputs).
    double nextStatusEvent();

    // Runs the card up to the clock's time, then gives a read-only view of
    // axis 1 (A) or 2 (B) as it is now. Throws std::out_of_range for any
    // other axis number.
    const Axis& axisNow(int axisNumber);
    // What a watcher reads of the card at one moment, the card run up to
    // the clock's time once for all of it.
    struct Snapshot {
        std::uint8_t inputsOn = 0;  // bit n-1 = input n active
        std::uint8_t outputs = 0;   // the output register
        std::array<const Axis*, 2> axes{};  // A and B
    };
    Snapshot snapshot();
    // Moves on whenever the card's motion, programs, inputs or outputs may
    // have changed (an event run, a byte processed, an input or an output
    // set), not for the handshake latches alone: a watcher that finds it
    // where it was at its last look, at the same moment, would find the
    // motion, inputs and outputs as they were then.
    std::uint64_t changeCount() const { return changeCount_; }
    // The latest command bytes axis 1 or 2 took, in order (see Axis::received).
    std::vector<std::uint8_t> received(int axisNumber) { return axisNow(axisNumber).received(); }

    // Puts a bench machine behind the inputs (nullptr: none); it must
    // outlive the card or be unset. Set it before any traffic.
    void setBench(Bench* bench);

    // Switches input 1..6 on (its register bit reads clear) or off; other
    // numbers are ignored. An input the bench drives is forced: held at
    // that value until releaseInput().
    void setInput(int inputNumber, bool on);
    // Gives a forced input back to the bench.
    void releaseInput(int inputNumber);
    // The inputs that are active (bit n-1 = input n), at the clock's time.
    std::uint8_t inputsOn();
    // The inputs the bench drives, and those of them held by setInput().
    std::uint8_t wiredInputs() const { return bench_ != nullptr ? bench_->wired() : 0; }
    std::uint8_t forcedInputs() const { return forced_; }
    // The value the outputs hold, as last written by the host or a program.
    std::uint8_t outputRegister();
    // When what the card shows last changed (elapsed seconds): the time of
    // its latest event (a move's end, a program record), of an input's
    // change (by hand or by the machine), or of a byte the host handed an
    // axis or the outputs. A watcher that looks later stamps the change
    // with it.
    double lastChange() const { return lastChange_; }
    // Whom to tell of each command an axis takes (one listener, or none
    // with nullptr); it must outlive the card or be unset.
    void setListener(CardListener* listener);
    // Whom to tell of each change of the inputs, outputs or forced inputs
    // (one watcher, or none with nullptr); it must outlive the card or be unset.
    void setIoWatcher(IoWatcher* watcher) { ioWatcher_ = watcher; }

    // Fault injection: a card axis that stops answering, or that stays busy.
    void setAnswering(int axisNumber, bool answering);
    void holdBusy(int axisNumber, bool hold);

private:
    Axis& axisAt(int axisNumber);
    const Axis& axisInSight(int axisNumber) const override;
    // Runs both axes' and the bench's events in time order up to the
    // clock's time; whether any of them changed what the card shows.
    bool advance() {
        const double now = this->now();
        if (advancedTo_ == now) return false;
        seenUpTo_ = now;
        return runUpTo(now);
    }
    bool runUpTo(double now);
    // Something was done to the card from outside its own course of time:
    // the next look runs it again, and a watcher looks again.
    void changedFromOutside();
    // advance() for a look that is not the host's own: a change it runs is
    // one the host has not read.
    void advanceForWatcher();
    // nextChange() and nextStatusChange(): the next event of the axes, and
    // of the bench when `withInputs`.
    double forecastChange(bool withInputs);
    // The moment of the next axis or machine event, from the state as it is.
    double upcomingEvent();
    // ... of the next axis event, and of the bench's next change while an
    // axis may be waiting for one: a program run (an UNTL goes on when the
    // inputs match) or a homing (a seek ends where its switch shows).
    double upcomingStatusEvent();
    double upcomingAxisEvent() const;
    // Runs the axis event due at `t`, and tells the bench of the outputs.
    void runAxisEvent(Axis& axis, double t);
    // The inputs register from the hand-switched, wired and forced inputs
    // at `t`; a change is told to the axes. Whether they changed.
    bool composeInputs(double t);
    // Tells the io watcher of the inputs, outputs and forced inputs at `t`
    // when they differ from those it was last told of.
    void tellIo(double t);
    // After a force or release: a change of the forced inputs is one too.
    void noteForced();
    std::uint8_t statusRegister() const;
    // Whether the value may have started something (only the idle control
    // processes a byte taken).
    bool writeControl(std::uint8_t value, double now);

    // The card's time: the clock's, or behind it while seeFrom() says so.
    double now() const;
    // How far the card's time is behind the clock's.
    double lag() const;
    // A read or write of the host: a card held at a change by seeFrom()
    // runs on from it from now.
    void hostLooks();

    platform::Clock& clock_;
    CardOptions options_;
    Axis axisA_;
    Axis axisB_;
    CardIo io_;
    std::uint8_t commandLatchA_ = 0;
    std::uint8_t commandLatchB_ = 0;
    double lastChange_ = 0.0;
    Bench* bench_ = nullptr;
    std::uint8_t handOn_ = 0;    // the hand-switched inputs' states
    std::uint8_t forced_ = 0;    // wired inputs held by setInput()
    std::uint8_t forcedOn_ = 0;  // ... and the states they are held at
    bool changeUnread_ = false;  // see nextChange()
    // The clock's time advance() last ran the card to, with nothing done to
    // it since: a look at the same moment finds nothing more to run. Each
    // change from outside (a write, an input set) clears it.
    std::optional<double> advancedTo_;
    IoWatcher* ioWatcher_ = nullptr;
    IoChange lastTold_;  // what the io watcher was last told
    double lag_ = 0.0;           // how far the card's time is behind the clock
    // Where seeFrom() holds the card until the host's next access.
    std::optional<double> heldAt_;
    double seenUpTo_ = 0.0;      // the latest time the card was run to
    std::uint64_t changeCount_ = 0;  // see changeCount()
};

}  // namespace cardsim
