// indexcon-card: the card server. Owns one card (real ports or the
// simulated card with its live link) and serves it to one console at a
// time on a Unix socket or on standard input and output (ssh). The only
// program of the system that needs port permission: it gives up root and
// every capability once it holds the card's ports.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/backends.h"
#include "app/card_listen.h"
#include "app/help_format.h"
#include "app/live_link.h"
#include "app/options.h"
#include "app/version.h"
#include "card/port_map.h"
#include "cardserver/card_service.h"
#include "cardserver/privileges.h"
#include "cardserver/server.h"
#include "cardsim/simulated_card.h"
#include "machine/bench_machine.h"
#include "platform/trace/port_trace.h"

namespace {

constexpr const char* kProgram = "indexcon-card";

// Set by the handler of the signals that end the server; the server looks
// at it between two requests. A signal handler can reach nothing else.
volatile std::sig_atomic_t stopSignalled = 0;
// Only stores to a volatile sig_atomic_t, which a signal handler may do. The lambda main() gives
// to server->run() reads it back.
extern "C" void noteStop(int) { stopSignalled = 1; }

// The options as the command line gives them, mostly still text. main() turns the simulated card's
// texts into console.simCard, and openCard() parses base for a real card, so the values in console
// are complete only after main() has done so.
struct ServerOptions {
    std::string card = "sim";
    std::string base = app::defaultBaseText();
    std::string listen;
    bool stdio = false;
    std::string socketMode = "600";
    std::string user;
    std::string simAxes = "AB";
    std::string simBase = app::defaultBaseText();
    std::string simInputs = "000000";
    std::string simSocket;
    std::string simMachine;
    app::Options console;  // the simulated card's set-up and the trace, as the console takes them
};

// The card's eight ports lie below 0x10000.
CLI::Validator hexBase() { return app::hexBase(0x10000 - card::port::Count); }

// Binds the options to fields of `o`, so `o` must outlive the parse. The defaults that the help
// shows are the fields' initial values.
void addOptions(CLI::App& cli, ServerOptions& o) {
    cli.add_option("--card", o.card,
                   "sim: the built-in simulated card;\n"
                   "ports: a real card through direct port I/O\n"
                   "(needs root or CAP_SYS_RAWIO, given up once the\n"
                   "card's ports are held)")
        ->check(app::oneOf({"sim", "ports"}))
        ->type_name("sim|ports");
    cli.add_option("--base", o.base, "The real card's port address, in hexadecimal")
        ->check(hexBase())
        ->type_name("HEX");
    cli.add_option("--listen", o.listen,
                   app::listenOffered() ? "Serve consoles on this Unix socket, one at a time"
                                        : "Not offered on Windows: serve with --stdio")
        ->check(app::accepts([](const std::string& v) { return !v.empty(); }, "is no socket path"))
        ->type_name("PATH");
    cli.add_flag("--stdio", o.stdio, "Serve the one console on standard input and output\n(ssh runs it so)");
    cli.add_option("--socket-mode", o.socketMode, "The socket's mode: 600 (the user) or 660 (and its group)")
        ->check(app::oneOf({"600", "660"}))
        ->type_name("600|660");
    cli.add_option("--user", o.user,
                   "Started as root: the user to run as once the card is\n"
                   "held. Default: the user sudo ran it for, else nobody")
        ->type_name("NAME");
    app::addTraceOption(cli, o.console.traceFile);
    const std::string group = "Simulated card";
    app::addSimAxesOption(cli, o.simAxes)->group(group);
    cli.add_option("--sim-base", o.simBase, "The simulated card's port address, in hexadecimal")
        ->check(hexBase())
        ->type_name("HEX")
        ->group(group);
    cli.add_option("--sim-inputs", o.simInputs,
                   "The inputs at power-on: six characters 0 or 1,\n"
                   "the first for I6, the last for I1; 1 = active")
        ->check(app::accepts(
            [](const std::string& v) {
                // Only the verdict is used here: the bits are dropped, and main() parses the same
                // text again into the card's options.
                std::uint8_t bits;
                return app::parseInputPattern(v, bits);
            },
            "is not six characters 0 or 1"))
        ->type_name("PATTERN")
        ->group(group);
    cli.add_option("--sim-socket", o.simSocket,
                   "The live link's Unix socket; off: no link.\n"
                   "Default: $XDG_RUNTIME_DIR/indexcon-sim.sock, or\n"
                   "/tmp/indexcon-sim-UID.sock without XDG_RUNTIME_DIR")
        ->check(app::accepts([](const std::string& v) { return !v.empty(); }, "is no socket path"))
        ->type_name("PATH|off")
        ->group(group);
    cli.add_option("--sim-machine", o.simMachine, "A machine file (TOML) behind the simulated card's inputs")
        ->check(app::accepts([](const std::string& v) { return !v.empty(); }, "is no file name"))
        ->type_name("FILE")
        ->group(group);
}

// The refusals CLI11 cannot express; empty when none.
std::string crossCheck(const CLI::App& cli, const ServerOptions& o) {
    if (!o.listen.empty() && !app::listenOffered()) return "--listen is not offered on Windows: serve with --stdio";
    // True when both or neither are given: --stdio with a path compares true with true, and no
    // option at all compares false with false. Exactly one of the two gets past this line.
    if (o.stdio == !o.listen.empty()) return "give one of --listen=PATH and --stdio";
    if (o.card == "ports") {
        for (const char* simOption :
             {"--sim-axes", "--sim-base", "--sim-inputs", "--sim-socket", "--sim-machine"}) {
            // count() tells an option that was given from one left at its default, so --sim-base
            // is refused with --card=ports even when its value equals the default.
            if (cli.count(simOption) > 0) {
                return std::string(simOption) + " sets up the simulated card and cannot be used with --card=ports";
            }
        }
    } else if (cli.count("--base") > 0) {
        return "--base is the real card's address; the simulated card's is --sim-base";
    }
    return {};
}

// The card's side: the card, a trace before it, and the guard that keeps
// every access to the card's own ports.
struct Card {
    // The order of the members matters. The simulated card in device is handed a pointer to bench,
    // guard is made over device, and trace over guard. Members are destroyed in reverse order, so
    // each goes before what it was built on.
    std::unique_ptr<machine::BenchMachine> bench;
    std::unique_ptr<platform::PortIo> device;
    // Points at the object device owns; null for a real card, which is how main() tells the two
    // kinds apart.
    cardsim::SimulatedCard* simulated = nullptr;
    std::unique_ptr<cardserver::OwnPortsOnly> guard;
    std::unique_ptr<platform::PortTrace> trace;
    // The outermost layer, which the service is given: the trace when there is one, else the
    // guard. Not owned.
    platform::PortIo* ports = nullptr;
    std::uint16_t base = card::kDefaultBoardAddress;
};

// Builds the card from the device outwards: device, guard, then the optional trace.
// console.simCard and console.simMachine must be filled before the call. On false, main() prints
// `error` without adding the program's name, so the name has to be in the text already.
bool openCard(const ServerOptions& o, platform::Clock& clock, Card& card, std::string& error) {
    if (o.card == "ports") {
        app::parseHexBase(o.base, card.base);
        card.device = app::backends::openDirectPorts(card.base, error);
        // "indexcon" is eight characters, so substr(8) starts at the colon: "indexcon: no access"
        // becomes "indexcon-card: no access".
        if (!card.device) {
            // The refusal is worded for the console; this is the server.
            if (error.rfind("indexcon:", 0) == 0) error = std::string(kProgram) + error.substr(8);
            return false;
        }
    } else {
        card.base = o.console.simCard.base;
        auto simulated = std::make_unique<cardsim::SimulatedCard>(clock, o.console.simCard);
        if (o.console.simMachine) {
            card.bench = std::make_unique<machine::BenchMachine>(*o.console.simMachine);
            simulated->setBench(card.bench.get());
        }
        // Taken before the move below empties `simulated`. The move passes on ownership but leaves
        // the object where it is, so this pointer stays valid as long as device does.
        card.simulated = simulated.get();
        card.device = std::move(simulated);
    }
    card.guard = std::make_unique<cardserver::OwnPortsOnly>(*card.device, card.base);
    card.ports = card.guard.get();
    if (!o.console.traceFile.empty()) {
        // Opened over the guard, not the bare device, so traced accesses are held to the card's
        // own ports as well.
        card.trace = platform::PortTrace::open(*card.guard, clock, o.console.traceFile, error);
        if (!card.trace) {
            error = std::string(kProgram) + ": " + error;
            return false;
        }
        card.ports = card.trace.get();
    }
    return true;
}

}  // namespace

