// The 80x25 text screen as memory: cells of {code-page-437 code, foreground,
// background}, a cursor and the current colours, with the DOS console's
// primitives. A renderer copies the cells to a real terminal; tests read them.
// The console's screen is always 80x25; a program that lays itself out on
// the whole terminal (the panel) makes one of the terminal's size.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Cell {
    std::uint8_t code = ' ';
    std::uint8_t fg = 7;
    std::uint8_t bg = 0;
    constexpr bool operator==(const Cell&) const = default;
};

// Code-page-437 codes the console draws with.
namespace cp437 {
inline constexpr std::uint8_t TopLeft = 218, TopRight = 191, BottomLeft = 192,
                              BottomRight = 217, Horizontal = 196, Vertical = 179,
                              TeeDown = 194, TeeUp = 193, PlusMinus = 241;
}  // namespace cp437

class Screen {
public:
    // The console's screen.
    static constexpr int kRows = 25;
    static constexpr int kCols = 80;

    Screen();
    // A screen of another size (at least 1x1).
    Screen(int rows, int cols);
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Takes a new size: every cell becomes a blank in the current colours
    // and the cursor goes to 1,1.
    void resize(int rows, int cols);

    void setColours(int fg, int bg);
    int fg() const { return fg_; }
    int bg() const { return bg_; }

    // Every cell becomes a blank in the current colours; cursor to 1,1.
    void clear();
    // Rows and columns count from 1; values outside the screen are clamped.
    void locate(int row, int col);
    int row() const { return row_; }
    int col() const { return col_ > cols_ ? cols_ : col_; }

    // Writes the bytes (code-page-437 codes) at the cursor in the current
    // colours. A text that does not fit in the rest of the row but fits on
    // a row starts on the next row; a longer one goes on past the last
    // column at the start of the next row; a line end below the last row
    // scrolls the screen up one row.
    void print(std::string_view text);
    // print() followed by a line end.
    void printLine(std::string_view text = {});
    void putChar(std::uint8_t code);
    void newLine();

    void bell() { ++bells_; ++changes_; }
    int bellCount() const { return bells_; }

    void setCursorVisible(bool visible) { cursorVisible_ = visible; ++changes_; }
    bool cursorVisible() const { return cursorVisible_; }

    // Where the last putChar() wrote, and how often the screen has scrolled.
    int lastPutRow() const { return lastPutRow_; }
    int lastPutCol() const { return lastPutCol_; }
    long scrollCount() const { return scrolls_; }

    const Cell& cell(int row, int col) const;
    // The codes of one row from fromCol to toCol inclusive (to the last
    // column by default).
    std::string rowText(int row, int fromCol = 1,
                        int toCol = std::numeric_limits<int>::max()) const;
    // Grows with every change; a renderer skips work when it has not moved.
    std::uint64_t changes() const { return changes_; }

private:
    void scrollUp();
    Cell& at(int row, int col) {
        return cells_[static_cast<std::size_t>((row - 1) * cols_ + (col - 1))];
    }

    int rows_ = kRows;
    int cols_ = kCols;
    std::vector<Cell> cells_;
    int row_ = 1;
    int col_ = 1;  // cols_ + 1 while a wrap is pending after the last column
    std::uint8_t fg_ = 7;
    std::uint8_t bg_ = 0;
    int bells_ = 0;
    bool cursorVisible_ = false;
    int lastPutRow_ = 1;
    int lastPutCol_ = 1;
    long scrolls_ = 0;
    std::uint64_t changes_ = 0;
};

// Helpers for the frames drawn again and again.
// `count` copies of one code as a printable text.
std::string repeatCode(std::uint8_t code, int count);
// One code as a printable text.
std::string glyphText(std::uint8_t code);
// A box line: `left`, `inner` copies of `fill`, `right`.
std::string boxLine(std::uint8_t left, std::uint8_t fill, int inner, std::uint8_t right);
// Moves to row, col and prints the text in the current colours.
void printAt(Screen& screen, int row, int col, std::string_view text);
// Prints `count` shadow cells (blanks in 0 on 0) at the cursor; the
// colours are left at 0 on 0.
void printShadow(Screen& screen, int count);

// The console's number format: a blank where a minus sign would go, the
// digits, one trailing blank (" 7 ", "-3 ", " 2.5 ").
std::string formatNumber(double value);

}  // namespace platform
