#include "platform/linux/tty_backend.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/cp437.h"
#include "platform/linux/file_writing.h"
#include "platform/linux/tty_signals.h"

// The wide-character interface, and functions rather than macros: the
// macros (move, clear, timeout...) would take over ordinary names.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace platform {

namespace {

// How long a lone Esc byte waits for the rest of a sequence before it is
// the Esc key. Terminals send a sequence in one write, so a few ms would
// do; 25 ms also covers a slow remote link and is not felt by the operator.
constexpr auto kEscapeDelay = std::chrono::milliseconds(25);

SCREEN* asScreen(void* p) { return static_cast<SCREEN*>(p); }

bool localeIsUtf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// ncursesw needs a UTF-8 character type to draw the box glyphs. Numbers
// stay in the "C" format: the console prints them with a decimal point
// whatever the operator's language is.
void useUtf8Locale() {
    std::setlocale(LC_ALL, "");
    if (!localeIsUtf8() && std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
        std::setlocale(LC_ALL, "C.utf8");
    }
    std::setlocale(LC_NUMERIC, "C");
}

// Whether the terminal named by TERM can place the cursor anywhere on the
// screen, which a full-screen program needs: "dumb", a printing terminal or
// an emacs shell buffer can only write on from where they are, and would
// show nothing of the console. Asked of terminfo before curses starts, so
// a refused terminal is left as it was.
bool termAddressesCursor(std::string& error) {
    const char* term = std::getenv("TERM");
    const std::string name = term != nullptr ? term : "";
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        error = name.empty() ? "TERM is not set; set it to the terminal's type (for example xterm-256color)"
                             : "unknown terminal type \"" + name + "\"";
        return false;
    }
    const char* cup = tigetstr(const_cast<char*>("cup"));
    const bool addresses = cup != nullptr && cup != reinterpret_cast<char*>(-1) &&
                           tigetflag(const_cast<char*>("hc")) <= 0;
    del_curterm(cur_term);
    if (!addresses) {
        error = "the terminal \"" + name + "\" cannot move the cursor about the screen; " +
                "run it in a full-screen terminal (TERM=xterm-256color, linux, screen, ...)";
    }
    return addresses;
}

// NO_COLOR set to anything but the empty text asks for no colours; the
// console is then painted as on a terminal without them.
bool colourRefused() {
    const char* noColour = std::getenv("NO_COLOR");
    return noColour != nullptr && noColour[0] != '\0';
}

}  // namespace

std::unique_ptr<TtyBackend> TtyBackend::open(std::string& error, std::string_view program) {
    std::unique_ptr<TtyBackend> backend(new TtyBackend(program));
    if (!backend->start(error)) return nullptr;
    return backend;
}

bool TtyBackend::start(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "a terminal is needed on standard input and output";
        return false;
    }
    useUtf8Locale();
    if (!termAddressesCursor(error)) return false;
    // Handlers first: ncurses then leaves SIGINT, SIGTERM and SIGWINCH to us.
    if (!tty_signals::install(STDIN_FILENO)) {
        error = "the terminal is already in use by this program";
        return false;
    }
    signalsInstalled_ = true;
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (screen == nullptr) {
        const char* term = std::getenv("TERM");
        error = std::string("unknown terminal type \"") + (term ? term : "") + "\"";
        return false;
    }
    screen_ = screen;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // Keys are read from stdin by us; ncurses must not hold back a paint
    // because it sees input waiting.
    typeahead(-1);
    if (!colourRefused() && has_colors() && start_color() == OK) {
        colours_ = COLORS;
        pairs_ = ColourPairs(COLOR_PAIRS);
    }
    tooSmall_ = !tooSmallNotice(COLS, LINES, program_).empty();
    return true;
}

TtyBackend::~TtyBackend() {
    if (clock_ != nullptr) clock_->waits().remove(*this);
    if (screen_ != nullptr) {
        curs_set(1);
        endwin();
        delscreen(asScreen(screen_));
    }
    // The title back as it was where the terminal keeps a stack of them,
    // and at least not ours where it does not.
    if (titleSaved_) writeAll(STDOUT_FILENO, "\033]0;\007\033[23;0t");
    if (signalsInstalled_) tty_signals::uninstall();
}

void TtyBackend::followResize() {
    if (!tty_signals::takeResize()) return;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    // Whatever was on the terminal may be gone or moved: paint it all again.
    clear();
    shown_.invalidate();
    paintedChanges_.reset();
    noticeShown_ = false;
    cursorMode_.reset();
    tooSmall_ = !tooSmallNotice(COLS, LINES, program_).empty();
}

void TtyBackend::showTooSmallNotice() {
    if (noticeShown_) return;
    erase();
    attrset(A_NORMAL);
    int row = 0;
    for (const std::string& line : tooSmallNotice(COLS, LINES, program_)) {
        if (row >= LINES) break;
        mvaddnstr(row++, 0, line.c_str(), COLS);
    }
    curs_set(0);
    cursorMode_.reset();
    refresh();
    noticeShown_ = true;
    // The console's screen goes on changing in memory; it is painted whole
    // once the terminal is big enough again.
    shown_.invalidate();
    paintedChanges_.reset();
}

