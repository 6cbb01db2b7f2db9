#include "platform/win32/console_backend.h"

#include <windows.h>

#include <algorithm>
#include <csignal>
#include <cwchar>
#include <vector>

#include "platform/console_model.h"
#include "platform/cp437.h"
#include "platform/win32/win32_text.h"

namespace platform {

namespace {

using win32::toWide;

constexpr int kTitleLength = 1024;

HANDLE asHandle(void* p) { return static_cast<HANDLE>(p); }

// What the Ctrl-Break and close handler and the crash filter need to give
// the console back. They run outside the backend (another thread, or a
// crash), so this is the one static of the backend; it is set while a
// backend is open and read by restoreConsole() only.
struct SavedConsole {
    HANDLE input = nullptr;
    HANDLE originalBuffer = nullptr;
    DWORD inputMode = 0;
    CONSOLE_CURSOR_INFO cursor{25, TRUE};
    wchar_t title[kTitleLength] = {};
    volatile LONG open = 0;  // 1 while the console is ours
};
SavedConsole saved;

// Puts the window's own buffer, input mode and title back; once only,
// whichever way out comes first.
void restoreConsole() {
    if (InterlockedExchange(&saved.open, 0) != 1) return;
    SetConsoleActiveScreenBuffer(saved.originalBuffer);
    // Showing the old buffer again does not show its cursor again on every
    // console (Wine's keeps the hidden cursor of the console's own buffer):
    // its cursor is set once more, as it was found.
    SetConsoleCursorInfo(saved.originalBuffer, &saved.cursor);
    SetConsoleMode(saved.input, saved.inputMode);
    SetConsoleTitleW(saved.title);
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:  // sent by another program; a typed Ctrl-C is a key
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            restoreConsole();
            ExitProcess(STATUS_CONTROL_C_EXIT);
        default:
            return FALSE;
    }
}

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
    restoreConsole();
    return previousFilter != nullptr ? previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int) { restoreConsole(); }

CHAR_INFO charInfo(const Cell& cell) {
    CHAR_INFO info{};
    info.Char.UnicodeChar = static_cast<WCHAR>(cp437ToUnicode[cell.code]);
    info.Attributes = consoleAttribute(cell.fg, cell.bg);
    return info;
}

void writeRow(HANDLE buffer, const std::vector<CHAR_INFO>& cells, int row, int firstCol) {
    COORD size{static_cast<SHORT>(cells.size()), 1};
    COORD from{0, 0};
    SMALL_RECT region{static_cast<SHORT>(firstCol - 1), static_cast<SHORT>(row - 1),
                      static_cast<SHORT>(firstCol - 1 + static_cast<int>(cells.size()) - 1),
                      static_cast<SHORT>(row - 1)};
    WriteConsoleOutputW(buffer, cells.data(), size, from, &region);
}

}  // namespace

std::unique_ptr<ConsoleBackend> ConsoleBackend::open(std::string& error) {
    std::unique_ptr<ConsoleBackend> backend(new ConsoleBackend());
    if (!backend->start(error)) return nullptr;
    return backend;
}

bool ConsoleBackend::start(std::string& error) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD inputMode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleMode(input, &inputMode) || !GetConsoleScreenBufferInfo(output, &info)) {
        error = "a console is needed on standard input and output";
        return false;
    }
    if (saved.open != 0) {
        error = "the console is already in use by this program";
        return false;
    }
    HANDLE buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer == INVALID_HANDLE_VALUE) {
        error = "the console would not give a screen buffer";
        return false;
    }
    saved.input = input;
    saved.originalBuffer = output;
    saved.inputMode = inputMode;
    if (!GetConsoleCursorInfo(output, &saved.cursor)) saved.cursor = CONSOLE_CURSOR_INFO{25, TRUE};
    if (GetConsoleTitleW(saved.title, kTitleLength) == 0) saved.title[0] = L'\0';
    InterlockedExchange(&saved.open, 1);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    previousFilter = SetUnhandledExceptionFilter(onCrash);
    std::signal(SIGABRT, onAbort);
    installed_ = true;
    input_ = input;
    buffer_ = buffer;

    SetConsoleActiveScreenBuffer(buffer);
    // Keys as events, no echo, no line editing, Ctrl-C a key like any
    // other, and no quick-edit selection: a click in the window would
    // otherwise hold the console's output until the operator pressed a key.
    SetConsoleMode(input, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    fitWindow();
    return true;
}

