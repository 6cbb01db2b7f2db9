// indexcon check: program files judged as the console's load, editor and
// download would judge them, each problem printed.
#pragma once

#include <string>
#include <vector>

#include "app/cli_types.h"

namespace app {

class CheckCommand {
public:
    // Adds the subcommand to `app`, the console's top-level command.
    explicit CheckCommand(CLI::App& app);
    CheckCommand(const CheckCommand&) = delete;
    CheckCommand& operator=(const CheckCommand&) = delete;

    CLI::App* command() const { return check_; }
    // Checks the files given; the exit status.
    int run();

private:
    CLI::App* check_ = nullptr;

    std::vector<std::string> checkFiles_;
    bool strict_ = false;
    std::string checkFor_ = "both";
    std::string checkFormat_ = "text";
};

}  // namespace app
