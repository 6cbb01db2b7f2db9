/*
 * Works out what a terminal should be sent, without touching a terminal itself. DOS colours pass
 * through dosToAnsi into mapColours, and pairFor gives an ANSI combination its pair number, while
 * ShownScreen compares each screen with its copy of the last one. Only ColourPairs and ShownScreen
 * keep state between calls; the free functions depend on their arguments alone.
 */
#include "platform/tty_model.h"

#include <algorithm>
#include <utility>

namespace platform {

int dosToAnsi(int dosColour) {
    static constexpr std::array<int, 8> kDarkToAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
    int c = dosColour & 15;
    // Bit 3 means bright in both numberings, so only the low three bits are looked up: DOS 12
    // gives 1 + 8 = 9.
    return kDarkToAnsi[static_cast<std::size_t>(c & 7)] + (c & 8);
}

TerminalColours mapColours(int dosFg, int dosBg, int terminalColours) {
    int fg = dosToAnsi(dosFg);
    int bg = dosToAnsi(dosBg);
    if (terminalColours >= 16) return {fg, bg, false, false};
    if (terminalColours >= 8) return {fg & 7, bg & 7, (fg & 8) != 0, false};
    // Only the low three bits of the background count, so bright black (8) is not reversed.
    return {7, 0, (fg & 8) != 0, (bg & 7) != 0};
}

ColourPairs::Lookup ColourPairs::pairFor(int ansiFg, int ansiBg) {
    auto index = static_cast<std::size_t>((ansiFg & 15) * 16 + (ansiBg & 15));
    if (pairOf_[index] != 0) return {pairOf_[index], false};
    // Pair 0 takes up one number: with 64 available, 1 to 63 are handed out. The shared answer is
    // not stored in pairOf_, and it is 0 when not even pair 1 could be allocated.
    if (allocated_ + 1 >= pairsAvailable_) return {allocated_ > 0 ? 1 : 0, false};
    ++allocated_;
    pairOf_[index] = static_cast<std::int16_t>(allocated_);
    return {allocated_, true};
}

std::vector<ShownScreen::Change> ShownScreen::update(const Screen& screen) {
    std::vector<Change> changes;
    if (rows_ != screen.rows() || cols_ != screen.cols()) {
        rows_ = screen.rows();
        cols_ = screen.cols();
        cells_.assign(static_cast<std::size_t>(rows_ * cols_), Cell{});
        // The fresh blank cells may equal real ones, so comparing alone would leave those unsent.
        valid_ = false;
    }
    for (int row = 1; row <= rows_; ++row) {
        for (int col = 1; col <= cols_; ++col) {
            const Cell& now = screen.cell(row, col);
            Cell& shown = cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
            if (valid_ && shown == now) continue;
            shown = now;
            changes.push_back({row, col, now});
        }
    }
    valid_ = true;
    return changes;
}

std::vector<std::string> tooSmallNotice(int cols, int rows, std::string_view program) {
    if (cols >= Screen::kCols && rows >= Screen::kRows) return {};
    std::string text = std::string(program) + " needs a terminal of at least 80 x 25; this one is " +
                       std::to_string(cols) + " x " + std::to_string(rows) +
                       ". Please enlarge it.";
    // Word-wrapped to the width; a word longer than the width is cut.
    std::size_t width = static_cast<std::size_t>(std::max(cols, 1));
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        // The strict comparison leaves 1 to width characters, so the remainder is never an empty
        // word.
        while (word.size() > width) {
            if (!line.empty()) lines.push_back(std::exchange(line, {}));
            lines.push_back(word.substr(0, width));
            word.erase(0, width);
        }
        if (line.empty()) {
            line = word;
        } else if (line.size() + 1 + word.size() <= width) {
            line += ' ';
            line += word;
        } else {
            lines.push_back(std::exchange(line, word));
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool takesTitle(std::string_view term) {
    for (std::string_view prefix : {"xterm", "tmux", "screen", "rxvt"}) {
        if (term.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

std::string titleSequence(std::string_view title) {
    constexpr std::size_t kMaxTitle = 200;
    std::string clean;
    for (unsigned char c : title) {
        // Counts the bytes kept, so dropped ones do not use up the limit.
        if (clean.size() == kMaxTitle) break;
        if (c >= 0x20 && c != 0x7F) clean.push_back(static_cast<char>(c));
    }
    return "\033]0;" + clean + "\007";
}

}  // namespace platform
