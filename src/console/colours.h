// The console's colours, named by what each is drawn for. A pair is the
// text-mode colour numbers, foreground on background: 0 black, 1 blue,
// 2 green, 4 red, 7 white (light grey), 9 light blue, 11 light cyan,
// 15 bright white. Drop shadows (0 on 0) are the screen's own.
#pragma once

#include "platform/screen.h"

namespace console {

struct ColourPair {
    int fg;
    int bg;
};

namespace colour {

// The DOS console's own colours: the board detection notice, and the screen
// the console starts on and leaves behind.
inline constexpr ColourPair Plain{7, 0};

// Every box (menus, prompt boxes, listing, legends, the axis status box):
// frame, blanks and plain text.
inline constexpr ColourPair Box{0, 7};
// What is written inside a prompt box: questions, echoed answers, notices
// and the terminal's "ENTER COMMAND CHOICE: ".
inline constexpr ColourPair Prompt{1, 7};

// The main screen's clear, which leaves its background light blue.
inline constexpr ColourPair MainBackground{0, 9};
// The title on row 1 of the main screen and of the terminal screen.
inline constexpr ColourPair Banner{15, 9};

// Row 17's mode title (main mode, option menu, insert mode).
inline constexpr ColourPair ModeTitle{15, 1};
// Add mode's title on row 17.
inline constexpr ColourPair AddModeTitle{11, 1};
// "LINE: " and the current line's number under the listing.
inline constexpr ColourPair LineIndicator{4, 1};

// The listing's number of a line other than the current one.
inline constexpr ColourPair ListingNumber{15, 7};
// The current line of the listing: its number and its fields.
inline constexpr ColourPair CurrentLine{4, 7};

// A legend entry's key character, and its label.
inline constexpr ColourPair LegendKey{15, 7};
inline constexpr ColourPair LegendLabel{4, 7};

// The board detection notice: the address tried, and the new address asked
// for and typed.
inline constexpr ColourPair DetectionAddress{2, 0};
inline constexpr ColourPair AddressEntry{15, 0};

// The load, save and printout screens: cleared in it (they turn blue), and
// the save screen's question and notices.
inline constexpr ColourPair FileScreen{15, 1};
// The heading over the program files' list, and the list.
inline constexpr ColourPair FileListHeading{4, 0};
inline constexpr ColourPair FileList{2, 0};
// Load's question for the program's name, on row 24.
inline constexpr ColourPair LoadQuestion{7, 0};

// Terminal mode's clear, which leaves its background blue.
inline constexpr ColourPair TerminalBackground{7, 1};
// The heading of an active axis in the axis status box (an inactive one is
// drawn in Box).
inline constexpr ColourPair ActiveAxisHeading{4, 7};

}  // namespace colour

// Makes `pair` the screen's current colours.
inline void setColours(platform::Screen& screen, ColourPair pair) { screen.setColours(pair.fg, pair.bg); }

}  // namespace console
