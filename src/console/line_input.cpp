#include "console/line_input.h"

#include <cmath>
#include <vector>

#include "console/number_text.h"

namespace console {

using platform::Key;

platform::Key waitForKey(platform::Keyboard& keyboard, platform::Clock& clock) {
    for (;;) {
        Key key = keyboard.poll();
        if (key.present()) return key;
        clock.idle(platform::WaitFor::key());
    }
}

void WaitAnyKey(Console& c) { waitForKey(c.keyboard, c.clock); }

void waitSeconds(platform::Clock& clock, double seconds) {
    const double start = clock.elapsed();
    const platform::WaitFor what = platform::WaitFor::until(start + seconds);
    while (clock.elapsed() - start < seconds) clock.idle(what);
}

namespace {

struct EchoedCell {
    int row;
    int col;
};

// Echoed characters remember their cells so Backspace can blank them; a
// scroll moves every remembered cell up one row.
class Echo {
public:
    explicit Echo(platform::Screen& screen) : screen_(screen), scrolls_(screen.scrollCount()) {}

    void put(std::uint8_t code) {
        screen_.putChar(code);
        follow();
        cells_.push_back({screen_.lastPutRow(), screen_.lastPutCol()});
    }
    void eraseLast() {
        if (cells_.empty()) return;
        EchoedCell last = cells_.back();
        cells_.pop_back();
        if (last.row < 1) return;  // scrolled off the top
        screen_.locate(last.row, last.col);
        screen_.putChar(' ');
        follow();
        screen_.locate(last.row, last.col);
    }

private:
    void follow() {
        for (; scrolls_ < screen_.scrollCount(); ++scrolls_) {
            for (EchoedCell& cell : cells_) --cell.row;
        }
    }

    platform::Screen& screen_;
    long scrolls_;
    std::vector<EchoedCell> cells_;
};

}  // namespace

std::string readEntryLine(platform::Screen& screen, platform::Keyboard& keyboard,
                          platform::Clock& clock) {
    std::string entry;
    Echo echo(screen);
    screen.setCursorVisible(true);
    for (;;) {
        Key key = waitForKey(keyboard, clock);
        if (key.kind != Key::Kind::Char) continue;
        std::uint8_t c = key.code;
        if (c == platform::kEnter) break;
        if (c == platform::kBackspace) {
            if (!entry.empty()) {
                entry.pop_back();
                echo.eraseLast();
            }
        } else if (c == platform::kEsc) {
            while (!entry.empty()) {
                entry.pop_back();
                echo.eraseLast();
            }
        } else if (c == platform::kTab || c >= 32) {
            if (entry.size() >= kMaxEntryLength) {
                screen.bell();
                continue;
            }
            echo.put(c == platform::kTab ? ' ' : c);
            entry.push_back(static_cast<char>(c));
        }
    }
    screen.setCursorVisible(false);
    screen.newLine();
    return entry;
}

std::optional<std::string> entryItem(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
    std::string_view rest = raw.substr(i);
    if (!rest.empty() && rest.front() == '"') {
        std::size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) return std::string(rest.substr(1));
        std::string_view after = rest.substr(close + 1);
        for (char c : after) {
            if (c != ' ' && c != '\t') return std::nullopt;
        }
        return std::string(rest.substr(1, close - 1));
    }
    if (rest.find(',') != std::string_view::npos) return std::nullopt;
    std::size_t end = rest.size();
    while (end > 0 && (rest[end - 1] == ' ' || rest[end - 1] == '\t')) --end;
    return std::string(rest.substr(0, end));
}

std::optional<float> entryNumber(std::string_view item, bool quoted) {
    if (quoted) return std::nullopt;
    if (item.empty()) return 0.0f;
    // One number and nothing else.
    if (numberLength(item) != item.size()) return std::nullopt;
    const double value = numberValue(item);
    if (!std::isfinite(value) || std::fabs(value) > kLargestNumber) return std::nullopt;
    return static_cast<float>(value);
}

namespace {

bool startsQuoted(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
    return i < raw.size() && raw[i] == '"';
}

void redoFromStart(platform::Screen& screen) { screen.printLine("Redo from start"); }

}  // namespace

std::string inputText(platform::Screen& screen, platform::Keyboard& keyboard,
                      platform::Clock& clock, std::string_view prompt) {
    for (;;) {
        screen.print(prompt);
        screen.print("? ");
        std::string raw = readEntryLine(screen, keyboard, clock);
        if (auto item = entryItem(raw)) return *item;
        redoFromStart(screen);
    }
}

float inputNumber(platform::Screen& screen, platform::Keyboard& keyboard,
                  platform::Clock& clock, std::string_view prompt) {
    for (;;) {
        screen.print(prompt);
        screen.print("? ");
        std::string raw = readEntryLine(screen, keyboard, clock);
        if (auto item = entryItem(raw)) {
            if (auto value = entryNumber(*item, startsQuoted(raw))) return *value;
        }
        redoFromStart(screen);
    }
}

}  // namespace console