ConsoleBackend::~ConsoleBackend() {
    if (clock_ != nullptr) clock_->waits().remove(*this);
    if (!installed_) return;
    restoreConsole();
    std::signal(SIGABRT, SIG_DFL);
    SetUnhandledExceptionFilter(previousFilter);
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    CloseHandle(asHandle(buffer_));
}

void ConsoleBackend::fitWindow() {
    HANDLE buffer = asHandle(buffer_);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return;
    // A buffer may never be smaller than its window: shrink the window into
    // 80x25 first, then size the buffer, then open the window to all of it
    // (refused where the display cannot show 80x25: the notice says so).
    const int cols = info.srWindow.Right - info.srWindow.Left + 1;
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    SMALL_RECT inside{0, 0, static_cast<SHORT>(std::min(cols, Screen::kCols) - 1),
                      static_cast<SHORT>(std::min(rows, Screen::kRows) - 1)};
    SetConsoleWindowInfo(buffer, TRUE, &inside);
    SetConsoleScreenBufferSize(buffer, COORD{Screen::kCols, Screen::kRows});
    SMALL_RECT whole{0, 0, Screen::kCols - 1, Screen::kRows - 1};
    SetConsoleWindowInfo(buffer, TRUE, &whole);
}

bool ConsoleBackend::windowTooSmall(int& cols, int& rows) const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(asHandle(buffer_), &info)) return false;
    cols = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return !tooSmallNotice(cols, rows).empty();
}

void ConsoleBackend::showTooSmallNotice(int cols, int rows) {
    if (noticeShown_) return;
    HANDLE buffer = asHandle(buffer_);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD written = 0;
    FillConsoleOutputCharacterW(buffer, L' ', cells, COORD{0, 0}, &written);
    FillConsoleOutputAttribute(buffer, consoleAttribute(7, 0), cells, COORD{0, 0}, &written);
    int row = info.srWindow.Top;
    for (const std::string& line : tooSmallNotice(cols, rows)) {
        if (row > info.srWindow.Bottom) break;
        std::wstring text = toWide(line);
        WriteConsoleOutputCharacterW(buffer, text.data(), static_cast<DWORD>(text.size()),
                                     COORD{info.srWindow.Left, static_cast<SHORT>(row++)},
                                     &written);
    }
    CONSOLE_CURSOR_INFO cursor{25, FALSE};
    SetConsoleCursorInfo(buffer, &cursor);
    noticeShown_ = true;
    // The console's screen goes on changing in memory; it is painted whole
    // once the window is big enough again.
    shown_.invalidate();
    paintedChanges_.reset();
    cursor_.reset();
}

void ConsoleBackend::render(const Screen& screen) {
    int cols = 0;
    int rows = 0;
    if (windowTooSmall(cols, rows)) {
        showTooSmallNotice(cols, rows);
        return;
    }
    if (noticeShown_ || resized_) repaintWhole();
    CursorState cursor{screen.cursorVisible(), screen.row(), screen.col()};
    if (paintedChanges_ == screen.changes() && cursor_ == cursor) return;
    paintChanges(screen);
    if (screen.bellCount() > bellsRung_) {
        DWORD written = 0;
        WriteConsoleW(asHandle(buffer_), L"\a", 1, &written, nullptr);
    }
    bellsRung_ = screen.bellCount();
    placeCursor(screen);
    cursor_ = cursor;
    paintedChanges_ = screen.changes();
}

