// The terminal commands that go to the active axes (axis A first, then axis
// B), and axis select. Each updates the axis records before it calls the
// card, whatever the card answers, and keeps the card's status as the last
// one. With no axis active a command still asks its question but changes
// and sends nothing.
#pragma once

#include <optional>
#include <string_view>

#include "console/console.h"

namespace terminal {

// The acceleration and deceleration ramps, 1 slow .. 127 fast; 0 cancels.
void setAcceleration(console::Console& c);
void setDeceleration(console::Console& c);
// Base speed up to 65535 Hz, maximum speed up to 20000 Hz; 0 cancels. Both
// send the axis's pair of speeds.
void setBaseSpeed(console::Console& c);
void setMaxSpeed(console::Console& c);
// Steps of the next index move, 0..65535; cannot be cancelled.
void setIndexNumber(console::Console& c);
// Homing type 0 or 1; an empty entry cancels. The position is left as it is.
void home(console::Console& c);
// Moves to a position as a relative index move from the console's own
// position count; an empty entry cancels.
void moveToPosition(console::Console& c);

void directionPlus(console::Console& c);
void directionMinus(console::Console& c);
// Starts the index move and counts it in the position.
void go(console::Console& c);
// The console's position count to 0; nothing goes to the card.
void zeroPosition(console::Console& c);
// Asks for the active axes ("AB", "a", ...) until an entry of 1 or 2
// characters is given; cannot be cancelled.
void selectAxes(console::Console& c);

// One question of a setting in the prompt box: the title on row 18 and the
// prompt on row 19. A value of 0 cancels where `zeroCancels`; a value below
// 0 or above `largest` is asked again. nullopt when cancelled.
struct NumberQuestion {
    std::string_view title;
    std::string_view prompt;
    bool zeroCancels;
    float largest;
};
std::optional<float> askNumber(console::Console& c, const NumberQuestion& question);

}  // namespace terminal
