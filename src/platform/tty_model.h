// The tty backend's decisions that need no terminal: how DOS colours
// become terminal colours, which cells changed since the last paint, the
// notice for a terminal that is too small, and the window-title rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace platform {

// The ANSI colour number (0..15) of a DOS colour (0..15): DOS counts
// blue-green-red, ANSI red-green-blue, so 1 (blue) is ANSI 4, 4 (red) ANSI 1.
int dosToAnsi(int dosColour);

// What one DOS colour pair becomes on a terminal with `terminalColours`
// colours (the terminal's COLORS).
struct TerminalColours {
    int fg = 7;           // ANSI colour number
    int bg = 0;           // ANSI colour number
    bool bold = false;    // bright foreground shown by A_BOLD on 8 colours
    bool reverse = false; // a light background on a terminal without colours
    constexpr bool operator==(const TerminalColours&) const = default;
};
// 16 or more colours: exact. 8 colours: bright foregrounds are their dark
// colour in bold, bright backgrounds are folded to their dark colour.
// Fewer: no colours; bright foregrounds bold, non-black backgrounds reversed.
TerminalColours mapColours(int dosFg, int dosBg, int terminalColours);

// Colour pairs allocated on demand, one per ANSI (fg, bg) combination met.
// Pair 0 is the terminal's own default colours, which need not be white on
// black, so it is never used; numbering starts at 1.
class ColourPairs {
public:
    explicit ColourPairs(int pairsAvailable) : pairsAvailable_(pairsAvailable) {}
    struct Lookup {
        int pair = 0;
        bool isNew = false;  // the caller must define it (init_pair) before use
    };
    // The pair for an ANSI combination. When every pair is taken, a new
    // combination shares pair 1 rather than repainting cells already shown.
    Lookup pairFor(int ansiFg, int ansiBg);

private:
    int pairsAvailable_;
    std::array<std::int16_t, 256> pairOf_{};  // by fg * 16 + bg; 0 = none yet
    int allocated_ = 0;
};

// The cells as they stand on the terminal, to send only what changed.
class ShownScreen {
public:
    struct Change {
        int row = 1;  // from 1, as on the Screen
        int col = 1;
        Cell cell;
    };
    // The cells of `screen` that differ from what is shown (every cell when
    // the terminal was cleared, never painted or the screen's size changed),
    // in row order; what is shown becomes the screen.
    std::vector<Change> update(const Screen& screen);
    // The terminal was cleared or written over: the next update repaints all.
    void invalidate() { valid_ = false; }

private:
    std::vector<Cell> cells_;
    int rows_ = 0;
    int cols_ = 0;
    bool valid_ = false;
};

// The notice shown while the terminal is smaller than the 80x25 screen, cut
// into lines that fit `cols`; empty when the terminal is large enough.
// `program` is the name the notice gives the program that needs the room.
std::vector<std::string> tooSmallNotice(int cols, int rows,
                                        std::string_view program = "indexcon");

// Whether a terminal of this TERM takes a window title (OSC 0).
bool takesTitle(std::string_view term);
// The OSC 0 sequence that sets the title: control characters of the text are
// dropped so it cannot end the sequence early, and it is cut to 200 bytes.
std::string titleSequence(std::string_view title);

}  // namespace platform
