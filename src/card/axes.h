// The card's two axes: their numbers, as every card operation takes them,
// and their letters, as the operator, the programs and the tools name them.
#pragma once

#include <string_view>

namespace card {

inline constexpr int kAxisA = 1;
inline constexpr int kAxisB = 2;

// The axis's letter: 'A' for axis A, 'B' for axis B.
constexpr char axisLetter(int axisNumber) { return axisNumber == kAxisA ? 'A' : 'B'; }

// The axis a letter names, in either case ('A', 'a', 'B', 'b'); 0 for any
// other character.
constexpr int axisOfLetter(char letter) {
    for (int axisNumber : {kAxisA, kAxisB}) {
        const char upper = axisLetter(axisNumber);
        if (letter == upper || letter == upper - 'A' + 'a') return axisNumber;
    }
    return 0;
}

// The axis a name spells exactly, as files, options and messages write it
// ("A" or "B"); 0 for anything else.
constexpr int axisOfName(std::string_view name) {
    if (name.size() != 1) return 0;
    const int axisNumber = axisOfLetter(name[0]);
    return axisNumber != 0 && name[0] == axisLetter(axisNumber) ? axisNumber : 0;
}

// Whether a set of letters as options write it ("AB", "B", "none") names
// the axis (by its upper-case letter).
constexpr bool namesAxis(std::string_view letters, int axisNumber) {
    return letters.find(axisLetter(axisNumber)) != std::string_view::npos;
}

}  // namespace card
