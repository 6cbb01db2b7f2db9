// indexcon-panel's model, screen and keys: what the live link last said of
// the simulated card, drawn on a screen of the terminal's size (80x25 at
// the least) as the card's panel or as a scope of its recent past, and the
// keys that end the panel, switch or force an input, or change the view.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "panel/scope.h"
#include "platform/screen.h"
#include "simlink/protocol.h"
#include "simlink/unix_socket.h"

namespace panel {

// Commands kept per axis for the log: more than the tallest terminal shows.
inline constexpr std::size_t kLogLength = 200;

// One line of an axis's command log.
struct LogEntry {
    std::string text;      // "N 100", or "ignored H (72)"
    bool ignored = false;  // a byte the card did not take
    bool operator==(const LogEntry&) const = default;
};

enum class View { Card, Scope };

struct PanelModel {
    std::string socketPath;
    bool connected = false;
    std::optional<simlink::CardView> card;  // the last state; none before the first
    simlink::MachineView machine;            // the bench machine's wired inputs, if any
    std::array<std::deque<LogEntry>, 2> logs;  // per axis, newest last
    long skipped = 0;        // commands the console left out of the log
    long lostChanges = 0;    // input and output changes the console could not send
    std::string lastError;   // the console's last refusal of a request
    // Why the panel refused the console's last message it could not use
    // (a number out of range, a field missing).
    std::string lastRefusal;
    // Why the last try to connect failed, or why the last link ended
    // (shown while the panel waits).
    std::string linkNotice;
    // How the last try to connect failed (the headline while the panel waits).
    simlink::ConnectFailure connectFailure = simlink::ConnectFailure::NotServed;
    View view = View::Card;
    std::size_t span = kDefaultSpan;  // the scope's span, an index of kScopeSpans
    ScopeHistory history;             // the states the scope draws

    // The name the machine gives input `number`; empty for a hand-switched one.
    std::string inputName(int number) const;

    // Takes one message of the link.
    void take(const simlink::ServerMessage& message);
    // Takes one line of the link: its message, or why it is refused.
    void takeLine(std::string_view line);
    // The connection was lost: the card is unknown until the next console,
    // whose logs start empty.
    void disconnected();
};

// What a key asks for.
struct KeyAction {
    enum class Kind { Nothing, Quit, Input, SwitchView, LongerSpan, ShorterSpan } kind =
        Kind::Nothing;
    int input = 0;  // 1..6 for Input
};
// q, Esc and F10 end the panel; 1 to 6 act on I1 to I6; s or Tab switches
// between the card and the scope; + (or =) and - lengthen and shorten the
// scope's span.
KeyAction actionFor(platform::Key key);
// Takes a key's action that changes only the panel (view, span).
void apply(const KeyAction& action, PanelModel& model);

// The request a key of `input` sends, from the card as last seen: a
// hand-switched input is switched; a wired one is forced to the other
// value, or given back to the machine when a client holds it. None while no
// state has come.
std::optional<std::string> inputRequest(const PanelModel& model, int input);

// Where the parts of the panel go on a screen of `rows` x `cols` (at least
// 80x25): the axes share the width, the command log takes the rows below
// the inputs and outputs down to the help line at the bottom.
// With a bench machine the rows below the lamps name the inputs (three rows
// of two) and the log starts below them.
struct Layout {
    int cols = platform::Screen::kCols;
    int axisWidth = platform::Screen::kCols / 2;  // each axis' box and log column
    int boxTop = 2, boxBottom = 9;
    int ioRow = 10;
    int inputsFirstRow = 11, inputsRows = 0;
    int logTitleRow = 11, logFirstRow = 12;
    int helpRow = platform::Screen::kRows;
    int logRows() const { return helpRow - logFirstRow; }
};
Layout layoutFor(int rows, int cols, bool machine = false);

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
