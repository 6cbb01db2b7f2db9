/*
 * Copies the simulated card's state and taken commands into the live link's plain view structs,
 * and carries clients' input requests back to the card. A view holds values, not references, so it
 * stays as it was read while the card runs on. Requests go the other way bit by bit, each selected
 * input becoming at most one call on the card.
 */
#include "simlink/server/card_view.h"

#include "card/axes.h"
#include "card/card_link.h"
#include "card/command_text.h"
#include "card/port_map.h"
#include "card/speeds.h"

namespace simlink {

namespace {

std::string axisName(int axisNumber) { return std::string(1, card::axisLetter(axisNumber)); }

AxisView viewOf(const cardsim::Axis& axis, int axisNumber) {
    AxisView view;
    view.name = axisName(axisNumber);
    view.fitted = axis.fitted();
    view.position = axis.positionCounter();
    view.moving = axis.moving();
    view.homing = axis.homing();
    view.running = axis.running();
    view.index = axis.indexNumber();
    view.directionPlus = axis.directionPlus();
    view.baseHz = card::StepRate(axis.divider(), axis.baseRate());
    view.maxHz = card::StepRate(axis.divider(), axis.maxRate());
    return view;
}

}  // namespace

CardView viewOf(cardsim::SimulatedCard& card, double now) {
    CardView view;
    // Only stored as the stamp: the card is not told this time, so it must come from the card's
    // own clock.
    view.time = now;
    view.axes[0] = viewOf(card.axisNow(card::kAxisA), card::kAxisA);
    view.axes[1] = viewOf(card.axisNow(card::kAxisB), card::kAxisB);
    view.inputsOn = card.inputsOn();
    view.outputs = card.outputRegister();
    view.wired = card.wiredInputs();
    view.forced = card.forcedInputs();
    return view;
}

CommandView viewOf(const cardsim::TakenCommand& command) {
    return {command.time, axisName(command.axisNumber), command.letter, command.operands,
            card::commandText(command.letter, command.operands)};
}

void apply(const SetInputs& request, cardsim::SimulatedCard& card) {
    for (int input = 1; input <= card::kInputCount; ++input) {
        const auto bit = static_cast<std::uint8_t>(1u << (input - 1));
        if ((request.mask & bit) == 0) continue;
        const bool active = (request.active & bit) != 0;
        // A wired input is forced even to the state it shows.
        const bool wired = (card.wiredInputs() & bit) != 0;
        // An unwired input already in the requested state is left alone: mask 0x3F, active 0x20
        // with only input 6 on and none wired makes no call.
        if (wired || ((card.inputsOn() & bit) != 0) != active) card.setInput(input, active);
    }
}

void apply(const ReleaseInputs& request, cardsim::SimulatedCard& card) {
    for (int input = 1; input <= card::kInputCount; ++input) {
        // Mask 0x04 releases input 3 alone; whether it is forced is not checked here.
        if ((request.mask >> (input - 1)) & 1) card.releaseInput(input);
    }
}

}  // namespace simlink
