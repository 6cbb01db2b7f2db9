// indexcon: picks the machine parts from the command line and runs the
// console on them.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/options.h"
#include "cardsim/simulated_card.h"
#include "console/console.h"
#include "platform/clock.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/direct_ports.h"
#include "platform/linux/directory_folder.h"
#include "platform/linux/lp_printer.h"
#include "platform/trace/port_trace.h"
#include "platform/screen.h"
#include "platform/linux/tty_backend.h"
#include "shell/shell.h"

namespace {

constexpr int kDefaultBoardAddress = 0x300;

struct CardSide {
    std::unique_ptr<platform::PortIo> card;
    std::unique_ptr<platform::PortTrace> trace;
    platform::PortIo* ports = nullptr;
    std::string title;
};

// The port side the options ask for; on failure `error` is set.
CardSide openCardSide(const app::Options& options, platform::Clock& clock, std::string& error) {
    CardSide side;
    if (options.card == app::Options::Card::Ports) {
        side.card = platform::openDirectPorts(kDefaultBoardAddress, error);
        side.title = "indexcon - card on direct ports";
    } else {
        side.card = std::make_unique<cardsim::SimulatedCard>(clock, options.simCard);
        side.title = "indexcon - simulated card";
    }
    if (!side.card) return side;
    side.ports = side.card.get();
    if (!options.traceFile.empty()) {
        side.trace = platform::PortTrace::open(*side.card, clock, options.traceFile, error);
        if (!side.trace) {
            error = "indexcon: " + error;
            return CardSide{};
        }
        side.ports = side.trace.get();
    }
    return side;
}

}  // namespace

int main(int argc, char** argv) {
    app::CommandLine commandLine;
    const app::ParseOutcome parsed =
        commandLine.parse(std::vector<std::string>(argv + 1, argv + argc));
    std::cout << parsed.out;
    std::cerr << parsed.err;
    if (!parsed.run) return parsed.exitStatus;
    const app::Options& options = commandLine.options();

    // A file-size limit must not end the console in the middle of a save:
    // the write then fails and the operator is told the program was not saved.
    std::signal(SIGXFSZ, SIG_IGN);

    platform::SystemClock clock;
    std::string error;
    CardSide side = openCardSide(options, clock, error);
    if (!side.ports) {
        std::cerr << error << "\n";
        return 2;
    }
    // The clock and the screen outlive the terminal, which is registered
    // with the clock's waits and paints the screen.
    platform::Screen screen;
    std::unique_ptr<platform::TtyBackend> terminal = platform::TtyBackend::open(error);
    if (!terminal) {
        std::cerr << "indexcon: " << error << "\n";
        return 2;
    }
    terminal->attachClock(clock, screen);
    terminal->setTitle(side.title);
    platform::DirectoryFolder folder;
    platform::LpPrinter printer;
    console::Console console({screen, *terminal, clock, *side.ports, printer, folder});
    int status = shell::runConsole(console);
    terminal->render(screen);
    return status;
}