// Runs in a fixed order: parse and check the options, open the card, then its live link and the
// socket, drop privileges, serve until stopped, and finish the trace. Each failure on the way
// returns at once, and the objects made so far are released by their destructors.
int main(int argc, char** argv) {
    CLI::App cli("The card server: serves one TRX640 card, real or simulated, to one\n"
                 "indexcon console at a time.",
                 kProgram);
    cli.set_version_flag("--version", std::string(kProgram) + " " + app::kVersion, "Show the version and exit");
    cli.set_help_flag("-h,--help", "Show this text and exit");
    app::useHelpFormat(cli, kProgram);
    // On Windows CLI11 would by default also read /word as an option; with this off the syntax is
    // the same on every system.
    cli.allow_windows_style_options(false);
    // Has to come before addOptions(): CLI11 copies these defaults into an option at the moment it
    // is added.
    cli.option_defaults()->always_capture_default();
    ServerOptions o;
    addOptions(cli, o);
    std::vector<std::string> args = app::backends::arguments(argc, argv);
    // CLI11 takes the arguments of a vector from its back, so "--card sim" must be passed as
    // "sim", "--card".
    std::reverse(args.begin(), args.end());
    try {
        // CLI11 reports help and version by exception too. Both types derive from ParseError, so
        // their handlers stand before its handler; after it, --help would end as a usage error.
        cli.parse(args);
    } catch (const CLI::CallForHelp&) {
        std::cout << cli.help();
        return 0;
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& refusal) {
        std::cerr << kProgram << ": " << app::refusalWording(refusal)
                  << "\nRun with --help for more information.\n";
        return app::kUsageError;
    }
    if (std::string refusal = crossCheck(cli, o); !refusal.empty()) {
        std::cerr << kProgram << ": " << refusal << "\n";
        return app::kUsageError;
    }
    cardsim::CardOptions& sim = o.console.simCard;
    // The texts go into `sim` before readMachineFor(), which is given these card options, and
    // before openCard(), which builds the card from them.
    app::fitAxes(o.simAxes, sim);
    app::parseHexBase(o.simBase, sim.base);
    app::parseInputPattern(o.simInputs, sim.inputsOn);
    // The word "off" becomes this flag and is not passed on as a path. A real card sets the flag
    // too, as only the simulated card has a live link.
    o.console.simSocketOff = o.simSocket == "off" || o.card == "ports";
    o.console.simSocket = o.simSocket == "off" ? std::string() : o.simSocket;
    if (!o.simMachine.empty()) {
        machine::MachineRead read = app::readMachineFor(o.simMachine, sim);
        if (!read.ok()) {
            std::cerr << kProgram << ": --sim-machine: " << read.error() << "\n";
            return app::kUsageError;
        }
        o.console.simMachine = std::move(read).value();
    }

    // Set before the card is opened: a stop signal during start-up is then noted, and the flag
    // stays set until run() asks for it.
    app::onStopSignals(noteStop);
    // Declared before the card, the link and the service, which are all given it, so it is
    // destroyed after them.
    app::backends::SystemClock clock;
    std::string error;
    Card card;
    if (!openCard(o, clock, card, error)) {
        std::cerr << error << "\n";
        return 2;
    }
    app::LiveLink link;
    if (card.simulated != nullptr) link = app::openLiveLink(o.console, *card.simulated, clock);
    // Declared after the clock and the link, so the registration ends before either of the objects
    // it was made with is destroyed.
    std::optional<platform::WaitRegistration> linkServed;
    if (link.server) linkServed.emplace(clock.waits(), *link.server);
    // With --stdio no socket is made and -1 is no failure, which is why the check below looks at
    // o.stdio first.
    const int listenFd = o.stdio ? -1 : app::listenForConsoles(o.listen, o.socketMode == "660", error);
    if (!o.stdio && listenFd < 0) {
        std::cerr << kProgram << ": " << error << "\n";
        return 2;
    }
    // The ports are held and the socket made: nothing more needs privilege.
    if (std::string why = cardserver::dropPrivileges(o.user); !why.empty()) {
        // A failed drop ends the program here, before a console has been served with the
        // privileges still held.
        std::cerr << kProgram << ": " << why << "\n";
        return 2;
    }
    cardserver::CardService service(*card.ports, clock, card.simulated, link.notTaken.get());
    if (card.trace) service.writeTraceAsConsoleWaits(*card.trace);
    const cardserver::Greeting greeting{app::kVersion, cardserver::kProtocolVersion,
                                        card.simulated != nullptr ? "sim" : "ports", card.base};
    std::unique_ptr<cardserver::CardServer> server =
        o.stdio ? cardserver::CardServer::onStandardStreams(service, greeting)
                : cardserver::CardServer::listening(service, greeting, listenFd, o.listen);
    server->run(clock, [] { return stopSignalled != 0; });
    // The server is destroyed before the trace is finished, so that it can make no port access
    // after the trace's end.
    server.reset();
    int status = 0;
    if (card.trace) {
        std::string reason;
        if (!card.trace->finish(reason)) {
            std::cerr << kProgram << ": the port trace " << o.console.traceFile << " is incomplete: " << reason << "\n";
            // Serving itself went through; 1 tells the caller only that the trace file cannot be
            // relied on as complete.
            status = 1;
        }
    }
    return status;
}
