/*
 * Runs terminal mode: draws its screen, waits for a key and calls the command that belongs to it.
 * commandFor turns the key into a function pointer, and after the call runTerminalMode draws
 * everything again, so changed records show and the prompt box goes. The status display has to be
 * drawn before the legend and the prompt because it clears the screen. Esc or Enter ends the loop,
 * with the main screen already drawn when the caller gets control back.
 */
#include "terminal/terminal_mode.h"

#include <array>
#include <cctype>

#include "console/colours.h"
#include "console/screens.h"
#include "terminal/axis_commands.h"
#include "terminal/drawing.h"
#include "terminal/io_commands.h"
#include "terminal/status_display.h"

namespace terminal {

namespace {

// Two legend entries side by side. Keys are screen character codes, so a glyph such as the
// plus-minus sign fits as well as a letter.
struct LegendPair {
    std::uint8_t leftKey;
    const char* leftLabel;  // 13 characters
    std::uint8_t rightKey;
    const char* rightLabel;  // 13 characters
};

// The seven rows fill screen rows 3 to 9 exactly, between the borders on rows 2 and 10; another
// row would need the lower border moved. Blank entries keep the right column closed.
constexpr std::array<LegendPair, 7> kLegend{{
    {'A', " ACCELERATION", 'N', " INDEX NUMBER"},
    {'B', " BASE SPEED  ", 'O', " SET OUTPUTS "},
    {'D', " DECELERATION", 'P', " SET POSITION"},
    {'G', " GO (INDEX)  ", 'Z', " ZERO POSITN "},
    {'H', " HOME        ", glyph::PlusMinus, " DIRECTION   "},
    {'I', " GET INPUTS  ", ' ', "             "},
    {'M', " MAX SPEED   ", ' ', "             "},
}};

// Draws the left border but no right one: the next entry or the caller closes it. An entry is 16
// columns wide (border, space, key, 13 for the label), so the second starts at 45 + 16 = 61, under
// the tee.
void legendEntry(platform::Screen& s, std::uint8_t key, const char* label) {
    console::setColours(s, console::colour::Box);
    s.print(glyphText(glyph::Vertical));
    s.print(" ");
    console::setColours(s, console::colour::LegendKey);
    s.putChar(key);
    console::setColours(s, console::colour::LegendLabel);
    s.print(label);
}

using Command = void (*)(console::Console&);

// The command of a key (letters in either case), or nullptr for a key that
// is no command. Axis select ("X") has no legend entry.
Command commandFor(platform::Key key) {
    if (key.kind != platform::Key::Kind::Char) return nullptr;
    // toupper leaves the signs as they are, so they need only one case each.
    switch (std::toupper(key.code)) {
        case '+': return directionPlus;
        case '-': return directionMinus;
        case 'A': return setAcceleration;
        case 'B': return setBaseSpeed;
        case 'D': return setDeceleration;
        case 'G': return go;
        case 'H': return home;
        case 'I': return showInputs;
        case 'M': return setMaxSpeed;
        case 'N': return setIndexNumber;
        case 'O': return enterOutputs;
        case 'P': return moveToPosition;
        case 'X': return selectAxes;
        case 'Z': return zeroPosition;
        default: return nullptr;
    }
}

bool leavesTerminalMode(platform::Key key) {
    return key.isChar(platform::kEsc) || key.isChar(platform::kEnter);
}

}  // namespace

void drawTerminalLegend(console::Console& c) {
    platform::Screen& s = c.screen;
    console::setColours(s, console::colour::Box);
    printAt(s, 2, 45, boxLine(glyph::TopLeft, glyph::Horizontal, 31, glyph::TopRight));
    printAt(s, 2, 61, glyphText(glyph::TeeDown));
    int row = 3;
    for (const LegendPair& pair : kLegend) {
        s.locate(row++, 45);
        legendEntry(s, pair.leftKey, pair.leftLabel);
        legendEntry(s, pair.rightKey, pair.rightLabel);
        // legendEntry leaves the label colours set, so the closing border needs the box colours
        // again.
        console::setColours(s, console::colour::Box);
        s.print(glyphText(glyph::Vertical));
        printShadow(s, 2);
    }
    console::setColours(s, console::colour::Box);
    printAt(s, 10, 45, boxLine(glyph::BottomLeft, glyph::Horizontal, 31, glyph::BottomRight));
    printShadow(s, 2);
    console::setColours(s, console::colour::Box);
    printAt(s, 10, 61, glyphText(glyph::TeeUp));
    // The box covers columns 45 to 77. The lower shadow is shifted right by two, 47 to 79, and so
    // meets the two shadow columns at the side.
    s.locate(11, 47);
    printShadow(s, 33);
}

void drawTerminalPromptBox(console::Console& c) { console::drawBlankBox(c.screen, 17, 35, 37); }

void drawTerminalScreen(console::Console& c) {
    platform::Screen& s = c.screen;
    // Must come before the status display, which clears the screen in the colours current at that
    // moment.
    console::setColours(s, console::colour::TerminalBackground);
    drawStatusDisplay(c);
    drawTerminalLegend(c);
    console::setColours(s, console::colour::Prompt);
    printAt(s, 13, 1, "ENTER COMMAND CHOICE: ");
}

console::Flow runTerminalMode(console::Console& c) {
    for (;;) {
        drawTerminalScreen(c);
        // Only a command redraws the screen; other keys are passed over.
        for (;;) {
            const platform::Key key = c.keyboard.poll();
            if (!key.present()) {
                // poll returns without a key when none is there; idling until one may have come
                // keeps this loop from spinning.
                c.clock.idle(platform::WaitFor::key());
                continue;
            }
            if (leavesTerminalMode(key)) {
                console::drawMainScreen(c);
                return console::Flow::MainMode;
            }
            // The break leaves only the inner loop, so the screen is drawn again even after a
            // cancelled command.
            if (Command command = commandFor(key)) {
                command(c);
                break;
            }
        }
    }
}

}  // namespace terminal
