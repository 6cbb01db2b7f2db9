// What the panel's two views draw with: the 16 text-mode colours it uses,
// block characters and text put at a place in a colour.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace panel::cells {

inline constexpr int kBlack = 0, kBlue = 1, kCyan = 3, kRed = 4, kMagenta = 5, kGrey = 7,
                     kDarkGrey = 8, kLightGreen = 10, kLightCyan = 11, kLightRed = 12,
                     kYellow = 14, kWhite = 15;
inline constexpr std::uint8_t kFullBlock = 219, kUpperHalf = 223, kLowerHalf = 220;

inline void put(platform::Screen& screen, int row, int col, std::string_view text, int fg,
                int bg = kBlack) {
    screen.setColours(fg, bg);
    screen.locate(row, col);
    screen.print(text);
}

inline std::string format(const char* pattern, double value) {
    char text[32];
    std::snprintf(text, sizeof(text), pattern, value);
    return text;
}

}  // namespace panel::cells
