#include "cardsim/simulated_card.h"

#include <algorithm>
#include <stdexcept>

namespace cardsim {

namespace {

// Offsets from the base port, and the control values the card reacts to.
constexpr std::uint16_t kStatus = 0, kControl = 1, kReplyA = 2, kCommandA = 3, kReplyB = 4,
                        kCommandB = 5, kInputs = 6, kOutputs = 7, kPortCount = 8;
constexpr std::uint8_t kIdle = 7, kStrobeA = 4, kStrobeB = 2, kRequestA = 5, kRequestB = 3;
constexpr std::uint8_t kEmptyBus = 0xFF;

}  // namespace

SimulatedCard::SimulatedCard(platform::Clock& clock, CardOptions options)
    : clock_(clock), options_(options), axisA_(options.axisA), axisB_(options.axisB) {
    io_.inputsOn = static_cast<std::uint8_t>(options.inputsOn & 0x3F);
    clock_.waits().setCardForecast(this);
}

SimulatedCard::~SimulatedCard() { clock_.waits().removeCardForecast(*this); }

double SimulatedCard::nextChange() {
    advance();
    double next = platform::kNoDeadline;
    for (const Axis* axis : {&axisA_, &axisB_}) {
        if (const auto at = axis->nextEventTime()) next = std::min(next, *at);
    }
    return next;
}

Axis& SimulatedCard::axisAt(int axisNumber) {
    if (axisNumber == 1) return axisA_;
    if (axisNumber == 2) return axisB_;
    throw std::out_of_range("the card has axes 1 and 2 only");
}

void SimulatedCard::advance() {
    const double now = clock_.elapsed();
    for (;;) {
        const auto a = axisA_.nextEventTime();
        const auto b = axisB_.nextEventTime();
        const bool aDue = a && *a <= now;
        const bool bDue = b && *b <= now;
        if (!aDue && !bDue) break;
        if (aDue && (!bDue || *a <= *b)) {
            axisA_.runEvent(io_);
        } else {
            axisB_.runEvent(io_);
        }
    }
    axisA_.settle(now);
    axisB_.settle(now);
}

std::uint8_t SimulatedCard::statusRegister() const {
    return static_cast<std::uint8_t>((axisA_.readyBit() ? 1 : 0) | (axisA_.secondBit() ? 2 : 0) |
                                     (axisB_.readyBit() ? 4 : 0) | (axisB_.secondBit() ? 8 : 0));
}

std::uint8_t SimulatedCard::in8(std::uint16_t port) {
    const auto offset = static_cast<std::uint16_t>(port - options_.base);
    if (offset >= kPortCount) return kEmptyBus;
    advance();
    switch (offset) {
        case kStatus: return statusRegister();
        case kReplyA: return options_.axisA ? axisA_.replyLatch() : kEmptyBus;
        case kReplyB: return options_.axisB ? axisB_.replyLatch() : kEmptyBus;
        case kInputs: return static_cast<std::uint8_t>(~io_.inputsOn & 0x3F);
        default: return kEmptyBus;  // write-only ports
    }
}

void SimulatedCard::out8(std::uint16_t port, std::uint8_t value) {
    const auto offset = static_cast<std::uint16_t>(port - options_.base);
    if (offset >= kPortCount) return;
    advance();
    switch (offset) {
        case kControl: writeControl(value, clock_.elapsed()); break;
        case kCommandA: commandLatchA_ = value; break;
        case kCommandB: commandLatchB_ = value; break;
        case kOutputs: io_.outputs = value; break;
        default: break;  // read-only ports
    }
    // A byte just processed may start something that happens at once
    // (a zero-length move, the first record of a program).
    advance();
}

void SimulatedCard::writeControl(std::uint8_t value, double now) {
    switch (value) {
        case kStrobeA: axisA_.strobe(commandLatchA_); break;
        case kStrobeB: axisB_.strobe(commandLatchB_); break;
        case kRequestA: axisA_.requestReply(); break;
        case kRequestB: axisB_.requestReply(); break;
        case kIdle:
            axisA_.idle(now);
            axisB_.idle(now);
            break;
        default: break;  // data set-up and unused values change nothing
    }
}

const Axis& SimulatedCard::axis(int axisNumber) {
    Axis& chosen = axisAt(axisNumber);
    advance();
    return chosen;
}

void SimulatedCard::setInput(int inputNumber, bool on) {
    if (inputNumber < 1 || inputNumber > 6) return;
    advance();
    const auto bit = static_cast<std::uint8_t>(1 << (inputNumber - 1));
    io_.inputsOn = static_cast<std::uint8_t>(on ? io_.inputsOn | bit : io_.inputsOn & ~bit);
    const double now = clock_.elapsed();
    axisA_.inputsChanged(now);
    axisB_.inputsChanged(now);
    advance();
}

std::uint8_t SimulatedCard::outputRegister() {
    advance();
    return io_.outputs;
}

void SimulatedCard::setAnswering(int axisNumber, bool answering) {
    Axis& chosen = axisAt(axisNumber);
    advance();
    chosen.setAnswering(answering);
}

void SimulatedCard::holdBusy(int axisNumber, bool hold) {
    Axis& chosen = axisAt(axisNumber);
    advance();
    chosen.holdBusy(hold);
}

}  // namespace cardsim
