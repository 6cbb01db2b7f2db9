// indexcon: picks the machine parts from the command line and runs the
// console on them.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backends.h"
#include "app/card_server_link.h"
#include "app/live_link.h"
#include "app/options.h"
#include "app/tool_commands.h"
#include "cardsim/simulated_card.h"
#include "console/console.h"
#include "files/program_files.h"
#include "files/unsaved_keeping.h"
#include "platform/kept_file.h"
#include "machine/bench_machine.h"
#include "platform/clock.h"
#include "platform/trace/port_trace.h"
#include "platform/screen.h"
#include "platform/visible_text.h"
#include "shell/shell.h"

namespace {

constexpr int kDefaultBoardAddress = 0x300;

struct CardSide {
    std::unique_ptr<machine::BenchMachine> bench;  // behind the simulated card, when asked for
    std::unique_ptr<platform::PortIo> card;
    std::unique_ptr<platform::PortTrace> trace;
    platform::PortIo* ports = nullptr;
    cardsim::SimulatedCard* simulated = nullptr;  // when the card is the simulated one
    app::ServerLink server;  // when a card server serves the card
    std::string title;
};

// The ports of a console whose card a server serves: none.
class NoPorts final : public platform::PortIo {
public:
    std::uint8_t in8(std::uint16_t) override { return 0xFF; }
    void out8(std::uint16_t, std::uint8_t) override {}
};

// The port side the options ask for; on failure `error` is set.
CardSide openCardSide(const app::Options& options, platform::Clock& clock, std::string& error) {
    CardSide side;
    if (options.card == app::Options::Card::Unix || options.card == app::Options::Card::Ssh) {
        side.server = app::openServerLink(options, clock, error);
        if (!side.server.operations) return side;
        // The console's link runs every operation at the server; its ports
        // are never read.
        side.card = std::make_unique<NoPorts>();
        side.ports = side.card.get();
        side.title = side.server.title;
        return side;
    }
    if (options.card == app::Options::Card::Ports) {
        side.card = app::backends::openDirectPorts(kDefaultBoardAddress, error);
        side.title = "indexcon - card on direct ports";
    } else {
        auto simulated = std::make_unique<cardsim::SimulatedCard>(clock, options.simCard);
        if (options.simMachine) {
            side.bench = std::make_unique<machine::BenchMachine>(*options.simMachine);
            simulated->setBench(side.bench.get());
        }
        side.simulated = simulated.get();
        side.card = std::move(simulated);
        side.title = "indexcon - simulated card";
    }
    if (!side.card) return side;
    side.ports = side.card.get();
    if (!options.traceFile.empty()) {
        side.trace = platform::PortTrace::open(*side.card, clock, options.traceFile, error,
                                               platform::visibleText(options.traceFile));
        if (!side.trace) {
            error = "indexcon: " + error;
            return CardSide{};
        }
        side.ports = side.trace.get();
    }
    return side;
}

// The program in memory, when no file holds it, written where the operator
// finds it; said on standard error, where the terminal is back by now.
// False when such a program could not be kept: it is lost.
bool keepUnsavedProgram(const console::ConsoleState& state, const platform::KeptFile& file) {
    const std::optional<std::string> bytes = files::unsavedProgram(state);
    if (!bytes) return true;
    std::string reason;
    if (file.write(*bytes, reason)) {
        std::cerr << file.notice();
        return true;
    }
    std::cerr << file.failureNotice(reason);
    return false;
}

// Keeps a card forecast set on the clock's waits for its own lifetime.
class ForecastRegistration {
public:
    ForecastRegistration(platform::WaitSet& waits, platform::ChangeForecast& forecast)
        : waits_(waits), forecast_(forecast) {
        waits_.setCardForecast(&forecast_);
    }
    ~ForecastRegistration() { waits_.removeCardForecast(forecast_); }
    ForecastRegistration(const ForecastRegistration&) = delete;
    ForecastRegistration& operator=(const ForecastRegistration&) = delete;

private:
    platform::WaitSet& waits_;
    platform::ChangeForecast& forecast_;
};

}  // namespace

