// The subcommands of indexcon that work on files and print to standard
// output: check, list, simulate and decode. They are added to the console's
// command line; with none of them given, the console runs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/cli_types.h"
#include "platform/printer.h"
#include "tools/simulation.h"

namespace app {

class ToolCommands {
public:
    // Adds the subcommands to `app`, the console's top-level command.
    explicit ToolCommands(CLI::App& app);
    ToolCommands(const ToolCommands&) = delete;
    ToolCommands& operator=(const ToolCommands&) = delete;

    // After a successful parse: the exit status of the subcommand given,
    // run with `printer` for list --printer; nullopt when none was given.
    std::optional<int> run(platform::Printer& printer);

private:
    int check();
    int list(platform::Printer& printer);
    int simulate();
    int simulateOne(const std::string& file, const tools::SimulationSetup& setup, bool named);
    int decode();
    // The setup every run shares, from the options; nullopt (told) when the
    // input schedule cannot be used.
    std::optional<tools::SimulationSetup> simulationSetup();
    // A console option given before a subcommand, which it does not apply to.
    std::string misplacedConsoleOption() const;

    CLI::App& app_;
    CLI::App* check_;
    CLI::App* list_;
    CLI::App* simulate_;
    CLI::App* decode_;

    std::vector<std::string> checkFiles_;
    bool strict_ = false;
    std::string checkFor_ = "both";
    std::string checkFormat_ = "text";

    std::vector<std::string> listFiles_;
    bool toPrinter_ = false;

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

    std::string traceToDecode_;
    std::string decodeBase_ = "300";
};

}  // namespace app
