// A whole console on test parts: the simulated card at 0x300 under a
// virtual clock, a scripted keyboard, an in-memory folder and printer.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "cardsim/simulated_card.h"
#include "console/console.h"
#include "support/scripted_keyboard.h"
#include "support/recording_ports.h"

namespace testing_support {

// Thrown when a scenario waits for a key the script does not hold. It is
// deliberately not a std::exception, so the console's fault handler never
// swallows it.
struct ScriptEnded {};

class MemoryFolder final : public platform::ProgramFolder {
public:
    std::optional<platform::FolderListing> list(std::string_view extension) override;
    std::optional<std::string> read(std::string_view fileName) override;
    bool replace(std::string_view fileName, std::string_view bytes, std::string& reason) override;

    std::map<std::string, std::string> files;  // name -> bytes
    bool failWrites = false;
    bool failListing = false;
    std::uint64_t freeBytes = 1457664;
};

class MemoryPrinter final : public platform::Printer {
public:
    bool printJob(const platform::PrintJob& job, std::string& reason) override {
        if (whilePrinting) whilePrinting();
        titles.emplace_back(job.title);
        if (fail) {
            reason = "printer not ready";
            return false;
        }
        jobs.emplace_back(job.bytes);
        return true;
    }
    std::vector<std::string> jobs;
    std::vector<std::string> titles;  // of every job offered, taken or not
    // Runs while the job is being sent (a key typed then, say).
    std::function<void()> whilePrinting;
    bool fail = false;
};

// Owns every part; `console` is ready to use. The key script throws
// ScriptEnded when a scenario would otherwise wait for ever.
struct ConsoleFixture {
    explicit ConsoleFixture(cardsim::CardOptions options = {});

    platform::VirtualClock clock;
    cardsim::SimulatedCard card;
    platform::RecordingPorts ports;
    platform::Screen screen;
    platform::ScriptedKeyboard keys;
    MemoryFolder folder;
    MemoryPrinter printer;
    console::Console console;

    // The text of a screen row from fromCol to toCol, as CP437 bytes.
    std::string row(int r, int fromCol = 1, int toCol = 80) const {
        return screen.rowText(r, fromCol, toCol);
    }
    // The colours of a cell as "f/b", e.g. "15/1", on this screen or on a
    // copy of it kept from an earlier moment.
    static std::string colours(const platform::Screen& s, int r, int col) {
        const platform::Cell& cell = s.cell(r, col);
        return std::to_string(cell.fg) + "/" + std::to_string(cell.bg);
    }
    std::string colours(int r, int col) const { return colours(screen, r, col); }
    // A text without its trailing blanks.
    static std::string trimmed(std::string text) {
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    }
    // Sets program line k's fields.
    void setLine(int k, std::string command, std::string p1 = {}, std::string p2 = {},
                 std::string comment = {});
};

}  // namespace testing_support
