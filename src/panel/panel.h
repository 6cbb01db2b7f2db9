// indexcon-panel's model, screen and keys: what the live link last said of
// the simulated card, drawn on a screen of the terminal's size (80x25 at
// the least), and the keys that end the panel or switch an input.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "simlink/protocol.h"

namespace panel {

// Commands kept per axis for the log: more than the tallest terminal shows.
inline constexpr std::size_t kLogLength = 200;

struct PanelModel {
    std::string socketPath;
    bool connected = false;
    std::optional<simlink::CardView> card;  // the last state; none before the first
    std::array<std::deque<std::string>, 2> logs;  // per axis, newest last
    long skipped = 0;        // commands the console left out of the log
    std::string lastError;   // the console's last refusal of a request
    // Why the last try to connect failed, or why the last link ended
    // (shown while the panel waits).
    std::string linkNotice;

    // Takes one message of the link.
    void take(const simlink::ServerMessage& message);
    // The connection was lost: the card is unknown until the next console,
    // whose logs start empty.
    void disconnected();
};

// What a key asks for.
struct KeyAction {
    enum class Kind { Nothing, Quit, ToggleInput } kind = Kind::Nothing;
    int input = 0;  // 1..6 for ToggleInput
};
// q, Esc and F10 end the panel; 1 to 6 switch I1 to I6.
KeyAction actionFor(platform::Key key);

// The request that switches `input` of the card as last seen; none while
// no state has come.
std::optional<std::string> toggleRequest(const PanelModel& model, int input);

// Where the parts of the panel go on a screen of `rows` x `cols` (at least
// 80x25): the axes share the width, the command log takes the rows below
// the inputs and outputs down to the help line at the bottom.
struct Layout {
    int cols = platform::Screen::kCols;
    int axisWidth = platform::Screen::kCols / 2;  // each axis' box and log column
    int boxTop = 2, boxBottom = 9;
    int ioRow = 10;
    int logTitleRow = 11, logFirstRow = 12;
    int helpRow = platform::Screen::kRows;
    int logRows() const { return helpRow - logFirstRow; }
};
Layout layoutFor(int rows, int cols);

// The size of the panel's screen on a terminal of `rows` x `cols`: the
// terminal's own, but never below 80x25.
struct ScreenSize {
    int rows;
    int cols;
};
ScreenSize screenSizeFor(int terminalRows, int terminalCols);

// Draws the whole panel on the screen, laid out for its size.
void draw(const PanelModel& model, platform::Screen& screen);

}  // namespace panel
