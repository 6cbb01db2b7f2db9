// A small stand-in for the console, run in tmux by the tty backend's
// end-to-end test and the terminal benchmark: it draws boxes, glyphs and the
// 16 colours through the tty backend and shows every key it decodes.
// Keys: F10 ends, 'b' rings the bell, 'x' changes one cell, 'r' repaints
// every cell in other colours, 'c' shows or hides the cursor.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "platform/clock.h"
#include "platform/linux/system_clock.h"
#include "platform/screen.h"
#include "platform/linux/tty_backend.h"

namespace {

using platform::Key;
using platform::Screen;

// Extended keys and characters have separate code ranges, so the kind is tested before the code.
// The function keys have consecutive codes, which lets F1 to F10 be named by their distance from
// F1; codes without a name are shown as numbers.
std::string keyName(Key key) {
    namespace scan = platform::scan;
    if (key.kind == Key::Kind::Extended) {
        if (key.code >= scan::F1 && key.code <= scan::F10) return "F" + std::to_string(key.code - scan::F1 + 1);
        switch (key.code) {
        case scan::Up: return "UP";
        case scan::Down: return "DOWN";
        case scan::Left: return "LEFT";
        case scan::Right: return "RIGHT";
        case scan::PageUp: return "PGUP";
        case scan::PageDown: return "PGDN";
        case scan::Home: return "HOME";
        case scan::End: return "END";
        case scan::Insert: return "INS";
        case scan::Delete: return "DEL";
        default: return "EXT " + std::to_string(key.code);
        }
    }
    switch (key.code) {
    case platform::kEsc: return "ESC";
    case platform::kEnter: return "ENTER";
    case platform::kBackspace: return "BACKSPACE";
    case platform::kTab: return "TAB";
    default: return "CHAR " + std::to_string(key.code);
    }
}

// Each side shadow is printed directly after its row, where the cursor stands just past the right
// border. The colours are set again for each row because the shadow is drawn in its own. The top
// row gets no shadow and the bottom one is shifted right by two: a box at row 3, column 1, 30 wide
// and 5 high occupies rows 3 to 7, with its lower shadow on row 8 from column 3 to 32.
void drawBox(Screen& s, int top, int left, int width, int height) {
    namespace cp = platform::cp437;
    s.setColours(0, 7);
    platform::printAt(s, top, left,
                      std::string(1, char(cp::TopLeft)) + platform::repeatCode(cp::Horizontal, width - 2) +
                          char(cp::TopRight));
    for (int r = top + 1; r < top + height - 1; ++r) {
        s.setColours(0, 7);
        platform::printAt(s, r, left,
                          std::string(1, char(cp::Vertical)) + std::string(std::size_t(width - 2), ' ') +
                              char(cp::Vertical));
        platform::printShadow(s, 2);
    }
    s.setColours(0, 7);
    platform::printAt(s, top + height - 1, left,
                      std::string(1, char(cp::BottomLeft)) + platform::repeatCode(cp::Horizontal, width - 2) +
                          char(cp::BottomRight));
    platform::printShadow(s, 2);
    s.locate(top + height, left + 2);
    platform::printShadow(s, width);
}

void drawDemo(Screen& s, int background) {
    s.setColours(0, background);
    s.clear();
    s.setColours(15, background);
    platform::printAt(s, 1, 13, "TERMINAL DEMO - BOXES, GLYPHS AND COLOURS");
    drawBox(s, 3, 1, 30, 5);
    s.setColours(1, 7);
    platform::printAt(s, 4, 3, "GLYPHS: \xF1 \x82 \xE1 \xDB \xB0 \xB1 \xB2 \x01 \x7F");
    s.setColours(4, 7);
    platform::printAt(s, 5, 3, "RED ON WHITE");
    // Each colour takes three columns, so colour 5 starts at column 16. Row 9 shows it as a
    // background, with white digits on black because black ones would vanish, and row 10 shows it
    // as the foreground of a full block.
    for (int c = 0; c < 16; ++c) {
        s.setColours(c == 0 ? 15 : 0, c);
        platform::printAt(s, 9, 1 + c * 3, (c < 10 ? " " : "") + std::to_string(c) + " ");
        s.setColours(c, 0);
        platform::printAt(s, 10, 1 + c * 3, " \xDB ");
    }
    s.setColours(15, 1);
    platform::printAt(s, 12, 1, "KEYS: 0");
    s.setColours(4, 7);
    platform::printAt(s, 25, 1, "END ");
}

void showKey(Screen& s, int count, Key key) {
    s.setColours(15, 1);
    std::string line = "KEYS: " + std::to_string(count) + " LAST: " + keyName(key);
    // Padding to 40 columns wipes the rest of a longer key name shown before.
    line.resize(40, ' ');
    platform::printAt(s, 12, 1, line);
}

}  // namespace

int main(int argc, char** argv) {
    // The bound leaves room for a value after the option, so "--pid-file" as the last argument is
    // ignored. The temporary stream closes at once, and the process number is on disk before the
    // terminal is opened.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--pid-file") std::ofstream(argv[i + 1]) << getpid() << "\n";
    }
    // The clock and the screen outlive the terminal, which is registered
    // with the clock's waits and paints the screen.
    platform::SystemClock clock;
    Screen screen;
    std::string error;
    auto terminal = platform::TtyBackend::open(error);
    // Reported on stderr with exit code 1, so a caller can tell a terminal that would not open
    // from a normal end by F10.
    if (!terminal) {
        std::fprintf(stderr, "tty_demo: %s\n", error.c_str());
        return 1;
    }
    terminal->attachClock(clock, screen);
    terminal->setTitle("terminal demo - simulated card");
    int background = 9;
    drawDemo(screen, background);

    int keys = 0;
    int ticks = 0;
    for (;;) {
        Key key = terminal->poll();
        // Having no key is normal here: the program waits in the clock and polls again, rather
        // than spinning.
        if (!key.present()) {
            clock.idle(platform::WaitFor::key());
            continue;
        }
        // Shown before F10 is tested, so the closing key is counted and named as well.
        showKey(screen, ++keys, key);
        if (key.isExt(platform::scan::F10)) break;
        if (key.isChar('b')) screen.bell();
        if (key.isChar('c')) screen.setCursorVisible(!screen.cursorVisible());
        if (key.isChar('x')) {
            screen.setColours(0, 7);
            // The text is rewritten in place, so from one tick to the next usually only the last
            // digit differs.
            platform::printAt(screen, 16, 1, "TICK " + std::to_string(++ticks));
        }
        if (key.isChar('r')) {
            // Switches between backgrounds 9 and 2. Drawing the demo resets the line to "KEYS: 0",
            // so the key is shown a second time, without counting it again.
            background = background == 9 ? 2 : 9;
            drawDemo(screen, background);
            showKey(screen, keys, key);
        }
        // Parks the cursor just after the 40-column key line, so 'c' shows or hides it at the same
        // place whatever was drawn last.
        screen.locate(12, 41);
    }
    // The loop ended without another wait, so the line showing F10 has to be painted here.
    terminal->render(screen);
    return 0;
}
