// The console's line input fed arbitrary key streams. Each input is read as
// keys (a 0 byte followed by a scan code is an extended key, every other
// byte a character) and answered to questions asked at a cursor position
// taken from the first bytes, so echoing at the screen's last cells and
// scrolling are reached too. The run ends when the keys are used up.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "console/line_input.h"
#include "fuzz/fuzz_check.h"
#include "platform/clock.h"
#include "support/scripted_keyboard.h"
#include "platform/screen.h"

namespace {

struct KeysUsedUp {};

void checkCursor(const platform::Screen& screen) {
    FUZZ_CHECK(screen.row() >= 1 && screen.row() <= platform::Screen::kRows, "cursor row");
    FUZZ_CHECK(screen.col() >= 1 && screen.col() <= platform::Screen::kCols, "cursor column");
    FUZZ_CHECK(screen.lastPutRow() >= 1 && screen.lastPutRow() <= platform::Screen::kRows,
               "last written row");
    FUZZ_CHECK(screen.lastPutCol() >= 1 && screen.lastPutCol() <= platform::Screen::kCols,
               "last written column");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::uint8_t questionKinds = data[0];
    const int startRow = 1 + data[1] % platform::Screen::kRows;
    const int startCol = 1 + data[2] % platform::Screen::kCols;

    platform::ScriptedKeyboard keyboard;
    for (std::size_t i = 3; i < size; ++i) {
        if (data[i] == 0 && i + 1 < size) {
            keyboard.push(platform::Key::ext(data[++i]));
        } else {
            keyboard.push(platform::Key::ch(data[i]));
        }
    }
    keyboard.onEmpty([] { throw KeysUsedUp{}; });

    platform::Screen screen;
    platform::VirtualClock clock;
    screen.locate(startRow, startCol);
    try {
        for (int question = 0;; ++question) {
            const bool numeric = (questionKinds >> (question % 8)) & 1;
            const long idleBefore = clock.idleCount();
            if (numeric) {
                const float value = console::inputNumber(screen, keyboard, clock, "VALUE");
                FUZZ_CHECK(std::isfinite(value), "a numeric answer is a finite number");
            } else {
                const std::string text = console::inputText(screen, keyboard, clock, "NAME");
                FUZZ_CHECK(text.size() <= console::kMaxEntryLength, "answer within the entry length");
            }
            // A question that had its keys waiting never idles.
            FUZZ_CHECK(clock.idleCount() == idleBefore, "no idling while keys are waiting");
            checkCursor(screen);
        }
    } catch (const KeysUsedUp&) {
    }
    checkCursor(screen);
    return 0;
}
