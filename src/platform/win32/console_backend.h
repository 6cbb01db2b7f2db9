// The real text screen and keyboard on Windows: paints the 80x25 Screen in
// the console window with WriteConsoleOutputW (code-page-437 glyphs as
// Unicode, the 16 DOS colours as console attributes) and reads the
// console's key events as DOS keys. The console runs on a screen buffer of
// its own, so the window's own buffer, size, colours and text come back
// untouched on every way out: a normal end, Ctrl-Break, closing the window
// or a crash. It is a source of the console's waits: a key wakes a sleeping
// wait at once (the console input handle), the screen is painted before
// every wait sleeps, and the keyboard poll carries the busy path that
// services every source each kServiceInterval.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/tty_model.h"
#include "platform/wait_source.h"

namespace platform {

class ConsoleBackend final : public Keyboard, public WaitSource {
public:
    // Takes over the console of standard input and output. Nothing (and
    // `error` says why) when there is no console, or another backend is open.
    static std::unique_ptr<ConsoleBackend> open(std::string& error);
    // Gives the console back as it was found.
    ~ConsoleBackend() override;
    ConsoleBackend(const ConsoleBackend&) = delete;
    ConsoleBackend& operator=(const ConsoleBackend&) = delete;

    // Writes the rows changed since the last render, places or hides the
    // cursor and rings the bell if the screen's bell count grew. While the
    // window is smaller than 80x25 it shows a notice instead.
    void render(const Screen& screen);
    // The next key typed, without waiting; Key::none() when there is none.
    // Services the clock's wait sources when kServiceInterval has passed.
    Key poll() override;
    // Registers the backend with the clock's waits, painting `screen`;
    // both must outlive the backend.
    void attachClock(Clock& clock, const Screen& screen);
    // The console's side of a wait: its input handle wakes it, a key taken
    // from the console but not yet polled is held input.
    void wakeHandles(std::vector<WaitHandle>& handles) override;
    bool holdsInput() override { return !keys_.empty(); }
    // Takes the console's input events and paints.
    void service(double now) override;
    // The console window's title; the old one comes back at the end.
    void setTitle(std::string_view title);

    // Keys taken from the console but not yet polled. Beyond this many,
    // further keys are dropped, as a full DOS type-ahead buffer drops them.
    static constexpr std::size_t kMaxQueued = 1024;

private:
    struct CursorState {
        bool visible = false;
        int row = 0;
        int col = 0;
        constexpr bool operator==(const CursorState&) const = default;
    };

    ConsoleBackend() = default;
    bool start(std::string& error);
    void fitWindow();
    bool windowTooSmall(int& cols, int& rows) const;
    void repaintWhole();
    void showTooSmallNotice(int cols, int rows);
    void paintChanges(const Screen& screen);
    void placeCursor(const Screen& screen);
    // Takes the console's waiting input events, without waiting.
    void readInput();

    void* input_ = nullptr;   // HANDLEs, kept opaque to callers
    void* buffer_ = nullptr;  // the console's own screen buffer
    bool installed_ = false;
    ShownScreen shown_;
    bool noticeShown_ = false;
    bool resized_ = false;  // the console reported a new buffer size
    std::optional<std::uint64_t> paintedChanges_;
    std::optional<CursorState> cursor_;
    int bellsRung_ = 0;
    std::deque<Key> keys_;
    Clock* clock_ = nullptr;
    const Screen* painted_ = nullptr;  // the screen attachClock() was given
};

}  // namespace platform
