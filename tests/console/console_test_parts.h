// Minimal machine parts for console tests that need no card.
#pragma once

#include "console/console.h"

namespace console_test {

struct EmptyBus final : platform::PortIo {
    // Each port reads as all bits set, the usual value of a bus on which no card answers, and
    // writes vanish.
    std::uint8_t in8(std::uint16_t) override { return 0xFF; }
    void out8(std::uint16_t, std::uint8_t) override {}
};

struct NoFolder final : platform::ProgramFolder {
    std::optional<platform::FolderListing> list(std::string_view) override { return std::nullopt; }
    std::optional<std::string> read(std::string_view) override { return std::nullopt; }
    // A refusal fills the reason as well as returning false, so code that shows the reason has
    // text to show.
    bool replace(std::string_view, std::string_view, std::string& reason) override {
        reason = "no folder";
        return false;
    }
};

struct NoPrinter final : platform::Printer {
    bool printJob(std::string_view, std::string& reason) override {
        reason = "no printer";
        return false;
    }
};

struct ScriptEnded {};

struct Parts {
    // Once the scripted keys run out, the exception unwinds whatever console loop is still asking
    // for input, instead of leaving the test waiting for a key.
    Parts() {
        keys.onEmpty([] { throw ScriptEnded{}; });
    }
    platform::VirtualClock clock;
    EmptyBus bus;
    NoFolder folder;
    NoPrinter printer;
    platform::Screen screen;
    platform::ScriptedKeyboard keys;
    // Built from the parts above. Members are constructed in declaration order, so the console has
    // to stay declared after them.
    console::Console console{{screen, keys, clock, bus, printer, folder}};

    std::string row(int r, int from = 1, int to = 80) const { return screen.rowText(r, from, to); }
    // Colours of a cell as "f/b".
    std::string colours(int r, int col) const {
        const platform::Cell& cell = screen.cell(r, col);
        return std::to_string(cell.fg) + "/" + std::to_string(cell.bg);
    }
};

}  // namespace console_test
