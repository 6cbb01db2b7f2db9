#include "console/state.h"

#include <cctype>
#include <cstdlib>

#include "card/card_link.h"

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
    static const ProgramLine kEmpty{};
    return holds(k) ? lines[static_cast<std::size_t>(k)] : kEmpty;
}

ProgramLine& ProgramStore::edit(int k) {
    ProgramLine& line = lines.at(static_cast<std::size_t>(k));
    ++revision_;
    return line;
}

AxisState& ConsoleState::axis(int axisNumber) {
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
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Where the number at the start of `text` lies, after leading blanks: the
// longest prefix of the form [+-]digits[.digits][E|D[+-]digits]; empty
// (begin == end) when the text does not begin with one.
struct NumberSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

NumberSpan numberSpan(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t begin = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return {begin, begin};
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        std::size_t expDigits = 0;
        while (j < text.size() && isDigit(text[j])) ++j, ++expDigits;
        if (expDigits > 0) end = j;
    }
    return {begin, end};
}

}  // namespace

float numericValue(const std::string& text) {
    const NumberSpan span = numberSpan(text);
    if (span.begin == span.end) return 0.0f;
    std::string number = text.substr(span.begin, span.end - span.begin);
    for (char& c : number) {
        if (c == 'D' || c == 'd') c = 'E';
    }
    double value = std::strtod(number.c_str(), nullptr);
    // Values beyond single precision are held at its largest finite value.
    constexpr double kMaxFloat = 3.4028234663852886e38;
    if (value > kMaxFloat) value = kMaxFloat;
    if (value < -kMaxFloat) value = -kMaxFloat;
    return static_cast<float>(value);
}

bool isNumberText(const std::string& text) {
    const NumberSpan span = numberSpan(text);
    if (span.begin == span.end) return false;
    for (std::size_t i = span.end; i < text.size(); ++i) {
        if (!isBlank(text[i])) return false;
    }
    return true;
}

}  // namespace console
