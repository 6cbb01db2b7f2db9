#include "app/tool_commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/options.h"
#include "app/simulation_outputs.h"
#include "files/printout.h"
#include "platform/file_reading.h"
#include "tools/motion_files.h"
#include "tools/program_check.h"
#include "tools/program_source.h"
#include "tools/simulation.h"
#include "tools/trace_decoder.h"
#include "tools/visible_text.h"

namespace app {

namespace {

// Exit statuses of the subcommands.
constexpr int kClean = 0;
constexpr int kFound = 1;  // problems found, or the work could not be done
constexpr int kUnreadable = 2;

// The exit status of `simulate` when --until ended the run.
constexpr int kTimeLimit = 3;

// "-" is standard input.
constexpr const char* kStandardInput = "-";

// A file the operator named, read with the guards of the console's load
// (regular files only, never waiting on a FIFO or device, a size cap);
// "-" reads standard input with the same cap.
bool readInput(const std::string& path, std::string& bytes, std::string& error,
               std::size_t cap = platform::kMaxReadBytes) {
    platform::FileBytes read =
        path == kStandardInput ? platform::readStandardInput(cap) : platform::readRegularFile(path, cap);
    if (!read.bytes) {
        error = read.error;
        return false;
    }
    bytes = std::move(*read.bytes);
    return true;
}

// A name or text from the operator's files, safe to print.
std::string shown(const std::string& text) { return tools::visibleText(text); }

// The worse of two exit statuses of runs: a file that cannot be read, then
// a fault, then a run the time limit ended, then a clean one.
int worse(int a, int b) {
    const auto rank = [](int status) {
        return status == kUnreadable ? 3 : status == kFound ? 2 : status == kTimeLimit ? 1 : 0;
    };
    return rank(a) >= rank(b) ? a : b;
}

bool writesToTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) != 0;
#endif
}

bool isSeconds(const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        return used == text.size() && std::isfinite(value) && value > 0;
    } catch (const std::exception&) {
        return false;
    }
}

// A message on standard error; whatever of it came from the operator's
// files or arguments is shown, never sent to the terminal as it is.
void say(const std::string& command, const std::string& text) {
    std::cerr << "indexcon " << command << ": " << tools::visibleText(text) << "\n";
}

// Whether standard output took everything written to it (a full disk, a
// device that refuses writes): the reason when it did not.
std::optional<std::string> standardOutputFault() {
    errno = 0;
    std::cout.flush();  // through to the C library's stdout, which it shares
    const bool flushed = std::fflush(stdout) == 0;
    const int why = errno;
    if (flushed && !std::ferror(stdout) && std::cout.good()) return std::nullopt;
    return why != 0 ? std::string(std::strerror(why)) : std::string("a write failed");
}

// "-" given for more than one input: standard input can be read once.
bool readsStandardInputTwice(const std::vector<std::string>& inputs) {
    return std::count(inputs.begin(), inputs.end(), std::string(kStandardInput)) > 1;
}

}  // namespace

