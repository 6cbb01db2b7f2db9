// The command line of indexcon. The console's own options choose the
// hardware side only; subcommands (added to app() before parse) work on
// files. With no subcommand the console runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/cli_types.h"
#include "cardsim/simulated_card.h"
#include "machine/machine_file.h"

namespace app {

struct Options {
    enum class Card { Simulated, Ports, Unix, Ssh };
    Card card = Card::Simulated;
    // The card server's socket (Unix), or where ssh runs it (Ssh; port 0:
    // ssh's own default).
    std::string serverPath;
    std::string sshUser;
    std::string sshHost;
    int sshPort = 0;
    std::string traceFile;  // empty: no trace
    cardsim::CardOptions simCard;
    // The live link of the simulated card: the default path when
    // simSocket is empty, none when simSocketOff.
    std::string simSocket;
    bool simSocketOff = false;
    // The bench machine behind the simulated card (--sim-machine), read.
    std::optional<machine::MachineFile> simMachine;
};

// What parse() decided: run (the console or the subcommand chosen), or
// end at once with `exitStatus` after printing `out` and `err`.
struct ParseOutcome {
    bool run = false;
    int exitStatus = 0;
    std::string out;  // --help, --version
    std::string err;  // a refusal, naming the option
};

// "300", "0x310": a port address of one to four hexadecimal digits.
bool parseHexBase(const std::string& text, std::uint16_t& base);
// The check of an option that takes such a port address, at most `highest`.
CLI::Validator hexBase(std::uint16_t highest = 0xFFFF);
// The card's default board address as such an option writes it ("300").
std::string defaultBaseText();

// Six characters "0"/"1", the first for input 6 and the last for input 1.
bool parseInputPattern(const std::string& text, std::uint8_t& inputsOn);
// "unix:PATH" or "ssh:[USER@]HOST[:PORT]" into `options` (card and where);
// false with `why` when the text is neither.
bool parseServerCard(const std::string& text, Options& options, std::string& why);

// The options the console shares with the subcommands that run a card:
// --sim-axes (kept as typed; fitAxes applies it) and --trace.
CLI::Option* addSimAxesOption(CLI::App& app, std::string& axes);
void fitAxes(const std::string& axes, cardsim::CardOptions& card);
// The machine file at `path` for a card with `card`'s axes, or why not
// ("FILE:LINE: message").
machine::MachineRead readMachineFor(const std::string& path, const cardsim::CardOptions& card);
// Refuses a name an output file cannot have: empty, or "-", which reads
// standard input elsewhere and would mix with the report on standard output.
CLI::Validator outputFileName();
// The check of a file to read: any name but the empty one.
CLI::Validator inputFileName();
// The checks of an option's value: one that `test` accepts, refused with
// "'VALUE' why"; one of `values`.
CLI::Validator accepts(std::function<bool(const std::string&)> test, const std::string& why);
CLI::Validator oneOf(std::vector<std::string> values);
CLI::Option* addTraceOption(CLI::App& app, std::string& file);

// The exit status of a command line that was refused.
inline constexpr int kUsageError = 2;

class CommandLine {
public:
    CommandLine();
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // The top-level command; subcommands are added to it.
    CLI::App& app() { return *app_; }
    // The console's options, as parsed.
    const Options& options() const { return options_; }

    // Parses `args` (the program name not included).
    ParseOutcome parse(const std::vector<std::string>& args);
    // The help text, as --help prints it.
    std::string helpText() const;

private:
    // The message for a refused command line: "indexcon SUBCOMMAND: ...".
    // The first argument left over that looks like an option; empty if none.
    std::string firstUnknownOption() const;
    std::string refusalText(const CLI::ParseError& refusal) const;
    // The refusals CLI11 cannot express: set-up of a card that is not used.
    std::string crossCheck() const;

    std::unique_ptr<CLI::App> app_;
    Options options_;
    std::string card_ = "sim";
    std::string simAxes_ = "AB";
    std::string simBase_ = defaultBaseText();
    std::string simInputs_ = "000000";
    std::string simSocket_;
    std::string simMachine_;
};

}  // namespace app
