/*
 * Keeps what the panel knows of the simulated card in a PanelModel and paints it on a text-mode
 * screen. Lines from the console pass through takeLine and take, which change the model. Keys
 * become a KeyAction in actionFor; apply carries out those that change the view, and inputRequest
 * words the request for an input key. draw only reads the model and repaints the whole screen from
 * it, with the layout worked out anew. The helpers that draw the card need model.card to be set,
 * which draw checks before it calls them.
 */
#include "panel/panel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "panel/cells.h"

namespace panel {

namespace {

using namespace cells;
using platform::Screen;
namespace cp437 = platform::cp437;

constexpr std::uint8_t kLampOn = 4;    // ♦
constexpr std::uint8_t kLampOff = 250;  // ·

constexpr int kIoCount = 6;
// Counts of what the console left out stop here rather than overflow.
constexpr long kMostCounted = 1'000'000'000'000'000L;

// Big digits, three rows of three cells: ' ' blank, '#' full, '^' upper
// half, '_' lower half.
struct Glyph {
    char ch;
    const char* rows[3];
};
constexpr Glyph kGlyphs[] = {
    {'0', {"#^#", "# #", "#_#"}}, {'1', {" # ", " # ", " # "}}, {'2', {"^^#", "#^^", "#__"}},
    {'3', {"^^#", " ^#", "__#"}}, {'4', {"# #", "^^#", "  #"}}, {'5', {"#^^", "^^#", "__#"}},
    {'6', {"#^^", "#^#", "#_#"}}, {'7', {"^^#", "  #", "  #"}}, {'8', {"#^#", "#^#", "#_#"}},
    {'9', {"#^#", "^^#", "__#"}}, {'-', {"   ", "^^^", "   "}}, {'+', {"   ", "_#_", " ^ "}},
};

// Null for a character that has no big form.
const Glyph* glyphOf(char ch) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.ch == ch) return &glyph;
    }
    return nullptr;
}

// A blank is a cell to be written as well, so a glyph covers whatever stood beneath it.
std::uint8_t cellOf(char shape) {
    switch (shape) {
        case '#': return kFullBlock;
        case '^': return kUpperHalf;
        case '_': return kLowerHalf;
        default: return ' ';
    }
}

