/*
 * Asks the operator for values and carries them to the active axes. A command puts its question
 * first, through askNumber or askText, then gives forEachActiveAxis a lambda that updates the axis
 * record and returns the card's status. The records are the shared state: both speeds are sent
 * from them and moves are reckoned from them, so a value must be stored before the call that sends
 * it. The position is the console's own count, moved on by go and moveToPosition and not read back
 * from the card here.
 */
#include "terminal/axis_commands.h"

#include <cmath>
#include <string>

#include "card/axes.h"
#include "card/commands.h"
#include "card/speeds.h"
#include "console/line_input.h"
#include "terminal/terminal_mode.h"

namespace terminal {

using console::AxisState;
using console::Console;
using console::forEachActiveAxis;

namespace {

// Opens the prompt box with its title and puts the cursor for the prompt.
// The box does not limit the entry: a long one is echoed on past its right
// edge as the line input prints it, and the redraw after the command (or
// the box drawn again for a refused entry) tidies the screen.
void openQuestion(Console& c, std::string_view title) {
    // The box is drawn first because it would wipe the title and the prompt.
    drawTerminalPromptBox(c);
    platform::printAt(c.screen, 18, 3, title);
    c.screen.locate(19, 3);
}

// A text question; an empty entry cancels (nullopt).
std::optional<std::string> askText(Console& c, std::string_view title, std::string_view prompt) {
    openQuestion(c, title);
    std::string entry = console::inputText(c, prompt);
    if (entry.empty()) return std::nullopt;
    return entry;
}

// SetSpeeds takes both speeds, so a change to one sends the other along from the record. The
// caller stores the new speed first, or the old pair would go out again.
card::CardStatus sendSpeeds(Console& c, int axisNumber, const AxisState& axis) {
    return card::SetSpeeds(c.link, c.state.BoardAddress, axisNumber, axis.baseSpeed,
                           axis.maxSpeed);
}

card::CardStatus sendDirection(Console& c, int axisNumber, AxisState& axis, bool plus) {
    // Kept as exactly 1 or 0, since go compares it with 1 to choose the sign of the move.
    axis.direction = plus ? 1.0f : 0.0f;
    return plus ? card::DirectionPlus(c.link, c.state.BoardAddress, axisNumber)
                : card::DirectionMinus(c.link, c.state.BoardAddress, axisNumber);
}

}  // namespace

std::optional<float> askNumber(Console& c, const NumberQuestion& question) {
    for (;;) {
        openQuestion(c, question.title);
        const float value = console::inputNumber(c, question.prompt);
        // Tested before the range, where 0 would pass. With zeroCancels false, 0 is an ordinary
        // answer, as for the index number.
        if (question.zeroCancels && value == 0) return std::nullopt;
        // With a largest of 127, -5 and 128 both go round again with a fresh box. A value that is
        // not a number fails both comparisons and is asked again too.
        if (value >= 0 && value <= question.largest) return value;
    }
}

void setAcceleration(Console& c) {
    const auto value =
        askNumber(c, {"ACCELERATION  1-SLOW  127-FAST", "ENTER A VALUE (1-127): ", true, 127});
    if (!value) return;
    forEachActiveAxis(c, [&](int axisNumber, AxisState& axis) {
        axis.acceleration = *value;
        return card::SetAcceleration(c.link, c.state.BoardAddress, axisNumber, *value);
    });
}

void setDeceleration(Console& c) {
    const auto value =
        askNumber(c, {"DECELERATION  1-SLOW  127-FAST", "ENTER A VALUE (1-127): ", true, 127});
    if (!value) return;
    forEachActiveAxis(c, [&](int axisNumber, AxisState& axis) {
        axis.deceleration = *value;
        return card::SetDeceleration(c.link, c.state.BoardAddress, axisNumber, *value);
    });
}

void setBaseSpeed(Console& c) {
    const auto value = askNumber(c, {"BASE SPEED", "ENTER THE BASE SPEED: ", true, 65535});
    if (!value) return;
    forEachActiveAxis(c, [&](int axisNumber, AxisState& axis) {
        axis.baseSpeed = *value;
        return sendSpeeds(c, axisNumber, axis);
    });
}

void setMaxSpeed(Console& c) {
    const auto value = askNumber(c, {"MAX SPEED", "ENTER THE MAX SPEED: ", true, 20000});
    if (!value) return;
    forEachActiveAxis(c, [&](int axisNumber, AxisState& axis) {
        axis.maxSpeed = *value;
        return sendSpeeds(c, axisNumber, axis);
    });
}

void setIndexNumber(Console& c) {
    const auto value = askNumber(c, {"NUMBER TO INDEX", "ENTER THE INDEX #: ", false, 65535});
    // Never taken as the question stands: with zeroCancels false askNumber returns only with a
    // value.
    if (!value) return;
    forEachActiveAxis(c, [&](int axisNumber, AxisState& axis) {
        axis.indexNumber = *value;
        return card::SetIndexNumber(c.link, c.state.BoardAddress, axisNumber, *value);
    });
}

void home(Console& c) {
    float homingType = 0;
    for (;;) {
        // Asked as text because 0 is a valid homing type, so only an empty entry can mean cancel.
        // A 2 is asked again.
        const auto entry = askText(c, "HOME", "ENTER HOMING TYPE: 0 OR 1");
        if (!entry) return;
        homingType = console::numericValue(*entry);
        if (homingType == 0 || homingType == 1) break;
    }
    forEachActiveAxis(c, [&](int axisNumber, AxisState&) {
        return card::Home(c.link, c.state.BoardAddress, axisNumber, homingType);
    });
}

void moveToPosition(Console& c) {
    const auto entry = askText(c, "POSITION", "ENTER THE POSITION: ");
    if (!entry) return;
    const float target = console::numericValue(*entry);
    forEachActiveAxis(c, [&](int axisNumber, AxisState& axis) {
        // The card is given a distance, not a target. From position 500 to target 200 this stores
        // 300 steps, and the direction below becomes minus.
        axis.indexNumber = std::fabs(target - axis.position);
        // Direction and step count must reach the card before GoIndex starts the move. The
        // statuses are merged with |=, so a later call does not overwrite an earlier one's. A
        // target equal to the position sends minus, 0 steps and still a GoIndex.
        card::CardStatus status = sendDirection(c, axisNumber, axis, target > axis.position);
        status |= card::SetIndexNumber(c.link, c.state.BoardAddress, axisNumber, axis.indexNumber);
        status |= card::GoIndex(c.link, c.state.BoardAddress, axisNumber);
        // Changed last, since the distance and the direction are both worked out from the old
        // position. The record keeps that distance and direction, so a following go repeats the
        // same move.
        axis.position = target;
        return status;
    });
}

void directionPlus(Console& c) {
    forEachActiveAxis(c, [&](int axisNumber, AxisState& axis) {
        return sendDirection(c, axisNumber, axis, true);
    });
}

void directionMinus(Console& c) {
    forEachActiveAxis(c, [&](int axisNumber, AxisState& axis) {
        return sendDirection(c, axisNumber, axis, false);
    });
}

void go(Console& c) {
    forEachActiveAxis(c, [&](int axisNumber, AxisState& axis) {
        // Counted when the move is started, without waiting for it to finish. At position 1000
        // with 250 steps and direction 0 the count becomes 750.
        axis.position += axis.direction == 1 ? axis.indexNumber : -axis.indexNumber;
        return card::GoIndex(c.link, c.state.BoardAddress, axisNumber);
    });
}

void zeroPosition(Console& c) {
    // The card's own position counter is left alone; only the console's
    // count starts again from 0.
    for (AxisState& axis : c.state.Axes) {
        if (axis.active == 1) axis.position = 0;
    }
}

void selectAxes(Console& c) {
    std::string entry;
    do {
        openQuestion(c, "AXIS SELECT");
        c.screen.print("ENTER THE ACTIVE AXES (i.e. AB)");
        c.screen.locate(20, 3);
        // The prompt is already on the row above, so the line input gets an empty one.
        entry = console::inputText(c, "");
    } while (entry.empty() || entry.size() > 2);

    // The entry replaces the old selection instead of adding to it: "B" switches axis A off.
    for (AxisState& axis : c.state.Axes) axis.active = 0;
    for (char letter : entry) {
        // A letter for which axisOfLetter gives 0 is passed over, so an entry of such letters
        // alone leaves no axis active. A repeated letter changes nothing more.
        if (const int axisNumber = card::axisOfLetter(letter)) c.state.axis(axisNumber).active = 1;
    }
}

}  // namespace terminal