ToolCommands::ToolCommands(CLI::App& app) : app_(app) {
    check_ = app.add_subcommand("check", "Check program files as the console's load, editor and\n"
                                         "download would judge them; print each problem as\n"
                                         "FILE:LINE: message. Exit status 0 clean, 1 problems\n"
                                         "found, 2 a file cannot be read");
    check_->option_defaults()->always_capture_default(false);
    check_->add_option("FILE.TX6", checkFiles_, "The program files; - reads standard input")
        ->required()
        ->type_name("");
    check_->add_flag("--strict", strict_, "Warnings count as problems for the exit status");
    check_->add_option("--for", checkFor_,
                       "Which runs the program is for: host (from the PC\n"
                       "only), card (downloaded only) or both; what only\n"
                       "the other run meets is left out (default both)")
        ->check(oneOf({"host", "card", "both"}))
        ->type_name("host|card|both");
    check_->add_option("--format", checkFormat_,
                       "text (FILE:LINE: message) or json: one array of\n"
                       "{file, line, severity, code, message}")
        ->check(oneOf({"text", "json"}))
        ->type_name("text|json");

    list_ = app.add_subcommand("list", "Print the program's printout on standard output; each\n"
                                       "file is named before its printout when there are\n"
                                       "several. Exit status 0 printed, 1 the load refuses a\n"
                                       "file, 2 a file cannot be read");
    list_->option_defaults()->always_capture_default(false);
    list_->add_option("FILE.TX6", listFiles_, "The program files; - reads standard input")
        ->required()
        ->type_name("");
    list_->add_flag("--printer", toPrinter_,
                    "Send the printout to the printer instead, as the\n"
                    "console's print does");

    simulate_ = app.add_subcommand(
        "simulate", "Run the program on the simulated card under a virtual\n"
                    "clock, as the console's run from line 1 does, and\n"
                    "report what it did; one report per file. Exit status\n"
                    "0 the program ended (QUIT or its end), 3 --until\n"
                    "ended it, 1 a fault (a run stopped, an axis that\n"
                    "never answered, a refused download, an output file\n"
                    "not written in full), 2 a file cannot be read");
    simulate_->option_defaults()->always_capture_default();
    simulate_->add_option("FILE.TX6", simFiles_, "The program files; - reads standard input")
        ->default_str("")
        ->required()
        ->type_name("");
    simulate_->add_option("--inputs", inputsFile_,
                          "Input changes: lines 'SECONDS PATTERN', the pattern\n"
                          "six characters 0 or 1 (I6 first, 1 = active);\n"
                          "# comments and blank lines allowed")
        ->check(inputFileName())
        ->type_name("SCHEDULE");
    simulate_->add_option("--machine", machineFile_,
                          "A machine file (TOML) naming what drives each wired\n"
                          "input; --inputs then switches the others")
        ->check(inputFileName())
        ->type_name("FILE");
    simulate_->add_option("--until", untilSeconds_,
                          "End the run after this much simulated time")
        ->check(accepts(isSeconds, "is not a number of seconds above 0"))
        ->type_name("SECONDS");
    simulate_->add_option("--on-card", onCard_,
                          "Download the program to this axis and follow the\n"
                          "card running it alone")
        ->check(oneOf({"A", "B"}))
        ->type_name("A|B");
    CLI::Option* active =
        simulate_->add_option("--active", active_,
                              "The axes active when the host run starts, as terminal\n"
                              "mode's axis select leaves them")
            ->check(oneOf({"A", "B", "AB"}))
            ->type_name("A|B|AB");
    simulate_->get_option("--on-card")->excludes(active);
    addSimAxesOption(*simulate_, simAxes_);
    simulate_->add_option("--report", report_, "The report: text for people, or one JSON object")
        ->check(oneOf({"text", "json"}))
        ->type_name("text|json");
    simulate_->add_option("--csv", csvFile_,
                          "Write the motion as CSV: a row at every change and\n"
                          "along every speed ramp, with each axis's speed")
        ->check(outputFileName())
        ->type_name("FILE");
    simulate_->add_option("--plot", plotFile_,
                          "Draw position against time, the speed under it and\n"
                          "the inputs and outputs at the bottom, with gnuplot")
        ->check(accepts([](const std::string& v) { return v.ends_with(".svg") || v.ends_with(".png"); },
                        "does not end in .svg or .png"))
        ->type_name("FILE.svg|FILE.png");
    addTraceOption(*simulate_, traceFile_);

    decode_ = app.add_subcommand(
        "decode", "Tell the conversation in a port trace written by\n"
                  "--trace, per axis: TIME AXIS TEXT. Exit status 0\n"
                  "decoded, 1 no card traffic at --base or not a trace,\n"
                  "2 the trace cannot be read");
    decode_->option_defaults()->always_capture_default();
    decode_->add_option("TRACE", traceToDecode_, "The trace file; - reads standard input")
        ->default_str("")
        ->required()
        ->type_name("");
    decode_->add_option("--base", decodeBase_, "The card's port address, in hexadecimal")
        ->check(accepts(
            [](const std::string& v) {
                std::uint16_t base;
                return parseHexBase(v, base);
            },
            "is not a port address of 1 to 4 hexadecimal digits"))
        ->type_name("HEX");
}

std::string ToolCommands::misplacedConsoleOption() const {
    for (const CLI::Option* option : app_.get_options()) {
        if (option->count() == 0) continue;
        const std::string name = option->get_name();
        if (name == "--help" || name == "--version") continue;
        return option->get_name(false, true);
    }
    return {};
}

