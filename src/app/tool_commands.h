// The subcommands of indexcon that work on files and print to standard
// output: check, list, simulate and decode, one file each. They are added to
// the console's command line; with none of them given, the console runs.
#pragma once

#include <optional>
#include <string>

#include "app/check_command.h"
#include "app/cli_types.h"
#include "app/decode_command.h"
#include "app/list_command.h"
#include "app/simulate_command.h"
#include "platform/printer.h"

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
    // A console option given before a subcommand, which it does not apply to.
    std::string misplacedConsoleOption() const;

    CLI::App& app_;
    CheckCommand check_;
    ListCommand list_;
    SimulateCommand simulate_;
    DecodeCommand decode_;
};

}  // namespace app
