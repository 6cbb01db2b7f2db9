#include "app/tool_commands.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/options.h"
#include "files/printout.h"
#include "tools/motion_files.h"
#include "tools/program_check.h"
#include "tools/program_source.h"
#include "tools/simulation.h"
#include "tools/trace_decoder.h"

namespace app {

namespace {

// Exit statuses of the subcommands.
constexpr int kClean = 0;
constexpr int kFound = 1;  // problems found, or the work could not be done
constexpr int kUnreadable = 2;

bool readFile(const std::string& path, std::string& bytes, std::string& error) {
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) {
        error = "is a directory";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        error = "read error";
        return false;
    }
    bytes = content.str();
    return true;
}

// A file next to `path` to write into before it replaces `path`, so that a
// good file is never left half-written.
std::string partPath(const std::string& path) { return path + ".part"; }

// Whether `path` is something other than a file (a device such as
// /dev/stdout, a FIFO): renaming a file over it would put a plain file in
// its place, so it is written straight to.
bool isNoFile(const std::string& path) {
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    return !code && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

// `part` takes the name `path`; nothing to do when they are one.
bool replaceWith(const std::string& part, const std::string& path, std::string& error) {
    if (part == path) return true;
    std::error_code code;
    std::filesystem::rename(part, path, code);
    if (code) {
        error = code.message();
        std::filesystem::remove(part, code);
        return false;
    }
    return true;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

CLI::Validator accepts(std::function<bool(const std::string&)> test, const std::string& why) {
    return CLI::Validator(
        [test, why](std::string& value) { return test(value) ? std::string() : "'" + value + "' " + why; },
        "");
}

CLI::Validator oneOf(std::vector<std::string> values) {
    return CLI::IsMember(std::move(values)).description("");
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

void say(const std::string& command, const std::string& text) {
    std::cerr << "indexcon " << command << ": " << text << "\n";
}

}  // namespace

ToolCommands::ToolCommands(CLI::App& app) : app_(app) {
    check_ = app.add_subcommand("check", "Check program files as the console's load, editor and\n"
                                         "download would judge them; print each problem as\n"
                                         "FILE:LINE: message. Exit status 0 clean, 1 problems\n"
                                         "found, 2 a file cannot be read");
    check_->option_defaults()->always_capture_default(false);
    check_->add_option("FILE.TX6", checkFiles_, "The program files")->required()->type_name("");
    check_->add_flag("--strict", strict_, "Warnings count as problems for the exit status");

    list_ = app.add_subcommand("list", "Print the program's printout on standard output");
    list_->option_defaults()->always_capture_default(false);
    list_->add_option("FILE.TX6", listFile_, "The program file")->required()->type_name("");
    list_->add_flag("--printer", toPrinter_,
                    "Send the printout to the printer instead, as the\n"
                    "console's print does");

    simulate_ = app.add_subcommand(
        "simulate", "Run the program on the simulated card under a virtual\n"
                    "clock, as the console's run from line 1 does, and\n"
                    "report what it did");
    simulate_->option_defaults()->always_capture_default();
    simulate_->add_option("FILE.TX6", simFile_, "The program file")->required()->type_name("");
    simulate_->add_option("--inputs", inputsFile_,
                          "Input changes: lines 'SECONDS PATTERN', the pattern\n"
                          "six characters 0 or 1 (I6 first, 1 = active);\n"
                          "# comments and blank lines allowed")
        ->type_name("SCHEDULE");
    simulate_->add_option("--until", untilSeconds_,
                          "End the run after this much simulated time")
        ->check(accepts(isSeconds, "is not a number of seconds above 0"))
        ->type_name("SECONDS");
    simulate_->add_option("--on-card", onCard_,
                          "Download the program to this axis and follow the\n"
                          "card running it alone")
        ->check(oneOf({"A", "B"}))
        ->type_name("A|B");
    addSimAxesOption(*simulate_, simAxes_);
    simulate_->add_option("--report", report_, "The report: text for people, or one JSON object")
        ->check(oneOf({"text", "json"}))
        ->type_name("text|json");
    simulate_->add_option("--csv", csvFile_,
                          "Write the motion as CSV, a row at every change")
        ->type_name("FILE");
    simulate_->add_option("--plot", plotFile_,
                          "Draw position against time, with the inputs and\n"
                          "outputs under it, with gnuplot")
        ->check(accepts([](const std::string& v) { return endsWith(v, ".svg") || endsWith(v, ".png"); },
                        "does not end in .svg or .png"))
        ->type_name("FILE.svg|FILE.png");
    addTraceOption(*simulate_, traceFile_);

    decode_ = app.add_subcommand(
        "decode", "Tell the conversation in a port trace written by\n"
                  "--trace, per axis: TIME AXIS TEXT");
    decode_->option_defaults()->always_capture_default();
    decode_->add_option("TRACE", traceToDecode_, "The trace file")->required()->type_name("");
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
        std::cerr << "indexcon: " << option << " is an option of the console, not of "
                  << chosen->get_name() << "\nRun with --help for more information.\n";
        return kUsageError;
    }
    if (chosen == check_) return check();
    if (chosen == list_) return list(printer);
    if (chosen == simulate_) return simulate();
    return decode();
}

int ToolCommands::check() {
    int status = kClean;
    for (const std::string& file : checkFiles_) {
        std::string bytes;
        std::string error;
        if (!readFile(file, bytes, error)) {
            say("check", file + ": cannot read it: " + error);
            status = kUnreadable;
            continue;
        }
        for (const tools::CheckProblem& problem : tools::checkProgram(bytes)) {
            std::cout << tools::problemText(file, problem) << "\n";
            if ((!problem.warning || strict_) && status == kClean) status = kFound;
        }
    }
    return status;
}

int ToolCommands::list(platform::Printer& printer) {
    std::string bytes;
    std::string error;
    if (!readFile(listFile_, bytes, error)) {
        say("list", listFile_ + ": cannot read it: " + error);
        return kUnreadable;
    }
    auto state = std::make_unique<console::ConsoleState>();
    if (auto refusal = tools::loadProgram(bytes, *state)) {
        say("list", listFile_ + ": " + *refusal + ": the load refuses the file");
        return kFound;
    }
    if (!toPrinter_) {
        std::cout << tools::listingText(*state);
        return kClean;
    }
    if (!printer.printJob(files::printoutText(*state), error)) {
        say("list", "the printer did not take the printout: " + error);
        return kFound;
    }
    return kClean;
}

int ToolCommands::simulate() {
    std::string bytes;
    std::string error;
    if (!readFile(simFile_, bytes, error)) {
        say("simulate", simFile_ + ": cannot read it: " + error);
        return kUnreadable;
    }
    tools::SimulationSetup setup;
    setup.untilSeconds = untilSeconds_;
    setup.onCardAxis = onCard_ == "A" ? 1 : onCard_ == "B" ? 2 : 0;
    fitAxes(simAxes_, setup.card);
    if (!inputsFile_.empty()) {
        std::string schedule;
        if (!readFile(inputsFile_, schedule, error)) {
            say("simulate", "--inputs: " + inputsFile_ + ": cannot read it: " + error);
            return kUsageError;
        }
        tools::ScheduleParse parsed = tools::parseInputSchedule(schedule);
        if (!parsed.error.empty()) {
            say("simulate", "--inputs: " + inputsFile_ + ":" + parsed.error);
            return kUsageError;
        }
        setup.inputs = std::move(parsed.changes);
    }
    auto state = std::make_unique<console::ConsoleState>();
    if (auto refusal = tools::loadProgram(bytes, *state)) {
        say("simulate", simFile_ + ": " + *refusal + ": the load refuses the file");
        return kFound;
    }

    std::ofstream trace;
    if (!traceFile_.empty()) {
        // Binary: LF line ends on every system, as the console's own trace.
        trace.open(traceFile_, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!trace) {
            say("simulate", "--trace: cannot write " + traceFile_ + ": " + std::strerror(errno));
            return kUsageError;
        }
        setup.trace = &trace;
    }
    // The motion goes to the CSV file, or to a file of its own for the plot.
    if (!plotFile_.empty() && isNoFile(plotFile_)) {
        say("simulate", "--plot: " + plotFile_ + " is not a file");
        return kUsageError;
    }
    std::string motionPath;
    if (!csvFile_.empty()) motionPath = isNoFile(csvFile_) ? csvFile_ : partPath(csvFile_);
    else if (!plotFile_.empty()) motionPath = partPath(plotFile_) + ".csv";
    // A file of our own beside the target goes when it is not wanted.
    const auto discardPart = [&] {
        std::error_code ignored;
        if (!motionPath.empty() && motionPath != csvFile_) std::filesystem::remove(motionPath, ignored);
    };
    std::ofstream motionFile;
    std::optional<tools::CsvMotion> motion;
    if (!motionPath.empty()) {
        motionFile.open(motionPath, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!motionFile) {
            // Named as the operator gave it, not as the file it is written through.
            const std::string asked = !csvFile_.empty() ? "--csv: cannot write " + csvFile_
                                                        : "--plot: cannot write " + plotFile_;
            say("simulate", asked + ": " + std::strerror(errno));
            return kUsageError;
        }
        motion.emplace(motionFile);
    }

    const tools::SimulationOutcome outcome =
        tools::simulate(state->Store, setup, motion ? &*motion : nullptr);
    motionFile.close();
    if (!outcome.report) {
        discardPart();
        say("simulate", simFile_ + ": " + outcome.refusal);
        return kFound;
    }
    const tools::SimulationReport& report = *outcome.report;
    std::cout << (report_ == "json" ? tools::reportJson(report) : tools::reportText(report));

    int status = kClean;
    if (!plotFile_.empty()) {
        char title[512];
        std::snprintf(title, sizeof title, "%s: %.3f s simulated", simFile_.c_str(),
                      report.simulatedSeconds);
        const std::string part = partPath(plotFile_) + (endsWith(plotFile_, ".png") ? ".png" : ".svg");
        if (!tools::drawPlot(tools::plotScript(motionPath, part, title), error) ||
            !replaceWith(part, plotFile_, error)) {
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            say("simulate", "--plot: " + error);
            status = kFound;
        }
    }
    if (!csvFile_.empty()) {
        if (motionFile.fail()) error = "it could not be written in full";
        if (motionFile.fail() || !replaceWith(motionPath, csvFile_, error)) {
            discardPart();
            say("simulate", "--csv: cannot write " + csvFile_ + ": " + error);
            status = kFound;
        }
    } else {
        discardPart();  // the plot's data
    }
    return status;
}

int ToolCommands::decode() {
    std::ifstream in(traceToDecode_, std::ios::binary);
    std::error_code code;
    if (!in || std::filesystem::is_directory(traceToDecode_, code)) {
        say("decode", traceToDecode_ + ": cannot read it: " +
                          (in ? std::string("is a directory") : std::string(std::strerror(errno))));
        return kUnreadable;
    }
    std::uint16_t base = 0x300;
    parseHexBase(decodeBase_, base);
    const tools::DecodeSummary summary = tools::decodeTrace(in, std::cout, base);
    if (!summary.error.empty()) {
        say("decode", traceToDecode_ + ":" + summary.error);
        return kFound;
    }
    return kClean;
}

}  // namespace app
