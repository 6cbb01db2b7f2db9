// The main screen: banner, program listing, function-key menus, prompt box
// and program-command legend; and the listing's scroll keys.
#pragma once

#include "console/console.h"

namespace console {

inline constexpr const char* kBanner = "KORVELL - TRX640 SOFTWARE VERSION 2.0";

// Clears in 0 on 9 and draws banner, listing, main menu and legend.
void drawMainScreen(Console& c);
// The function-key menu box of main mode (rows 19-24); leaves 0 on 0.
void drawMainMenu(Console& c);
// The function-key menu box of the option menu; leaves 0 on 0.
void drawOptionMenu(Console& c);
// The blank prompt box in the menu's place; leaves 1 on 7 for the question.
void drawEditPromptBox(Console& c);
// A blank framed box in 0 on 7 at column 1: rows topRow..topRow+4 with three
// inner rows, two shadow cells right of its lower rows and `bottomShadow`
// shadow cells under it from column 3; leaves 1 on 7 for the question.
void drawBlankBox(platform::Screen& screen, int topRow, int innerWidth, int bottomShadow);
// The program-command legend at columns 55-79; leaves 0 on 0.
void drawCommandLegend(Console& c);
// One legend entry at `row`: key character and its 19-character label.
void legendRow(Console& c, int row, std::uint8_t key, const char* label);

// The ten-line listing window, "LINE: " and the mode title; leaves 15 on 1
// with the cursor at the start of row 18.
void drawListing(Console& c);
// The first line shown in the listing window.
int listingTopLine(const ConsoleState& state);

void scrollUp(Console& c);
void scrollDown(Console& c);
void pageUp(Console& c);
void pageDown(Console& c);

}  // namespace console
