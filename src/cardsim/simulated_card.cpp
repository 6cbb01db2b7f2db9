#include "cardsim/simulated_card.h"

#include <algorithm>
#include <stdexcept>

#include "card/card_link.h"
#include "card/port_map.h"

namespace cardsim {

namespace port = card::port;
namespace control = card::control;
namespace status = card::status;

namespace {

// What a read of a port that drives nothing gives.
constexpr std::uint8_t kEmptyBus = 0xFF;

}  // namespace

SimulatedCard::SimulatedCard(platform::Clock& clock, CardOptions options)
    : clock_(clock), options_(options), axisA_(card::kAxisA, options.axisA), axisB_(card::kAxisB, options.axisB) {
    handOn_ = static_cast<std::uint8_t>(options.inputsOn & card::kInputOutputBits);
    io_.inputsOn = handOn_;
    lastTold_.inputsOn = handOn_;
    clock_.waits().setCardForecast(this);
}

SimulatedCard::~SimulatedCard() { clock_.waits().removeCardForecast(*this); }

double SimulatedCard::nextChange() { return forecastChange(true); }

double SimulatedCard::nextStatusChange() { return forecastChange(false); }

double SimulatedCard::forecastChange(bool withInputs) {
    // A change this catching up runs came after the host's last read too
    // (a read runs the card up to its moment): a move that ends between the
    // host's poll and this forecast is due now, not forgotten.
    advanceForWatcher();
    const double next = (withInputs ? upcomingEvent() : upcomingStatusEvent()) + lag();
    if (!changeUnread_) return next;
    // Told once: a wait that never reads the card (a GOTO loop paced on its
    // changes) must not poll again at once for ever.
    changeUnread_ = false;
    return std::min(next, clock_.elapsed());
}

double SimulatedCard::nextEvent() {
    advanceForWatcher();
    return upcomingEvent() + lag();
}

double SimulatedCard::nextStatusEvent() {
    advanceForWatcher();
    return upcomingStatusEvent() + lag();
}

void SimulatedCard::seeFrom(double moment) {
    lag_ = 0.0;
    heldAt_.reset();
    // Never back past what has been seen already.
    const double from = std::max(moment, seenUpTo_);
    if (from < clock_.elapsed()) heldAt_ = from;
}

void SimulatedCard::hostLooks() {
    if (!heldAt_) return;
    lag_ = clock_.elapsed() - *heldAt_;
    heldAt_.reset();
}

double SimulatedCard::lag() const { return heldAt_ ? clock_.elapsed() - *heldAt_ : lag_; }

double SimulatedCard::now() const {
    if (heldAt_) return std::max(*heldAt_, seenUpTo_);
    return std::max(clock_.elapsed() - lag_, seenUpTo_);
}

void SimulatedCard::advanceForWatcher() {
    if (advance()) changeUnread_ = true;
}

double SimulatedCard::upcomingEvent() {
    const double next = upcomingAxisEvent();
    return bench_ != nullptr ? std::min(next, bench_->nextChange(*this)) : next;
}

double SimulatedCard::upcomingStatusEvent() {
    for (const Axis* axis : {&axisA_, &axisB_}) {
        if (axis->running() || axis->homing()) return upcomingEvent();
    }
    return upcomingAxisEvent();
}

double SimulatedCard::upcomingAxisEvent() const {
    double next = platform::kNoDeadline;
    for (const Axis* axis : {&axisA_, &axisB_}) {
        if (const auto at = axis->nextEventTime()) next = std::min(next, *at);
    }
    return next;
}

const Axis& SimulatedCard::axisInSight(int axisNumber) const {
    return axisNumber == card::kAxisB ? axisB_ : axisA_;
}

void SimulatedCard::setBench(Bench* bench) {
    bench_ = bench;
    forced_ = 0;
    forcedOn_ = 0;
    for (int number : {card::kAxisA, card::kAxisB}) {
        axisAt(number).homeAgainst(bench != nullptr ? bench->homeSwitch(number) : std::nullopt);
    }
    changedFromOutside();
    const double now = this->now();
    if (bench_ != nullptr) {
        bench_->outputsChanged(now, io_.outputs);
        bench_->runTo(now, *this);
    }
    composeInputs(now);
    tellIo(now);
}

Axis& SimulatedCard::axisAt(int axisNumber) {
    if (axisNumber == card::kAxisA) return axisA_;
    if (axisNumber == card::kAxisB) return axisB_;
    throw std::out_of_range("the card has axes 1 and 2 only");
}

void SimulatedCard::changedFromOutside() {
    advancedTo_.reset();
    ++changeCount_;
}

bool SimulatedCard::runUpTo(double now) {
    bool changed = false;
    for (;;) {
        const double a = axisA_.nextEventTime().value_or(platform::kNoDeadline);
        const double b = axisB_.nextEventTime().value_or(platform::kNoDeadline);
        const double m = bench_ != nullptr ? bench_->nextChange(*this) : platform::kNoDeadline;
        const double next = std::min({a, b, m});
        if (next > now) break;
        ++changeCount_;
        // The machine first: at one moment the world changes, then the card looks.
        if (m == next) {
            bench_->runTo(m, *this);
            if (composeInputs(m)) changed = true;
        } else {
            runAxisEvent(a == next ? axisA_ : axisB_, next);
            changed = true;
        }
    }
    axisA_.settle(now);
    axisB_.settle(now);
    advancedTo_ = now;
    return changed;
}

void SimulatedCard::runAxisEvent(Axis& axis, double t) {
    lastChange_ = t;
    const std::uint8_t outputs = io_.outputs;
    axis.runEvent(io_);
    tellIo(t);
    if (bench_ == nullptr) return;
    if (io_.outputs != outputs) bench_->outputsChanged(t, io_.outputs);
    // A HOME record may have started a seek while its switch is held active.
    axis.lookForHomeSwitch(t, io_.inputsOn);
}

bool SimulatedCard::composeInputs(double t) {
    const std::uint8_t wired = wiredInputs();
    const std::uint8_t machine = bench_ != nullptr ? bench_->levels() : 0;
    const auto inputs = static_cast<std::uint8_t>((handOn_ & ~wired) | (machine & wired & ~forced_) |
                                                  (forcedOn_ & forced_));
    if (inputs == io_.inputsOn) return false;
    io_.inputsOn = inputs;
    lastChange_ = t;
    tellIo(t);
    for (Axis* axis : {&axisA_, &axisB_}) {
        axis->inputsChanged(t);
        axis->lookForHomeSwitch(t, inputs);
    }
    return true;
}

std::uint8_t SimulatedCard::statusRegister() const {
    std::uint8_t bits = 0;
    if (axisA_.readyBit()) bits |= status::ReadyA;
    if (axisA_.secondBit()) bits |= status::SecondA;
    if (axisB_.readyBit()) bits |= status::ReadyB;
    if (axisB_.secondBit()) bits |= status::SecondB;
    return bits;
}

std::uint8_t SimulatedCard::in8(std::uint16_t address) {
    const auto offset = static_cast<std::uint16_t>(address - options_.base);
    if (offset >= port::Count) return kEmptyBus;
    hostLooks();
    advance();
    changeUnread_ = false;
    switch (offset) {
        case port::Status: return statusRegister();
        case port::ReplyA: return options_.axisA ? axisA_.replyLatch() : kEmptyBus;
        case port::ReplyB: return options_.axisB ? axisB_.replyLatch() : kEmptyBus;
        case port::Input: return static_cast<std::uint8_t>(~io_.inputsOn & card::kInputOutputBits);
        default: return kEmptyBus;  // write-only ports
    }
}

void SimulatedCard::out8(std::uint16_t address, std::uint8_t value) {
    const auto offset = static_cast<std::uint16_t>(address - options_.base);
    if (offset >= port::Count) return;
    hostLooks();
    advance();
    bool processed = false;
    switch (offset) {
        case port::Control: processed = writeControl(value, now()); break;
        case port::CommandA: commandLatchA_ = value; break;
        case port::CommandB: commandLatchB_ = value; break;
        case port::Output:
            if (bench_ != nullptr && value != io_.outputs) bench_->outputsChanged(now(), value);
            io_.outputs = value;
            lastChange_ = now();
            tellIo(lastChange_);
            processed = true;
            break;
        default: break;  // read-only ports
    }
    if (!processed) return;  // a latch or the handshake: nothing to run
    // A byte just processed may start something that happens at once
    // (a zero-length move, the first record of a program).
    changedFromOutside();
    advance();
}

bool SimulatedCard::writeControl(std::uint8_t value, double now) {
    // A strobe or a request only works the handshake latches; the idle
    // control processes a byte taken.
    switch (value) {
        case control::StrobeA: axisA_.strobe(commandLatchA_, now); return false;
        case control::StrobeB: axisB_.strobe(commandLatchB_, now); return false;
        case control::RequestA: axisA_.requestReply(); return false;
        case control::RequestB: axisB_.requestReply(); return false;
        case control::Idle:
            for (Axis* axis : {&axisA_, &axisB_}) {
                axis->idle(now);
                // A HOME just taken seeks a switch its input may show already.
                axis->lookForHomeSwitch(now, io_.inputsOn);
            }
            lastChange_ = now;
            return true;
        default: return false;  // data set-up and unused values change nothing
    }
}

const Axis& SimulatedCard::axisNow(int axisNumber) {
    Axis& chosen = axisAt(axisNumber);
    advanceForWatcher();
    return chosen;
}

void SimulatedCard::setInput(int inputNumber, bool on) {
    if (inputNumber < 1 || inputNumber > 6) return;
    advanceForWatcher();
    const auto bit = static_cast<std::uint8_t>(1u << (inputNumber - 1));
    std::uint8_t& held = (wiredInputs() & bit) != 0 ? forcedOn_ : handOn_;
    if ((wiredInputs() & bit) != 0) forced_ = static_cast<std::uint8_t>(forced_ | bit);
    held = static_cast<std::uint8_t>(on ? held | bit : held & ~bit);
    // Set from outside the card's own course of time: a wait that read the
    // inputs before looks again (the machine's own changes are forecast).
    if (composeInputs(now())) changeUnread_ = true;
    changedFromOutside();
    noteForced();
    advanceForWatcher();
}

void SimulatedCard::releaseInput(int inputNumber) {
    if (inputNumber < 1 || inputNumber > 6) return;
    advanceForWatcher();
    const auto bit = static_cast<std::uint8_t>(1u << (inputNumber - 1));
    forced_ = static_cast<std::uint8_t>(forced_ & ~bit);
    if (composeInputs(now())) changeUnread_ = true;
    changedFromOutside();
    noteForced();
    advanceForWatcher();
}

// A force or a release that left the inputs as they were still changed
// what the card shows (which inputs are held).
void SimulatedCard::noteForced() {
    if (forced_ == lastTold_.forced) return;
    lastChange_ = now();
    tellIo(lastChange_);
}

namespace {

// The position counter of `axis` at `t`: while it moves, the counter keeps
// its distance to the true position.
std::int64_t counterAt(const Axis& axis, double t) {
    if (!axis.moving()) return axis.positionCounter();
    return axis.truePositionAt(t) + (axis.positionCounter() - axis.truePosition());
}

}  // namespace

void SimulatedCard::tellIo(double t) {
    if (io_.inputsOn == lastTold_.inputsOn && io_.outputs == lastTold_.outputs &&
        forced_ == lastTold_.forced) {
        return;
    }
    lastTold_ = {t, io_.inputsOn, io_.outputs, forced_, {}};
    if (ioWatcher_ == nullptr) return;  // unwatched (as `simulate` runs): no positions worked out
    lastTold_.positions = {counterAt(axisA_, t), counterAt(axisB_, t)};
    ioWatcher_->ioChanged(lastTold_);
}

void SimulatedCard::setListener(CardListener* listener) {
    axisA_.setListener(listener);
    axisB_.setListener(listener);
}

SimulatedCard::Snapshot SimulatedCard::snapshot() {
    advanceForWatcher();
    return Snapshot{io_.inputsOn, io_.outputs, {&axisA_, &axisB_}};
}

std::uint8_t SimulatedCard::inputsOn() {
    advanceForWatcher();
    return io_.inputsOn;
}

std::uint8_t SimulatedCard::outputRegister() {
    advanceForWatcher();
    return io_.outputs;
}

void SimulatedCard::setAnswering(int axisNumber, bool answering) {
    Axis& chosen = axisAt(axisNumber);
    advanceForWatcher();
    chosen.setAnswering(answering);
    changedFromOutside();
}

void SimulatedCard::holdBusy(int axisNumber, bool hold) {
    Axis& chosen = axisAt(axisNumber);
    advanceForWatcher();
    chosen.holdBusy(hold);
    changedFromOutside();
}

}  // namespace cardsim