int main(int argc, char** argv) {
    app::backends::useByteStreams();
    std::optional<app::backends::Utf8Output> utf8Output(std::in_place);
    app::CommandLine commandLine;
    app::ToolCommands tools(commandLine.app());
    const app::ParseOutcome parsed =
        commandLine.parse(app::backends::arguments(argc, argv));
    std::cout << parsed.out;
    std::cerr << parsed.err;
    if (!parsed.run) return parsed.exitStatus;
    const app::Options& options = commandLine.options();
    // A file-size limit must not end the console in the middle of a save, nor
    // a subcommand in the middle of its output: the write then fails and the
    // operator is told what was not written.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    {
        app::backends::SystemPrinter printer;
        if (std::optional<int> status = tools.run(printer)) return *status;
    }

    // The console draws on a screen of its own; nothing is printed on the
    // streams while it runs.
    utf8Output.reset();

    app::backends::SystemClock clock;
    std::string error;
    CardSide side = openCardSide(options, clock, error);
    if (!side.ports) {
        std::cerr << error << "\n";
        return 2;
    }
    app::LiveLink link;
    if (side.simulated != nullptr) link = app::openLiveLink(options, *side.simulated, clock);
    std::optional<platform::WaitRegistration> linkServed;
    if (link.server) linkServed.emplace(clock.waits(), *link.server);

    // The clock and the screen outlive the terminal, which is registered
    // with the clock's waits and paints the screen.
    platform::Screen screen;
    std::unique_ptr<app::backends::Terminal> terminal = app::backends::Terminal::open(error);
    if (!terminal) {
        std::cerr << "indexcon: " << error << "\n";
        return 2;
    }
    terminal->attachClock(clock, screen);
    // A link asked for and not had shows in the title while the console
    // runs, as the screens are the console's own.
    terminal->setTitle(link.missing.empty() ? side.title : side.title + " - " + link.missing);
    // The socket file goes on the signals that end the console too.
    if (link.removeAfterSignal != nullptr) {
        app::backends::addLastWords(link.removeAfterSignal, link.signalContext);
    }
    // The trace is written whenever the console waits, and on the signals
    // that end it.
    if (side.trace) {
        clock.waits().add(*side.trace);
        app::backends::addLastWords(&platform::PortTrace::writeOutAfterSignal, side.trace.get());
    }
    app::backends::DirectoryFolder folder;
    app::backends::SystemPrinter printer;
    console::Console console({screen, *terminal, clock, *side.ports, printer, folder});
    console.link.watch = link.notTaken.get();
    // A served card: its forecast paces the waits on it, and its loss shows
    // in the title while the console runs and on standard error after.
    std::optional<ForecastRegistration> serverForecast;
    if (side.server.operations) {
        console.link.operations = side.server.operations.get();
        if (side.server.forecast != nullptr) serverForecast.emplace(clock.waits(), *side.server.forecast);
        side.server.onLost([&terminal, &side](const std::string&) {
            if (terminal) terminal->setTitle(side.title + " - card server lost");
        });
    }
    // The keys that end the console end it at once; a program no file holds
    // is kept, then and on the signals that end it.
    platform::KeptFile unsaved(platform::stateFilePath("unsaved.TX6"));
    files::UnsavedKeeping keeping(
        console.state, [&unsaved](const std::optional<std::string>& bytes) { unsaved.holdReady(bytes); });
    platform::WaitRegistration kept(clock.waits(), keeping);
    app::backends::addLastWords(&platform::KeptFile::writeAfterSignal, &unsaved);
    int status = shell::runConsole(console);
    terminal->render(screen);
    terminal.reset();  // the terminal back in order before anything is said
    utf8Output.emplace();  // the last words name files as typed
    // A program lost is a failure however the keys ended the console.
    if (!keepUnsavedProgram(console.state, unsaved) && status == 0) status = 1;
    if (side.server.operations && !side.server.lostReason().empty()) {
        std::cerr << "indexcon: the card server was lost: " << side.server.lostReason() << "\n";
        if (status == 0) status = 1;
    }
    if (side.trace) {
        clock.waits().remove(*side.trace);
        std::string reason;
        if (!side.trace->finish(reason)) {
            std::cerr << "indexcon: the port trace " << platform::visibleText(options.traceFile)
                      << " is incomplete: " << reason << "\n";
            if (status == 0) status = 1;
        }
    }
    return status;
}