std::optional<int> ToolCommands::run(platform::Printer& printer) {
    CLI::App* chosen = nullptr;
    for (CLI::App* sub : {check_, list_, simulate_, decode_}) {
        if (sub->parsed()) chosen = sub;
    }
    if (chosen == nullptr) return std::nullopt;
    if (std::string option = misplacedConsoleOption(); !option.empty()) {
        std::cerr << "indexcon " << chosen->get_name() << ": " << option
                  << " is an option of the console, not of " << chosen->get_name()
                  << "\nRun with --help for more information.\n";
        return kUsageError;
    }
    const int status = chosen == check_      ? check()
                       : chosen == list_     ? list(printer)
                       : chosen == simulate_ ? simulate()
                                             : decode();
    if (std::optional<std::string> fault = standardOutputFault()) {
        say(chosen->get_name(), "standard output is incomplete: " + *fault);
        return worse(status, kFound);
    }
    return status;
}

int ToolCommands::check() {
    if (readsStandardInputTwice(checkFiles_)) {
        say("check", "- (standard input) can be read only once");
        return kUsageError;
    }
    const tools::CheckFor runs{checkFor_ != "card", checkFor_ != "host"};
    const bool json = checkFormat_ == "json";
    std::vector<tools::FileProblem> found;
    int status = kClean;
    for (const std::string& file : checkFiles_) {
        std::string bytes;
        std::string error;
        if (!readInput(file, bytes, error)) {
            say("check", shown(file) + ": cannot read it: " + error);
            status = kUnreadable;
            continue;
        }
        for (const tools::CheckProblem& problem : tools::checkProgram(bytes, runs)) {
            if (json) {
                found.push_back({file, problem});
            } else {
                std::cout << shown(tools::problemText(file, problem)) << "\n";
            }
            if ((!problem.warning || strict_) && status == kClean) status = kFound;
        }
    }
    if (json) std::cout << tools::problemsJson(found);
    return status;
}

int ToolCommands::list(platform::Printer& printer) {
    if (readsStandardInputTwice(listFiles_)) {
        say("list", "- (standard input) can be read only once");
        return kUsageError;
    }
    // Bytes of a file that would act on a terminal are shown, not sent; a
    // printer or a file gets the printout as it is.
    const bool toTerminal = !toPrinter_ && writesToTerminal();
    const bool named = listFiles_.size() > 1;
    int status = kClean;
    for (const std::string& file : listFiles_) {
        std::string bytes;
        std::string error;
        if (!readInput(file, bytes, error)) {
            say("list", shown(file) + ": cannot read it: " + error);
            status = worse(status, kUnreadable);
            continue;
        }
        auto state = std::make_unique<console::ConsoleState>();
        if (auto refusal = tools::loadProgram(bytes, *state)) {
            say("list", shown(file) + ": " + *refusal + ": the load refuses the file");
            status = worse(status, kFound);
            continue;
        }
        if (toPrinter_) {
            if (!printer.printJob(files::printoutText(*state), error)) {
                say("list", shown(file) + ": the printer did not take the printout: " + error);
                status = worse(status, kFound);
            }
            continue;
        }
        if (named) std::cout << (file == listFiles_.front() ? "" : "\n") << shown(file) << ":\n";
        const std::string listing = tools::listingText(*state);
        std::cout << (toTerminal ? tools::visibleLines(listing) : listing);
    }
    return status;
}

std::optional<tools::SimulationSetup> ToolCommands::simulationSetup() {
    tools::SimulationSetup setup;
    setup.untilSeconds = untilSeconds_;
    setup.onCardAxis = onCard_ == "A" ? 1 : onCard_ == "B" ? 2 : 0;
    setup.active = {active_.find('A') != std::string::npos, active_.find('B') != std::string::npos};
    fitAxes(simAxes_, setup.card);
    if (!machineFile_.empty()) {
        machine::MachineRead read = readMachineFor(machineFile_, setup.card);
        if (auto* refusal = std::get_if<std::string>(&read)) {
            say("simulate", "--machine: " + *refusal);
            return std::nullopt;
        }
        setup.machine = std::move(std::get<machine::MachineFile>(read));
    }
    if (inputsFile_.empty()) return setup;
    std::string schedule;
    std::string error;
    if (!readInput(inputsFile_, schedule, error)) {
        say("simulate", "--inputs: " + shown(inputsFile_) + ": cannot read it: " + error);
        return std::nullopt;
    }
    tools::ScheduleParse parsed = tools::parseInputSchedule(schedule);
    if (!parsed.error.empty()) {
        say("simulate", "--inputs: " + shown(inputsFile_) + ":" + parsed.error);
        return std::nullopt;
    }
    setup.inputs = std::move(parsed.changes);
    return setup;
}

