// The real text screen and keyboard: paints a Screen (the console's 80x25,
// or one of the terminal's size) on the terminal
// with ncursesw (code-page-437 glyphs as Unicode, the 16 DOS colours) and
// reads the terminal's keys from stdin as DOS keys. It is a source of the
// console's waits: a key or a resize wakes a sleeping wait at once, the
// screen is painted before every wait sleeps, and the keyboard poll carries
// the busy path that services every source each kServiceInterval (so a
// screen changed during a run that never idles still reaches the terminal).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/tty_model.h"
#include "platform/wait_source.h"

namespace platform {

class TtyBackend final : public Keyboard, public WaitSource {
public:
    // Takes over the terminal on stdin/stdout. Nothing (and `error` says
    // why) when they are no terminal, or another backend is open. `program`
    // is the name the notice of a too small terminal gives.
    static std::unique_ptr<TtyBackend> open(std::string& error,
                                            std::string_view program = "indexcon");
    // Gives the terminal back as it was found.
    ~TtyBackend() override;
    TtyBackend(const TtyBackend&) = delete;
    TtyBackend& operator=(const TtyBackend&) = delete;

    // Sends the cells changed since the last render, places or hides the
    // cursor and rings the bell if the screen's bell count grew. While the
    // terminal is smaller than 80x25 it shows a notice instead. Cells
    // beyond the terminal's edge are not shown.
    void render(const Screen& screen);
    // Takes a resize of the terminal now rather than at the next render, so
    // that a screen of the terminal's size can follow it before it is drawn.
    void followResize();
    // The terminal's size as the last render or followResize() found it.
    int terminalRows() const;
    int terminalCols() const;
    // The next key typed, without waiting; Key::none() when there is none.
    // Services the clock's wait sources when kServiceInterval has passed.
    Key poll() override;
    // Registers the backend with the clock's waits, painting `screen`;
    // both must outlive the backend.
    void attachClock(Clock& clock, const Screen& screen);
    // The terminal's side of a wait: stdin and the resize signal wake it,
    // the escape delay is its deadline, a decoded key is held input.
    void wakeHandles(std::vector<WaitHandle>& handles) override;
    double nextDeadline(double now) override;
    bool holdsInput() override;
    // Takes the bytes typed, ends a lone Esc whose delay is over and paints.
    void service(double now) override;
    // The terminal window's title, on terminals that take one.
    void setTitle(std::string_view title);

private:
    struct CursorState {
        bool visible = false;
        int row = 0;
        int col = 0;
        constexpr bool operator==(const CursorState&) const = default;
    };
    using Moment = std::chrono::steady_clock::time_point;

    explicit TtyBackend(std::string_view program) : program_(program) {}
    bool start(std::string& error);
    void showTooSmallNotice();
    void paintCell(const ShownScreen::Change& change);
    void placeCursor(const Screen& screen);
    // Reads what stdin has, without waiting.
    void readInput();
    void applyEscapeDelay();
    double secondsUntilEscapeDelay() const;

    std::string program_;
    void* screen_ = nullptr;  // ncurses' SCREEN, kept opaque to callers
    bool signalsInstalled_ = false;
    bool titleSaved_ = false;  // the title the terminal had is pushed on its stack
    int colours_ = 0;
    ColourPairs pairs_{0};
    ShownScreen shown_;
    bool tooSmall_ = false;
    bool noticeShown_ = false;
    std::optional<std::uint64_t> paintedChanges_;
    CursorState cursor_;
    std::optional<int> cursorMode_;  // what curs_set() was last given
    int bellsRung_ = 0;
    KeyDecoder decoder_;
    std::optional<Key> peeked_;  // taken from the decoder by holdsInput()
    Clock* clock_ = nullptr;
    const Screen* painted_ = nullptr;  // the screen attachClock() was given
    Moment lastByte_{};
    bool inputClosed_ = false;
};

}  // namespace platform
