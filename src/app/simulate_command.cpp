/*
 * Binds the command line's options to members, then turns them into one simulation setup and runs
 * each program file against it. The constructor must come before the parse and run() after it,
 * since the options write into this object's members. run() refuses bad combinations first, builds
 * the shared setup once, then hands each file to simulateOne, which loads the program, opens its
 * outputs, simulates, prints the report and completes the files. Every step returns an exit
 * status, and run() combines those of the files with worse().
 */
#include "app/simulate_command.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <memory>

#include "app/options.h"
#include "app/simulation_outputs.h"
#include "app/subcommand_shared.h"
#include "card/axes.h"
#include "tools/motion_files.h"
#include "tools/program_source.h"

namespace app {

namespace {

// stod stops at the first character it cannot use, so `used` must reach the end of the text:
// "1.5s" uses 3 of 4 characters and is refused. It also reads "inf" and "nan", which isfinite
// turns away, and it throws for "abc" or "1e999", which counts as no number here.
bool isSeconds(const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        return used == text.size() && std::isfinite(value) && value > 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

SimulateCommand::SimulateCommand(CLI::App& app) {
    simulate_ = app.add_subcommand(
        "simulate", "Run the program on the simulated card under a virtual\n"
                    "clock, as the console's run from line 1 does, and\n"
                    "report what it did; one report per file. Exit status\n"
                    "0 the program ended (QUIT or its end), 3 --until\n"
                    "ended it, 1 a fault (a run stopped, an axis that\n"
                    "never answered, a refused download, an output file\n"
                    "not written in full), 2 a file cannot be read");
    // Has to come before the options below, because CLI11 copies these defaults into an option
    // when it is added. The help then shows each member's initial value, such as 3600 for --until;
    // the file list blanks its own with default_str.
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
    // The exclusion counts options given on the command line, so the preset "A" in active_ does
    // not clash with --on-card; only a typed --active does.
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
    // The test is case-sensitive, so "run.SVG" is refused. SimulationOutputs relies on it: there,
    // an ending other than .png is taken to be .svg.
    simulate_->add_option("--plot", plotFile_,
                          "Draw position against time, the speed under it and\n"
                          "the inputs and outputs at the bottom, with gnuplot")
        ->check(accepts([](const std::string& v) { return v.ends_with(".svg") || v.ends_with(".png"); },
                        "does not end in .svg or .png"))
        ->type_name("FILE.svg|FILE.png");
    addTraceOption(*simulate_, traceFile_);
}

// Nothing is simulated here; both files named by options are read in full, so that a bad one ends
// the command before the first run. Each failure is told at the point where it is found, and the
// caller only has to return a status.
std::optional<tools::SimulationSetup> SimulateCommand::simulationSetup() {
    tools::SimulationSetup setup;
    setup.untilSeconds = untilSeconds_;
    setup.onCardAxis = card::axisOfName(onCard_);
    setup.active = {card::namesAxis(active_, card::kAxisA), card::namesAxis(active_, card::kAxisB)};
    // The axes go into setup.card first, because the machine file is then read for a card with
    // exactly these axes.
    fitAxes(simAxes_, setup.card);
    if (!machineFile_.empty()) {
        machine::MachineRead read = readMachineFor(machineFile_, setup.card);
        if (!read.ok()) {
            say("simulate", "--machine: " + read.error());
            return std::nullopt;
        }
        setup.machine = std::move(read).value();
    }
    // Without a schedule the setup is complete as it stands, and its input changes keep their
    // initial value.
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

// Checks run from cheap to costly: the arguments alone, then the shared files, then the programs.
// A refusal up to the setup gives kUsageError with no report printed.
int SimulateCommand::run() {
    std::vector<std::string> inputs = simFiles_;
    // The schedule joins the program files for this check because both may be "-": "simulate -
    // --inputs -" would need standard input twice.
    if (!inputsFile_.empty()) inputs.push_back(inputsFile_);
    if (readsStandardInputTwice(inputs)) {
        say("simulate", "- (standard input) can be read only once");
        return kUsageError;
    }
    // simulateOne opens the outputs anew for every program under the same paths, so a second
    // program's results would take the place of the first's.
    if (simFiles_.size() > 1 && !(csvFile_.empty() && plotFile_.empty() && traceFile_.empty())) {
        say("simulate", "--csv, --plot and --trace are for one program file at a time");
        return kUsageError;
    }
    std::optional<tools::SimulationSetup> setup = simulationSetup();
    if (!setup) return kUsageError;
    int status = kClean;
    // A file that fails does not stop the ones after it. Reports carry the file's name only when
    // there are several, which is what the last argument says.
    for (const std::string& file : simFiles_) {
        status = worse(status, simulateOne(file, *setup, simFiles_.size() > 1));
    }
    return status;
}

// The order of the steps matters: the program is read and loaded before any output is opened, so
// an unreadable or refused program leaves the output files alone. `named` puts the file's name
// into the report.
int SimulateCommand::simulateOne(const std::string& file, const tools::SimulationSetup& shared, bool named) {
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
    // A copy for this run, since the trace stream belongs to `outputs` and ends with this call;
    // stored in the shared setup, it would dangle for the next file.
    tools::SimulationSetup setup = shared;
    setup.trace = outputs.trace();
    const tools::SimulationOutcome outcome = tools::simulate(state->Store, setup, outputs.motion());
    // With no report there was no run to record, so the opened outputs are given up instead of
    // finished.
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
    using tools::RunEnd;
    // The end of the run sets the starting status; the loops below can only turn it into kFound. A
    // run cut off by --until whose axis B never answered thus ends as a fault, not as a time
    // limit.
    int status = report.ended == RunEnd::TimeLimit ? kTimeLimit
                 : report.ended == RunEnd::Stopped ? kFound
                                                   : kClean;
    for (const std::string& axis : report.unanswered) {
        say("simulate", shown(file) + ": axis " + axis + " never answered: the card has no axis " + axis);
        status = kFound;
    }
    const std::string title = tools::plotTitle(shown(file), setup.onCardAxis, report.simulatedSeconds);
    // The report is already on standard output by now, so a plot or CSV that fails costs the exit
    // status but not the report.
    for (const std::string& failure : outputs.finish(title, report.simulatedSeconds)) {
        say("simulate", failure);
        status = kFound;
    }
    return status;
}

}  // namespace app