int ToolCommands::simulate() {
    std::vector<std::string> inputs = simFiles_;
    if (!inputsFile_.empty()) inputs.push_back(inputsFile_);
    if (readsStandardInputTwice(inputs)) {
        say("simulate", "- (standard input) can be read only once");
        return kUsageError;
    }
    if (simFiles_.size() > 1 && !(csvFile_.empty() && plotFile_.empty() && traceFile_.empty())) {
        say("simulate", "--csv, --plot and --trace are for one program file at a time");
        return kUsageError;
    }
    std::optional<tools::SimulationSetup> setup = simulationSetup();
    if (!setup) return kUsageError;
    int status = kClean;
    for (const std::string& file : simFiles_) {
        status = worse(status, simulateOne(file, *setup, simFiles_.size() > 1));
    }
    return status;
}

int ToolCommands::simulateOne(const std::string& file, const tools::SimulationSetup& shared, bool named) {
    std::string bytes;
    std::string error;
    if (!readInput(file, bytes, error)) {
        say("simulate", shown(file) + ": cannot read it: " + error);
        return kUnreadable;
    }
    auto state = std::make_unique<console::ConsoleState>();
    if (auto refusal = tools::loadProgram(bytes, *state)) {
        say("simulate", shown(file) + ": " + *refusal + ": the load refuses the file");
        return kFound;
    }
    SimulationOutputs outputs({csvFile_, plotFile_, traceFile_});
    if (!outputs.open(error)) {
        say("simulate", error);
        return kUsageError;
    }
    tools::SimulationSetup setup = shared;
    setup.trace = outputs.trace();
    const tools::SimulationOutcome outcome = tools::simulate(state->Store, setup, outputs.motion());
    if (!outcome.report) {
        outputs.discard();
        say("simulate", shown(file) + ": " + outcome.refusal);
        return kFound;
    }
    const tools::SimulationReport& report = *outcome.report;
    if (report_ == "json") {
        std::cout << tools::reportJson(report, named ? file : std::string());
    } else {
        std::cout << (named ? "file: " + shown(file) + "\n" : "") << tools::reportText(report);
    }
    int status = report.ended == "time limit" ? kTimeLimit
                 : report.ended == "stopped"  ? kFound
                                              : kClean;
    for (const std::string& axis : report.unanswered) {
        say("simulate", shown(file) + ": axis " + axis + " never answered: the card has no axis " + axis);
        status = kFound;
    }
    const std::string title = tools::plotTitle(shown(file), setup.onCardAxis, report.simulatedSeconds);
    for (const std::string& failure : outputs.finish(title, report.simulatedSeconds)) {
        say("simulate", failure);
        status = kFound;
    }
    return status;
}

int ToolCommands::decode() {
    // A trace is the tools' own output and grows with the run it logs (the
    // console's busy run writes a gigabyte in seconds): it is read as a
    // stream, whatever its size.
    platform::OpenedFile opened;
    if (traceToDecode_ == kStandardInput) {
        opened.source = platform::standardInput();
    } else {
        opened = platform::openRegularFile(traceToDecode_);
    }
    if (opened.source == nullptr) {
        say("decode", shown(traceToDecode_) + ": cannot read it: " + opened.error);
        return kUnreadable;
    }
    std::uint16_t base = 0x300;
    parseHexBase(decodeBase_, base);
    platform::LineReader lines(*opened.source);
    const tools::DecodeSummary summary = tools::decodeTrace(lines, std::cout, base);
    if (!summary.readError.empty()) {
        say("decode", shown(traceToDecode_) + ": cannot read it: " + summary.readError);
        return kUnreadable;
    }
    if (!summary.error.empty()) {
        say("decode", shown(traceToDecode_) + ":" + summary.error);
        return kFound;
    }
    if (std::optional<std::string> none = tools::noTrafficText(summary, base)) {
        say("decode", shown(traceToDecode_) + ": " + *none);
        return kFound;
    }
    return kClean;
}

}  // namespace app
