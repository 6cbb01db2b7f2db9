// The simulated card as the live link shows it, and the link's changes to it.
#pragma once

#include "cardsim/simulated_card.h"
#include "simlink/protocol.h"

namespace simlink {

// What the card is now (brought up to its clock's time first).
CardView viewOf(cardsim::SimulatedCard& card, double now);

// The log's view of a command an axis took.
CommandView viewOf(const cardsim::TakenCommand& command);

// Sets the inputs a client asked for (forcing the wired ones).
void apply(const SetInputs& request, cardsim::SimulatedCard& card);
// Gives forced inputs back to the bench machine.
void apply(const ReleaseInputs& request, cardsim::SimulatedCard& card);

}  // namespace simlink
