// The real text screen and keyboard: paints the 80x25 Screen on the terminal
// with ncursesw (code-page-437 glyphs as Unicode, the 16 DOS colours) and
// reads the terminal's keys from stdin as DOS keys. Between polls the
// console's clock waits here, so waiting costs no CPU and a key is acted on
// at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/linux/system_clock.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/tty_model.h"

namespace platform {

class TtyBackend final : public Keyboard {
public:
    // Takes over the terminal on stdin/stdout. Nothing (and `error` says
    // why) when they are no terminal, or another backend is open.
    static std::unique_ptr<TtyBackend> open(std::string& error);
    // Gives the terminal back as it was found.
    ~TtyBackend() override;
    TtyBackend(const TtyBackend&) = delete;
    TtyBackend& operator=(const TtyBackend&) = delete;

    // Sends the cells changed since the last render, places or hides the
    // cursor and rings the bell if the screen's bell count grew. While the
    // terminal is smaller than 80x25 it shows a notice instead.
    void render(const Screen& screen);
    // The next key typed, without waiting; Key::none() when there is none.
    Key poll() override;
    // One idle moment of the console: render, then wait at most about 10 ms
    // for a byte from the keyboard.
    void waitBriefly(const Screen& screen);
    // Makes waitBriefly(screen) what clock.idle() does.
    void attachClock(SystemClock& clock, const Screen& screen);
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

    TtyBackend() = default;
    bool start(std::string& error);
    void followResize();
    void showTooSmallNotice();
    void paintCell(const ShownScreen::Change& change);
    void placeCursor(const Screen& screen);
    // Reads what stdin has, waiting at most `waitMs` for the first byte.
    void readInput(int waitMs);
    void applyEscapeDelay();
    int msUntilEscapeDelay() const;

    void* screen_ = nullptr;  // ncurses' SCREEN, kept opaque to callers
    bool signalsInstalled_ = false;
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
    Moment lastByte_{};
    bool inputClosed_ = false;
};

}  // namespace platform