// `text` in lines of at most `width` characters, broken at blanks where
// there are any.
std::vector<std::string> wrapped(std::string_view text, int width) {
    // `width` must be above 0: a cut of 0 would take nothing off the text, and the loop would not
    // end. An empty text gives no lines.
    std::vector<std::string> lines;
    const auto most = static_cast<std::size_t>(width);
    while (!text.empty()) {
        // The search starts at index `most`, one past the last character that fits, so a word that
        // just fills the line stays whole: at width 5, "hello world" has its blank at index 5 and
        // is cut to "hello".
        std::size_t cut = text.size() <= most ? text.size() : text.rfind(' ', most);
        // With no blank, or only one at the very front, the text is cut hard at the width so that
        // each round takes something off.
        if (cut == std::string_view::npos || cut == 0) cut = std::min(most, text.size());
        lines.emplace_back(text.substr(0, cut));
        text.remove_prefix(cut);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return lines;
}

// A number in big digits, right-aligned to end at column `right`; a number
// too wide for `width` columns is printed in ordinary digits instead.
void drawBigNumber(Screen& screen, int row, int right, int width, long long value, int fg) {
    const std::string digits = std::to_string(value);
    // Each character takes three cells and a blank, but for the last one's blank: "-1234" needs 5
    // * 4 - 1 = 19 columns.
    const int wide = static_cast<int>(digits.size()) * 4 - 1;
    if (wide > width) {
        // On the middle one of the three rows, its last digit still at `right`.
        put(screen, row + 1, right - static_cast<int>(digits.size()) + 1, digits, fg);
        return;
    }
    // For 12 the width is 7; with `right` at 38 the digits take columns 32 to 34 and 36 to 38.
    int col = right - wide + 1;
    screen.setColours(fg, kBlack);
    for (char ch : digits) {
        const Glyph* glyph = glyphOf(ch);
        // A character without a glyph is skipped but keeps its four columns, so the others stay in
        // place.
        for (int r = 0; r < 3 && glyph != nullptr; ++r) {
            for (int c = 0; c < 3; ++c) {
                screen.locate(row + r, col + c);
                screen.putChar(cellOf(glyph->rows[r][c]));
            }
        }
        col += 4;
    }
}

void drawBox(Screen& screen, const Layout& layout, int left, const std::string& title, int fg) {
    const int right = left + layout.axisWidth - 1;
    screen.setColours(fg, kBlack);
    // Every cell is written, the inside as blanks, so the box has to be drawn before what goes in
    // it. The title goes on last, over the top border.
    for (int row = layout.boxTop; row <= layout.boxBottom; ++row) {
        for (int col = left; col <= right; ++col) {
            std::uint8_t code = ' ';
            const bool top = row == layout.boxTop, bottom = row == layout.boxBottom;
            const bool edge = col == left || col == right;
            // Corners are tested first, since a corner cell would also pass both tests that
            // follow.
            if ((top || bottom) && edge) {
                code = top ? (col == left ? cp437::TopLeft : cp437::TopRight)
                           : (col == left ? cp437::BottomLeft : cp437::BottomRight);
            } else if (top || bottom) {
                code = cp437::Horizontal;
            } else if (edge) {
                code = cp437::Vertical;
            }
            screen.locate(row, col);
            screen.putChar(code);
        }
    }
    put(screen, layout.boxTop, left + 2, " " + title + " ", kWhite);
}

void drawLamp(Screen& screen, int row, int col, std::string_view label, bool on, int onColour) {
    put(screen, row, col, std::string(1, static_cast<char>(on ? kLampOn : kLampOff)),
        on ? onColour : kDarkGrey);
    put(screen, row, col + 2, label, on ? kWhite : kDarkGrey);
}

void drawAxis(Screen& screen, const Layout& layout, const simlink::AxisView& axis, int left) {
    const std::string title = "AXIS " + axis.name + (axis.fitted ? "" : " (NOT FITTED)");
    drawBox(screen, layout, left, title, axis.fitted ? kCyan : kDarkGrey);
    // An axis that is not fitted shows its grey box and title alone; its numbers and lamps are
    // left out.
    if (!axis.fitted) return;
    const int top = layout.boxTop;
    // Inside the box: columns left + 2 to `right`, a blank beside each edge.
    const int right = left + layout.axisWidth - 3;
    put(screen, top + 1, left + 2, "POSITION", kGrey);
    const std::string speeds =
        format("BASE %.0f Hz", axis.baseHz) + format("  MAX %.0f Hz", axis.maxHz);
    // Starts so that the last character lands on `right`: 20 characters ending at column 38 begin
    // at 19.
    put(screen, top + 1, right + 1 - static_cast<int>(speeds.size()), speeds, kGrey);
    // The big digits fill rows top + 2 to top + 4, which is why the lamps come at top + 5.
    drawBigNumber(screen, top + 2, right, right - left - 1,
                  static_cast<long long>(axis.position), kYellow);
    const int lamps = top + 5;
    // Dark while the axis homes, so that of MOVING and HOMING at most one is lit.
    drawLamp(screen, lamps, left + 2, "MOVING", axis.moving && !axis.homing, kLightGreen);
    drawLamp(screen, lamps, left + 13, "HOMING", axis.homing, kLightGreen);
    drawLamp(screen, lamps, left + 24, "RUNNING", axis.running, kLightGreen);
    put(screen, lamps + 1, left + 2,
        "INDEX " + std::to_string(axis.index) + "   DIRECTION " + (axis.directionPlus ? "+" : "-"),
        kGrey);
}

// One lamp with its label before it: "O6" then the lamp.
void drawLabelledLamp(Screen& screen, int row, int col, const std::string& label, bool on,
                      int onColour) {
    put(screen, row, col, label, on ? kWhite : kGrey);
    // The lamp follows its label with no blank between, so a label that wants one brings it along,
    // as the input table's "I1 " does.
    put(screen, row, col + static_cast<int>(label.size()),
        std::string(1, static_cast<char>(on ? kLampOn : kLampOff)), on ? onColour : kDarkGrey);
}

// Numbers count from 1 and bits from 0: with bits 100101, numbers 1, 3 and 6 are on. `number` must
// be at least 1, or the shift is negative.
bool bitOf(std::uint8_t bits, int number) { return ((bits >> (number - 1)) & 1) != 0; }

// Outputs O6..O1 on the left half, inputs on the right with the key that
// switches each: "[6]" for I6; a key's brackets are cyan where the machine
// drives the input and yellow where a client forced it.
void drawInputsAndOutputs(Screen& screen, const Layout& layout, const simlink::CardView& card) {
    const int row = layout.ioRow, right = 2 + layout.axisWidth;
    put(screen, row, 2, "OUTPUTS", kGrey);
    put(screen, row, right, "INPUTS", kGrey);
    for (int n = kIoCount; n >= 1; --n) {
        // The highest number comes first, five columns apart: O6 at column 10, O5 at 15, down to
        // O1 at 35.
        const int slot = kIoCount - n;
        drawLabelledLamp(screen, row, 10 + slot * 5, "O" + std::to_string(n),
                         bitOf(card.outputs, n), kRed);
        const int col = right + 7 + slot * 5;
        drawLabelledLamp(screen, row, col, "[" + std::to_string(n) + "]", bitOf(card.inputsOn, n),
                         bitOf(card.forced, n) ? kYellow : kLightGreen);
        // Painted after the labelled lamp, which has just written the whole "[n]" in one colour;
        // the other way round the brackets would lose theirs. An input the machine does not drive
        // keeps plain brackets.
        if (bitOf(card.wired, n)) {
            const int mark = bitOf(card.forced, n) ? kYellow : kCyan;
            put(screen, row, col, "[", mark);
            put(screen, row, col + 2, "]", mark);
        }
    }
}

// The inputs by number with what drives each: "I1 ♦ CAM A        POSITION
// FORCED", I1 to I3 on the left half, I4 to I6 on the right.
void drawInputTable(Screen& screen, const Layout& layout, const PanelModel& model) {
    const simlink::CardView& card = *model.card;
    for (int n = 1; n <= kIoCount; ++n) {
        // Fills downwards first: with three rows, inputs 1 to 3 have quotient 0 and stay on the
        // left, while input 4 has remainder 0 and quotient 1 and starts the right half. inputsRows
        // must not be 0 here; drawCard sees to that.
        const int row = layout.inputsFirstRow + (n - 1) % layout.inputsRows;
        const int col = 2 + ((n - 1) / layout.inputsRows) * layout.axisWidth;
        const bool wired = bitOf(card.wired, n), forced = bitOf(card.forced, n);
        drawLabelledLamp(screen, row, col, "I" + std::to_string(n) + " ", bitOf(card.inputsOn, n),
                         forced ? kYellow : kLightGreen);
        if (!wired) {
            put(screen, row, col + 5, "by hand", kDarkGrey);
            continue;
        }
        // That an input is wired comes with the card's state, its kind with a separate message
        // about the machine. This word stands in while the list has no entry for the input.
        std::string kind = "machine";
        for (const simlink::WiredInputView& input : model.machine.inputs) {
            if (input.number == n) kind = input.kind;
        }
        // toupper takes an int that must be in the range of unsigned char, so a plain char, which
        // may be negative, is not passed to it directly.
        std::transform(kind.begin(), kind.end(), kind.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        // The cuts keep the columns apart: the name takes offsets 5 to 16, the kind 18 to 25, and
        // FORCED starts at 27.
        put(screen, row, col + 5, model.inputName(n).substr(0, 12), kWhite);
        put(screen, row, col + 18, kind.substr(0, 8), kCyan);
        if (forced) put(screen, row, col + 27, "FORCED", kYellow);
    }
}

void drawLog(Screen& screen, const Layout& layout, const PanelModel& model) {
    put(screen, layout.logTitleRow, 2, "COMMANDS TO A", kGrey);
    put(screen, layout.logTitleRow, 2 + layout.axisWidth, "COMMANDS TO B", kGrey);
    // One count for both logs, so it stands once, after the title on the left.
    if (model.skipped > 0) {
        put(screen, layout.logTitleRow, 20, "(" + std::to_string(model.skipped) + " left out)",
            kDarkGrey);
    }
    for (int axis = 0; axis < 2; ++axis) {
        const auto& log = model.logs[static_cast<std::size_t>(axis)];
        // No more than the log holds, which also keeps the index below from going under 0.
        const int shown = std::min(layout.logRows(), static_cast<int>(log.size()));
        const int col = 2 + axis * layout.axisWidth;
        for (int i = 0; i < shown; ++i) {
            // The newest entries, oldest of them on top: with 10 in the log and 4 shown, indices 6
            // to 9. The last one is white unless it is an ignored byte, which is red wherever it
            // stands.
            const LogEntry& entry = log[log.size() - static_cast<std::size_t>(shown - i)];
            const int colour = entry.ignored ? kLightRed : (i == shown - 1 ? kWhite : kGrey);
            // Cut to stay within its half: with an axisWidth of 40, 37 characters from column 2
            // end at 38, and the other log begins at 42.
            put(screen, layout.logFirstRow + i, col,
                entry.text.substr(0, static_cast<std::size_t>(layout.axisWidth - 3)), colour);
        }
    }
}

// A byte the card did not take, as the log shows it: "ignored H (72)", the
// number alone for a byte that is no printable character.
std::string ignoredText(std::uint8_t byte) {
    const std::string number = "(" + std::to_string(byte) + ")";
    // The space is left out on purpose of the test, as it would not be seen: 32 gives "ignored
    // (32)".
    if (byte > ' ' && byte < 127) return "ignored " + std::string(1, static_cast<char>(byte)) + " " + number;
    return "ignored " + number;
}

void addToLog(std::deque<LogEntry>& log, LogEntry entry) {
    log.push_back(std::move(entry));
    // One entry in and at most one out, so a log never grows past kLogLength.
    if (log.size() > kLogLength) log.pop_front();
}

void drawCard(Screen& screen, const Layout& layout, const PanelModel& model) {
    drawAxis(screen, layout, model.card->axes[0], 1);
    drawAxis(screen, layout, model.card->axes[1], 1 + layout.axisWidth);
    drawInputsAndOutputs(screen, layout, *model.card);
    // The table has rows only when layoutFor was told of a machine; without them the division in
    // drawInputTable would be by 0.
    if (layout.inputsRows > 0) drawInputTable(screen, layout, model);
    drawLog(screen, layout, model);
}

void drawScopeView(Screen& screen, const PanelModel& model) {
    const double span = kScopeSpans[model.span];
    put(screen, 2, 2, "SCOPE   LAST " + format("%g s", span) + " OF CARD TIME", kWhite);
    // The trace is drawn from the changes that arrived, so the count warns that some are absent
    // from it.
    if (model.lostChanges > 0) {
        put(screen, 2, 40, std::to_string(model.lostChanges) + " CHANGES NOT SENT BY THE CONSOLE",
            kLightRed);
    }
    std::array<InputLabel, kIoCount> inputs;
    for (int n = 1; n <= kIoCount; ++n) {
        inputs[static_cast<std::size_t>(n - 1)] = {model.inputName(n), bitOf(model.card->wired, n)};
    }
    // Ends one row above the bottom, where draw puts the help line.
    drawScope(screen, 3, screen.rows() - 1, model.history, span, *model.card, inputs);
}

// What the panel says while it has no link, from why the last try failed.
std::string waitingHeadline(const PanelModel& model) {
    const std::string& path = model.socketPath;
    switch (model.connectFailure) {
        case simlink::ConnectFailure::OtherUser: return path + " is served by another user's process";
        case simlink::ConnectFailure::Busy: return path + " is served but takes no connection";
        case simlink::ConnectFailure::Failed: return "Cannot connect to " + path;
        // The link is up but no state has come yet; draw counts that as waiting too.
        case simlink::ConnectFailure::None: return "Connected to " + path + "; waiting for the card";
        default: return "No console serves " + path;
    }
}

// What the panel does about it.
std::string waitingHint(simlink::ConnectFailure failure) {
    switch (failure) {
        case simlink::ConnectFailure::NotServed:
            return "Start indexcon on the simulated card; the panel connects by itself.";
        case simlink::ConnectFailure::None: return "";
        default: return "The panel sends it nothing and tries again by itself.";
    }
}

// The keys named here are those actionFor maps, so the two change together. Forcing and releasing
// are mentioned only when the machine drives some input, since inputRequest releases no other.
std::string helpLine(const PanelModel& model) {
    if (model.view == View::Scope) {
        return " S OR TAB PANEL   + - SPAN   1-6 INPUTS   Q, ESC OR F10 END";
    }
    const bool wired = model.card && model.card->wired != 0;
    return wired ? " KEYS 1-6 SWITCH INPUTS, FORCE OR RELEASE WIRED   S SCOPE   Q END"
                 : " KEYS 1-6 SWITCH INPUTS I1-I6   S SCOPE   Q, ESC OR F10 END";
}

}  // namespace

std::string PanelModel::inputName(int number) const {
    for (const simlink::WiredInputView& input : machine.inputs) {
        if (input.number == number) return input.name;
    }
    // Empty for an input the machine does not drive, and for every input until the machine's
    // description has come.
    return {};
}

void PanelModel::take(const simlink::ServerMessage& message) {
    if (const auto* state = std::get_if<simlink::CardView>(&message)) {
        // A full state replaces the old one whole, whatever its time. It goes into the history as
        // well, so the scope is fed by states and single changes alike.
        card = *state;
        history.add(*state);
    } else if (const auto* wiring = std::get_if<simlink::MachineView>(&message)) {
        machine = *wiring;
    } else if (const auto* command = std::get_if<simlink::CommandView>(&message)) {
        // Any axis name but "B" is logged under A.
        addToLog(logs[command->axis == "B" ? 1 : 0], {command->text, false});
    } else if (const auto* ignored = std::get_if<simlink::IgnoredView>(&message)) {
        addToLog(logs[ignored->axis == "B" ? 1 : 0], {ignoredText(ignored->byte), true});
    } else if (const auto* change = std::get_if<simlink::IoView>(&message)) {
        // A change older than the state on show must not turn it back: with the card at 5.0 s, one
        // from 4.8 s leaves it alone, and one from 5.0 s is taken. Before the first state there is
        // nothing to update. The history gets the change in each of these cases.
        if (card && change->time >= card->time) {
            card->time = change->time;
            card->inputsOn = change->inputsOn;
            card->outputs = change->outputs;
            card->forced = change->forced;
            // Of each axis only the position comes with a change; the moving, homing and speed
            // shown stay as the last full state gave them.
            for (std::size_t i = 0; i < card->axes.size(); ++i) {
                card->axes[i].position = change->positions[i];
            }
        }
        history.add(*change);
    } else if (const auto* lost = std::get_if<simlink::LostView>(&message)) {
        lostChanges = std::min(lostChanges + lost->count, kMostCounted);
    } else if (const auto* skippedView = std::get_if<simlink::SkippedView>(&message)) {
        skipped = std::min(skipped + skippedView->count, kMostCounted);
    } else if (const auto* error = std::get_if<simlink::ErrorView>(&message)) {
        lastError = error->message;
    }
}

void PanelModel::takeLine(std::string_view line) {
    std::string refusal;
    const simlink::ServerMessage message = simlink::parseServerMessage(line, &refusal);
    // A later line that parses does not clear the notice; it stays up until disconnected() does.
    if (!refusal.empty()) lastRefusal = refusal;
    take(message);
}

// Drops what came over the link, so that the next console's data does not mix with the last one's.
// What belongs to the panel itself, such as the view and the span, is kept. The failure becomes
// NotServed because None would make the waiting screen say it is connected.
void PanelModel::disconnected() {
    connected = false;
    connectFailure = simlink::ConnectFailure::NotServed;
    card.reset();
    for (auto& log : logs) log.clear();
    skipped = 0;
    lostChanges = 0;
    lastError.clear();
    lastRefusal.clear();
    machine = {};
    history.clear();
}

KeyAction actionFor(platform::Key key) {
    if (key.isChar('q') || key.isChar('Q') || key.isChar(platform::kEsc) ||
        key.isExt(platform::scan::F10)) {
        return {KeyAction::Kind::Quit, 0};
    }
    if (key.kind == platform::Key::Kind::Char && key.code >= '1' && key.code <= '6') {
        // The digits' codes are consecutive, so '4' - '0' is 4.
        return {KeyAction::Kind::Input, key.code - '0'};
    }
    if (key.isChar('s') || key.isChar('S') || key.isChar(platform::kTab)) {
        return {KeyAction::Kind::SwitchView, 0};
    }
    // '=' counts as '+', so the key works without Shift on keyboards where the two share one.
    if (key.isChar('+') || key.isChar('=')) return {KeyAction::Kind::LongerSpan, 0};
    if (key.isChar('-')) return {KeyAction::Kind::ShorterSpan, 0};
    return {};
}

// Changes the model alone. Quit and Input fall to the default and do nothing here, so the caller
// has to act on them.
void apply(const KeyAction& action, PanelModel& model) {
    switch (action.kind) {
        case KeyAction::Kind::SwitchView:
            model.view = model.view == View::Card ? View::Scope : View::Card;
            break;
        case KeyAction::Kind::LongerSpan:
            // `span` is an index into kScopeSpans; both ends stop here, so drawScopeView can use
            // it unchecked.
            model.span = std::min(model.span + 1, kScopeSpans.size() - 1);
            break;
        case KeyAction::Kind::ShorterSpan:
            // Tested before it is lowered: the index is unsigned, and 0 - 1 would wrap to a huge
            // one.
            if (model.span > 0) --model.span;
            break;
        default:
            break;
    }
}

std::optional<std::string> inputRequest(const PanelModel& model, int input) {
    // No request without a link and a known state, as the state decides what to ask for.
    if (!model.connected || !model.card || input < 1 || input > kIoCount) return std::nullopt;
    const simlink::CardView& card = *model.card;
    // On an input the machine drives, the key alternates: if it is on, the first press forces it
    // off, and once the card reports it as forced, the next press gives it back to the machine. An
    // input switched by hand is just toggled.
    if (bitOf(card.wired, input) && bitOf(card.forced, input)) {
        return simlink::encodeReleaseInput(input);
    }
    // The opposite of the state the card last reported, not of the one last asked for.
    return simlink::encodeSetInput(input, !bitOf(card.inputsOn, input));
}

Layout layoutFor(int rows, int cols, bool machine) {
    const ScreenSize size = screenSizeFor(rows, cols);
    Layout layout;
    layout.cols = size.cols;
    // With an odd number of columns the halves leave the last one blank: 81 gives two of 40.
    layout.axisWidth = size.cols / 2;
    layout.helpRow = size.rows;
    // The input table goes between the lamps and the log, so the log's title and first row are
    // placed after its three rows. Without a machine the layout's own defaults stand.
    if (machine) {
        layout.inputsRows = kIoCount / 2;
        layout.logTitleRow = layout.inputsFirstRow + layout.inputsRows;
        layout.logFirstRow = layout.logTitleRow + 1;
    }
    return layout;
}

ScreenSize screenSizeFor(int terminalRows, int terminalCols) {
    // The size never goes below the Screen's own rows and columns, however small the terminal; the
    // fixed rows and columns used in drawing count on that.
    return {std::max(terminalRows, Screen::kRows), std::max(terminalCols, Screen::kCols)};
}

void draw(const PanelModel& model, Screen& screen) {
    const bool machine = model.card && model.card->wired != 0;
    const Layout layout = layoutFor(screen.rows(), screen.cols(), machine);
    // As wide as the layout, so that printing it paints the whole title row blue before the texts
    // go on.
    const std::string blankRow(static_cast<std::size_t>(layout.cols), ' ');
    screen.setColours(kGrey, kBlack);
    screen.clear();
    screen.setCursorVisible(false);
    put(screen, 1, 1, blankRow, kWhite, kBlue);
    put(screen, 1, 2, "INDEXCON PANEL - SIMULATED CARD", kWhite, kBlue);
    if (!model.connected || !model.card) {
        put(screen, 1, 40, "WAITING FOR A CONSOLE", kYellow, kBlue);
        // From column 4, cols - 6 characters end at cols - 3, so a long socket path cannot run
        // over the edge: 4 to 77 on 80 columns.
        put(screen, 12, 4, waitingHeadline(model).substr(0, static_cast<std::size_t>(layout.cols - 6)),
            kGrey);
        put(screen, 13, 4, waitingHint(model.connectFailure), kGrey);
        int row = 15;
        // An empty notice wraps to no lines and draws nothing.
        for (const std::string& part : wrapped(model.linkNotice, layout.cols - 6)) {
            put(screen, row++, 4, part, kYellow);
        }
    } else {
        // The card sends its state only when something changes, so this is
        // the card's time of its last change, not a running clock.
        put(screen, 1, 36, "LIVE   LAST CHANGE AT CARD TIME " + format("%.1f s", model.card->time),
            kLightGreen, kBlue);
        if (model.view == View::Scope) {
            drawScopeView(screen, model);
        } else {
            drawCard(screen, layout, model);
        }
    }
    // A notice takes the help line's room but for the key that ends the panel.
    std::string help = helpLine(model);
    // Of the two notices a refusal goes first; the console's error shows only when there is none.
    if (!model.lastRefusal.empty()) {
        help = " Q END   REFUSED FROM THE CONSOLE: " + model.lastRefusal;
    } else if (!model.lastError.empty()) {
        help = " Q END   CONSOLE SAYS: " + model.lastError;
    }
    // Pads a short line so that the grey bar spans the screen, and cuts a long notice so that it
    // stays on its row.
    help.resize(static_cast<std::size_t>(layout.cols), ' ');
    put(screen, layout.helpRow, 1, help, kBlack, kGrey);
}

}  // namespace panel