void ConsoleBackend::repaintWhole() {
    // The window was smaller than 80x25, or changed its size: the console may
    // have moved or resized the buffer and left pieces of the notice or of an
    // old layout in it. The buffer is set to 80x25 again and cleared, and
    // the next paint writes every cell.
    noticeShown_ = false;
    resized_ = false;
    fitWindow();
    HANDLE buffer = asHandle(buffer_);
    DWORD written = 0;
    const DWORD cells = DWORD{Screen::kCols} * DWORD{Screen::kRows};
    FillConsoleOutputCharacterW(buffer, L' ', cells, COORD{0, 0}, &written);
    FillConsoleOutputAttribute(buffer, consoleAttribute(7, 0), cells, COORD{0, 0}, &written);
    shown_.invalidate();
    paintedChanges_.reset();
    cursor_.reset();
}

void ConsoleBackend::paintChanges(const Screen& screen) {
    // One write per changed row, from its first to its last changed cell.
    const std::vector<ShownScreen::Change> changes = shown_.update(screen);
    std::vector<CHAR_INFO> cells;
    for (std::size_t i = 0; i < changes.size();) {
        const int row = changes[i].row;
        const int first = changes[i].col;
        int last = first;
        while (i < changes.size() && changes[i].row == row) last = changes[i++].col;
        cells.clear();
        for (int col = first; col <= last; ++col) cells.push_back(charInfo(screen.cell(row, col)));
        writeRow(asHandle(buffer_), cells, row, first);
    }
}

void ConsoleBackend::placeCursor(const Screen& screen) {
    HANDLE buffer = asHandle(buffer_);
    if (!cursor_ || cursor_->visible != screen.cursorVisible()) {
        CONSOLE_CURSOR_INFO info{25, screen.cursorVisible() ? TRUE : FALSE};
        SetConsoleCursorInfo(buffer, &info);
    }
    SetConsoleCursorPosition(buffer, COORD{static_cast<SHORT>(screen.col() - 1),
                                           static_cast<SHORT>(screen.row() - 1)});
}

Key ConsoleBackend::poll() {
    if (clock_ != nullptr) clock_->waits().serviceIfDue(clock_->elapsed());
    if (keys_.empty()) readInput();
    if (keys_.empty()) return Key::none();
    Key key = keys_.front();
    keys_.pop_front();
    return key;
}

void ConsoleBackend::attachClock(Clock& clock, const Screen& screen) {
    if (clock_ != nullptr) clock_->waits().remove(*this);
    clock_ = &clock;
    painted_ = &screen;
    clock.waits().add(*this);
}

void ConsoleBackend::wakeHandles(std::vector<WaitHandle>& handles) { handles.push_back(input_); }

void ConsoleBackend::service(double) {
    // Every waiting event is taken, keys or not: an event left in the
    // queue would keep the input handle signalled and the waits awake.
    readInput();
    if (painted_ != nullptr) render(*painted_);
}

void ConsoleBackend::setTitle(std::string_view title) {
    std::wstring wide = toWide(title.substr(0, 200));
    SetConsoleTitleW(wide.c_str());
}

void ConsoleBackend::readInput() {
    HANDLE input = asHandle(input_);
    // A few reads at most: a long paste is taken over several polls
    // rather than holding the console here.
    for (int reads = 0; reads < 4; ++reads) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(input, &waiting) || waiting == 0) return;
        INPUT_RECORD records[64];
        DWORD got = 0;
        if (!ReadConsoleInputW(input, records, 64, &got) || got == 0) return;
        for (DWORD i = 0; i < got; ++i) {
            if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) {
                const COORD size = records[i].Event.WindowBufferSizeEvent.dwSize;
                // The buffer's own size, as fitWindow() sets it, needs nothing.
                if (size.X != Screen::kCols || size.Y != Screen::kRows) resized_ = true;
            }
            if (records[i].EventType != KEY_EVENT) continue;
            const KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
            std::optional<Key> key = dosKey({event.bKeyDown != FALSE, event.wVirtualKeyCode,
                                             event.wVirtualScanCode,
                                             static_cast<char16_t>(event.uChar.UnicodeChar),
                                             event.dwControlKeyState});
            if (!key) continue;
            for (WORD n = 0; n < std::max<WORD>(event.wRepeatCount, 1); ++n) {
                if (keys_.size() < kMaxQueued) keys_.push_back(*key);
            }
        }
    }
}

}  // namespace platform
