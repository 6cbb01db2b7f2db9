// indexcon simulate: each program run on the simulated card under the
// virtual clock, and a report of what it did; the motion, its plot and the
// port trace written on request.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli_types.h"
#include "tools/simulation.h"

namespace app {

class SimulateCommand {
public:
    // Adds the subcommand to `app`, the console's top-level command.
    explicit SimulateCommand(CLI::App& app);
    SimulateCommand(const SimulateCommand&) = delete;
    SimulateCommand& operator=(const SimulateCommand&) = delete;

    CLI::App* command() const { return simulate_; }
    // Simulates the files given; the exit status.
    int run();

private:
    int simulateOne(const std::string& file, const tools::SimulationSetup& setup, bool named);
    // The setup every run shares, from the options; nullopt (told) when the
    // input schedule cannot be used.
    std::optional<tools::SimulationSetup> simulationSetup();

    CLI::App* simulate_ = nullptr;

    std::vector<std::string> simFiles_;
    std::string active_ = "A";
    std::string inputsFile_;
    std::string machineFile_;
    double untilSeconds_ = 3600.0;
    std::string onCard_;
    std::string simAxes_ = "AB";
    std::string report_ = "text";
    std::string csvFile_;
    std::string plotFile_;
    std::string traceFile_;
};

}  // namespace app