void TtyBackend::render(const Screen& screen) {
    followResize();
    if (tooSmall_) {
        showTooSmallNotice();
        return;
    }
    CursorState cursor{screen.cursorVisible(), screen.row(), screen.col()};
    if (paintedChanges_ == screen.changes() && cursor == cursor_) return;
    for (const ShownScreen::Change& change : shown_.update(screen)) paintCell(change);
    if (screen.bellCount() > bellsRung_) beep();
    bellsRung_ = screen.bellCount();
    placeCursor(screen);
    cursor_ = cursor;
    paintedChanges_ = screen.changes();
    refresh();
}

int TtyBackend::terminalRows() const { return LINES; }

int TtyBackend::terminalCols() const { return COLS; }

void TtyBackend::paintCell(const ShownScreen::Change& change) {
    if (change.row > LINES || change.col > COLS) return;
    const Cell& cell = change.cell;
    wchar_t glyph[2] = {static_cast<wchar_t>(cp437ToUnicode[cell.code]), L'\0'};
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (colours_ > 0) {
        TerminalColours tc = mapColours(cell.fg, cell.bg, colours_);
        ColourPairs::Lookup lookup = pairs_.pairFor(tc.fg, tc.bg);
        if (lookup.isNew) init_pair(static_cast<short>(lookup.pair), static_cast<short>(tc.fg),
                                    static_cast<short>(tc.bg));
        pair = static_cast<short>(lookup.pair);
        if (tc.bold) attrs |= A_BOLD;
    } else {
        TerminalColours tc = mapColours(cell.fg, cell.bg, 0);
        if (tc.bold) attrs |= A_BOLD;
        if (tc.reverse) attrs |= A_REVERSE;
    }
    cchar_t cc{};
    setcchar(&cc, glyph, attrs, pair, nullptr);
    // The bottom-right cell cannot move the cursor on; the glyph is placed
    // all the same, so the result is not checked.
    mvadd_wch(change.row - 1, change.col - 1, &cc);
}

void TtyBackend::placeCursor(const Screen& screen) {
    int mode = screen.cursorVisible() ? 1 : 0;
    if (cursorMode_ != mode) {
        curs_set(mode);
        cursorMode_ = mode;
    }
    move(screen.row() - 1, screen.col() - 1);
}

Key TtyBackend::poll() {
    if (clock_ != nullptr) clock_->waits().serviceIfDue(clock_->elapsed());
    if (peeked_) {
        const Key key = *peeked_;
        peeked_.reset();
        return key;
    }
    readInput();
    applyEscapeDelay();
    return decoder_.next().value_or(Key::none());
}

void TtyBackend::attachClock(Clock& clock, const Screen& screen) {
    if (clock_ != nullptr) clock_->waits().remove(*this);
    clock_ = &clock;
    painted_ = &screen;
    clock.waits().add(*this);
}

void TtyBackend::wakeHandles(std::vector<WaitHandle>& handles) {
    if (!inputClosed_) handles.push_back(STDIN_FILENO);
    if (const int resize = tty_signals::resizeWakeFd(); resize >= 0) handles.push_back(resize);
}

double TtyBackend::nextDeadline(double now) {
    return decoder_.pending() ? now + secondsUntilEscapeDelay() : kNoDeadline;
}

bool TtyBackend::holdsInput() {
    if (!peeked_) peeked_ = decoder_.next();
    return peeked_.has_value();
}

void TtyBackend::service(double) {
    readInput();
    applyEscapeDelay();
    if (painted_ != nullptr) render(*painted_);
}

void TtyBackend::setTitle(std::string_view title) {
    const char* term = std::getenv("TERM");
    if (term == nullptr || !takesTitle(term)) return;
    // What ncurses holds goes out first, so the title does not land inside
    // one of its sequences.
    refresh();
    std::fflush(stdout);
    if (!titleSaved_) writeAll(STDOUT_FILENO, "\033[22;0t");  // the title as it was, kept
    titleSaved_ = true;
    writeAll(STDOUT_FILENO, titleSequence(title));
}

void TtyBackend::readInput() {
    if (inputClosed_) return;
    // A few reads at most: a long paste is taken over several polls
    // rather than holding the console here.
    for (int reads = 0; reads < 4; ++reads) {
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        int ready = ::poll(&fd, 1, 0);
        if (ready <= 0) return;  // nothing, or a signal (a resize) woke us
        if ((fd.revents & POLLIN) == 0) {
            // Hang-up or error without data: the keyboard is gone.
            inputClosed_ = (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
            return;
        }
        unsigned char bytes[256];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            inputClosed_ = true;
            return;
        }
        for (ssize_t i = 0; i < n; ++i) decoder_.feed(bytes[i]);
        lastByte_ = std::chrono::steady_clock::now();
    }
}

void TtyBackend::applyEscapeDelay() {
    if (decoder_.pending() && std::chrono::steady_clock::now() - lastByte_ >= kEscapeDelay) {
        decoder_.timeout();
    }
}

double TtyBackend::secondsUntilEscapeDelay() const {
    const std::chrono::duration<double> left =
        kEscapeDelay - (std::chrono::steady_clock::now() - lastByte_);
    return std::max(0.0, left.count());
}

}  // namespace platform
