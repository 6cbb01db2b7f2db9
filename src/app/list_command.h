// indexcon list: the program's printout on standard output, or on the
// printer.
#pragma once

#include <string>
#include <vector>

#include "app/cli_types.h"
#include "platform/printer.h"

namespace app {

class ListCommand {
public:
    // Adds the subcommand to `app`, the console's top-level command.
    explicit ListCommand(CLI::App& app);
    ListCommand(const ListCommand&) = delete;
    ListCommand& operator=(const ListCommand&) = delete;

    CLI::App* command() const { return list_; }
    // Lists the files given, with `printer` for --printer; the exit status.
    int run(platform::Printer& printer);

private:
    CLI::App* list_ = nullptr;

    std::vector<std::string> listFiles_;
    bool toPrinter_ = false;
};

}  // namespace app
