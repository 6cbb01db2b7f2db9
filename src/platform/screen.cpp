/*
 * Keeps a text screen as a row-by-row array of cells and imitates the DOS console's printing on
 * it. print() decides whether the whole text moves to the next row, then hands each byte to
 * putChar(), which calls newLine() when a wrap is pending; newLine() scrolls at the last row. They
 * share the cursor, the current colours and the change counter. The free functions build frame
 * strings and format numbers.
 */
#include "platform/screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

Screen::Screen() : Screen(kRows, kCols) {}

Screen::Screen(int rows, int cols) { resize(rows, cols); }

void Screen::resize(int rows, int cols) {
    // At least one row and one column, or the clamps in locate() and cell() would have no valid
    // range.
    rows_ = std::max(rows, 1);
    cols_ = std::max(cols, 1);
    cells_.assign(static_cast<std::size_t>(rows_ * cols_), Cell{});
    clear();
}

void Screen::setColours(int fg, int bg) {
    fg_ = static_cast<std::uint8_t>(fg & 15);
    bg_ = static_cast<std::uint8_t>(bg & 15);
}

void Screen::clear() {
    std::fill(cells_.begin(), cells_.end(), Cell{' ', fg_, bg_});
    row_ = 1;
    col_ = 1;
    ++changes_;
}

void Screen::locate(int row, int col) {
    row_ = std::clamp(row, 1, rows_);
    col_ = std::clamp(col, 1, cols_);
}

void Screen::putChar(std::uint8_t code) {
    // The wrap waits for the next character: a write at column 80 leaves col_ at 81, so filling
    // the last cell of row 25 does not scroll yet.
    if (col_ > cols_) newLine();
    at(row_, col_) = Cell{code, fg_, bg_};
    lastPutRow_ = row_;
    lastPutCol_ = col_;
    ++col_;
    ++changes_;
}

void Screen::print(std::string_view text) {
    // As the DOS console prints: a text that does not fit in what is left
    // of the row, but would fit on a row of its own, starts on the next row.
    const int size = static_cast<int>(text.size());
    // With 80 columns and the cursor at 75, ten characters would end at 84 and move down; six end
    // at 80 and stay.
    if (col_ > 1 && size <= cols_ && col_ + size - 1 > cols_) newLine();
    for (unsigned char c : text) putChar(c);
}

void Screen::printLine(std::string_view text) {
    print(text);
    newLine();
}

void Screen::newLine() {
    col_ = 1;
    if (row_ == rows_) {
        scrollUp();
    } else {
        ++row_;
    }
}

void Screen::scrollUp() {
    // The target starts before the source, so a forward copy is correct although the ranges
    // overlap.
    std::copy(cells_.begin() + cols_, cells_.end(), cells_.begin());
    std::fill(cells_.end() - cols_, cells_.end(), Cell{' ', fg_, bg_});
    ++scrolls_;
    ++changes_;
}

const Cell& Screen::cell(int row, int col) const {
    row = std::clamp(row, 1, rows_);
    col = std::clamp(col, 1, cols_);
    return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
}

std::string Screen::rowText(int row, int fromCol, int toCol) const {
    std::string text;
    // Clipped here because cell() clamps, which would repeat the edge cells.
    for (int c = std::max(fromCol, 1); c <= std::min(toCol, cols_); ++c) {
        text.push_back(static_cast<char>(cell(row, c).code));
    }
    return text;
}

std::string repeatCode(std::uint8_t code, int count) {
    return std::string(static_cast<std::size_t>(std::max(count, 0)), static_cast<char>(code));
}

std::string glyphText(std::uint8_t code) { return std::string(1, static_cast<char>(code)); }

std::string boxLine(std::uint8_t left, std::uint8_t fill, int inner, std::uint8_t right) {
    return glyphText(left) + repeatCode(fill, inner) + glyphText(right);
}

void printAt(Screen& screen, int row, int col, std::string_view text) {
    screen.locate(row, col);
    screen.print(text);
}

void printShadow(Screen& screen, int count) {
    screen.setColours(0, 0);
    screen.print(repeatCode(' ', count));
}

std::string formatNumber(double value) {
    // Single precision shows at most 7 significant digits.
    float v = static_cast<float>(value);
    char digits[32];
    float magnitude = std::fabs(v);
    // Whole numbers below 1e7 print in full; 10000000 goes through %.7G and becomes 1E+07.
    if (magnitude == std::trunc(magnitude) && magnitude < 1e7f) {
        std::snprintf(digits, sizeof digits, "%.0f", static_cast<double>(magnitude));
    } else {
        std::snprintf(digits, sizeof digits, "%.7G", static_cast<double>(magnitude));
        std::string s = digits;
        // "%G" already drops trailing zeros; a leading "0." becomes "." as DOS shows it.
        if (s.rfind("0.", 0) == 0) s.erase(0, 1);
        std::snprintf(digits, sizeof digits, "%s", s.c_str());
    }
    // The digits come from the magnitude, so the sign is added here: -0.5 gives "-.5 ".
    std::string out = (v < 0) ? "-" : " ";
    out += digits;
    out += ' ';
    return out;
}

}  // namespace platform
