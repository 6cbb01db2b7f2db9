// The terminal commands for the card's six general-purpose inputs and
// outputs. They belong to the card as a whole, so the axis selection plays
// no part.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "console/console.h"

namespace terminal {

// GET INPUTS: reads inputs 6 down to 1 once, shows them as "I6:0 I5:1 ..."
// in the prompt box and waits for any key.
void showInputs(console::Console& c);
// SET OUTPUTS: asks for a six-character pattern of "0", "1" and "X" (no
// change) until one is given or the entry is empty (cancel), then writes
// all six output states to the card once.
void enterOutputs(console::Console& c);

// The output states after applying a pattern, or nullopt when the pattern
// is not exactly six characters of "0", "1" and upper-case "X".
std::optional<std::array<float, 6>> applyOutputPattern(const std::array<float, 6>& states,
                                                        std::string_view pattern);

}  // namespace terminal
