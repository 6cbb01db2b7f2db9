/*
 * Gives access to program lines and axis records, and reads numbers out of text fields. Reading
 * outside the store yields an empty line, while a write needs a valid number and raises the
 * revision. LineCount may be out of date after an edit until countLines runs. Both number
 * functions use numberSpan, so they agree on where a number ends.
 */
#include "console/state.h"

#include <algorithm>
#include <string_view>

#include "card/card_link.h"
#include "console/number_text.h"

namespace console {

std::string& ProgramLine::field(int number) {
    switch (number) {
        case 1: return command;
        case 2: return param1;
        case 3: return param2;
        case 4: return comment;
        default: return cardAddress;
    }
}

const std::string& ProgramLine::field(int number) const {
    return const_cast<ProgramLine*>(this)->field(number);
}

const ProgramLine& ProgramStore::at(int k) const {
    // Static, so the reference handed out outlives the call.
    static const ProgramLine kEmpty{};
    return holds(k) ? lines[static_cast<std::size_t>(k)] : kEmpty;
}

ProgramLine& ProgramStore::edit(int k) {
    ProgramLine& line = lines.at(static_cast<std::size_t>(k));
    // Counted when the reference is handed out, so a later write through a kept reference would
    // not show in revision().
    ++revision_;
    return line;
}

AxisState& ConsoleState::axis(int axisNumber) {
    // Axis 0 becomes -1 and, as an unsigned index, a huge value that at() rejects.
    return Axes.at(static_cast<std::size_t>(axisNumber - 1));
}

const AxisState& ConsoleState::axis(int axisNumber) const {
    return const_cast<ConsoleState*>(this)->axis(axisNumber);
}

void setStartupAxisStates(ConsoleState& state) {
    state.axis(card::kAxisA) = AxisState{};
    state.axis(card::kAxisA).active = 1;
    state.axis(card::kAxisB) = AxisState{};
    state.axis(card::kAxisB).active = 0;
}

void countLines(ConsoleState& state) {
    int k = 0;
    while (k < kLastLine && !state.Store.at(k + 1).command.empty()) ++k;
    state.LineCount = k;
}

void advanceListingRow(ConsoleState& state) {
    if (state.ListingRow < 10) ++state.ListingRow;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Where the number at the start of `text` lies, after leading blanks; empty
// (begin == end) when the text does not begin with one.
struct NumberSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

NumberSpan numberSpan(const std::string& text) {
    std::size_t begin = 0;
    while (begin < text.size() && isBlank(text[begin])) ++begin;
    // Both offsets count from the start of the whole text: two blanks and then 12AB give 2 and 4.
    return {begin, begin + numberLength(std::string_view(text).substr(begin))};
}

}  // namespace

float numericValue(const std::string& text) {
    const NumberSpan span = numberSpan(text);
    if (span.begin == span.end) return 0.0f;
    const double value = numberValue(std::string_view(text).substr(span.begin, span.end - span.begin));
    // Values beyond single precision are held at its largest finite value.
    return static_cast<float>(std::clamp(value, -kLargestNumber, kLargestNumber));
}

// Stricter than numericValue, which reads 12 from "12AB" where this answers false.
bool isNumberText(const std::string& text) {
    const NumberSpan span = numberSpan(text);
    if (span.begin == span.end) return false;
    for (std::size_t i = span.end; i < text.size(); ++i) {
        if (!isBlank(text[i])) return false;
    }
    return true;
}

}  // namespace console
