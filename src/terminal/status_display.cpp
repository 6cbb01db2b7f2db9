#include "terminal/status_display.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "card/card_link.h"
#include "console/colours.h"
#include "terminal/drawing.h"

namespace terminal {

namespace {

// Whole numbers up to this size are printed digit for digit; larger ones
// (and the values that are no number at all) in the console's short number
// form, so that even an absurd position keeps the row on the screen.
constexpr double kLargestFullValue = 1e16;

// Halves go to the even neighbour, as numbers sent to the card do, so that
// a value shows as the whole number the card was given (0.5 shows 0, 1.5
// and 2.5 show 2).
double wholeNumber(double value) {
    const double nearest = std::nearbyint(value);  // the default rounding: halves to even
    return nearest == 0.0 ? 0.0 : nearest;        // no "-0"
}

std::string wholeNumberText(float value) {
    const double v = value;
    if (!std::isfinite(v) || std::fabs(v) >= kLargestFullValue) {
        std::string text = platform::formatNumber(v);
        if (!text.empty() && text.front() == ' ') text.erase(0, 1);
        if (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.0f", wholeNumber(v));
    return digits;
}

std::string rightAligned(const std::string& text, std::size_t width) {
    if (text.size() > width) return "%" + text;
    return std::string(width - text.size(), ' ') + text;
}


struct ValueRow {
    const char* label;  // 9 characters
    std::string (*field)(const console::AxisState&);
};

constexpr std::array<ValueRow, 6> kValueRows{{
    {" BASE:   ", [](const console::AxisState& a) { return wholeField(a.baseSpeed); }},
    {" MAX:    ", [](const console::AxisState& a) { return wholeField(a.maxSpeed); }},
    {" ACCL:   ", [](const console::AxisState& a) { return wholeField(a.acceleration); }},
    {" DECEL:  ", [](const console::AxisState& a) { return wholeField(a.deceleration); }},
    {" NUMBER: ",
     [](const console::AxisState& a) { return signedField(a.direction, a.indexNumber); }},
    {" POS:    ", [](const console::AxisState& a) { return wholeField(a.position); }},
}};

void drawHeadings(console::Console& c) {
    platform::Screen& s = c.screen;
    const auto heading = [&](const console::AxisState& axis, const char* text) {
        console::setColours(s, axis.active == 1 ? console::colour::ActiveAxisHeading : console::colour::Box);
        s.print(text);
        console::setColours(s, console::colour::Box);
    };
    console::setColours(s, console::colour::Box);
    printAt(s, 3, 1, glyphText(glyph::Vertical));
    heading(c.state.axis(card::kAxisA), " AXIS A           ");
    s.print(glyphText(glyph::Vertical));
    heading(c.state.axis(card::kAxisB), " AXIS B           ");
    s.print(glyphText(glyph::Vertical));
    printShadow(s, 2);
}

// One row of values; a value too wide for its template pushes the rest of
// the row to the right.
void drawValueRow(console::Console& c, int row, const ValueRow& values) {
    platform::Screen& s = c.screen;
    console::setColours(s, console::colour::Box);
    printAt(s, row, 1, glyphText(glyph::Vertical));
    s.print(values.label);
    s.print(values.field(c.state.axis(card::kAxisA)));
    s.print(" ");
    s.print(glyphText(glyph::Vertical));
    s.print(values.label);
    s.print(values.field(c.state.axis(card::kAxisB)));
    s.print(" ");
    s.print(glyphText(glyph::Vertical));
    printShadow(s, 2);
}

}  // namespace

std::string wholeField(float value) { return rightAligned(wholeNumberText(value), 8); }

std::string signedField(float direction, float value) {
    return std::string(direction == 1 ? "+ " : "- ") + rightAligned(wholeNumberText(value), 6);
}

void drawStatusDisplay(console::Console& c) {
    platform::Screen& s = c.screen;
    s.clear();
    // Background 9 is handed to the screen as it is; the renderer decides
    // how it looks.
    console::setColours(s, console::colour::Banner);
    printAt(s, 1, 30, "TERMINAL MODE");

    console::setColours(s, console::colour::Box);
    printAt(s, 2, 1, boxLine(glyph::TopLeft, glyph::Horizontal, 37, glyph::TopRight));
    printAt(s, 2, 20, glyphText(glyph::TeeDown));
    drawHeadings(c);

    int row = 4;
    for (const ValueRow& values : kValueRows) drawValueRow(c, row++, values);

    console::setColours(s, console::colour::Box);
    printAt(s, 10, 1, boxLine(glyph::BottomLeft, glyph::Horizontal, 37, glyph::BottomRight));
    printShadow(s, 2);
    console::setColours(s, console::colour::Box);
    printAt(s, 10, 20, glyphText(glyph::TeeUp));

    s.locate(11, 2);
    for (int i = 0; i < 40; ++i) printShadow(s, 1);
}

}  // namespace terminal
