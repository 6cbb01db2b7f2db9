/*
 * Adds the subcommands to the console's command line and, after the parse, runs the one that was
 * given. A console option set beside it ends in a usage error before the subcommand does any work.
 * Once the subcommand returns, standard output is flushed and tested, so lost output turns a clean
 * status into a failure.
 */
#include "app/tool_commands.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/options.h"
#include "app/subcommand_shared.h"

namespace app {

namespace {

// Whether standard output took everything written to it (a full disk, a
// device that refuses writes): the reason when it did not.
std::optional<std::string> standardOutputFault() {
    // Cleared so that a reason left by an earlier call is not reported. A write that failed before
    // this flush may show only in the streams' sticky flags; with errno still 0, the general text
    // is returned.
    errno = 0;
    std::cout.flush();  // through to the C library's stdout, which it shares
    const bool flushed = std::fflush(stdout) == 0;
    const int why = errno;
    if (flushed && !std::ferror(stdout) && std::cout.good()) return std::nullopt;
    return why != 0 ? std::string(std::strerror(why)) : std::string("a write failed");
}

}  // namespace

ToolCommands::ToolCommands(CLI::App& app)
    : app_(app), check_(app), list_(app), simulate_(app), decode_(app) {}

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
    for (CLI::App* sub : {check_.command(), list_.command(), simulate_.command(), decode_.command()}) {
        if (sub->parsed()) chosen = sub;
    }
    if (chosen == nullptr) return std::nullopt;
    if (std::string option = misplacedConsoleOption(); !option.empty()) {
        std::cerr << "indexcon " << chosen->get_name() << ": " << option
                  << " is an option of the console, not of " << chosen->get_name()
                  << "\nRun with --help for more information.\n";
        return kUsageError;
    }
    const int status = chosen == check_.command()      ? check_.run()
                       : chosen == list_.command()     ? list_.run(printer)
                       : chosen == simulate_.command() ? simulate_.run()
                                                       : decode_.run();
    if (std::optional<std::string> fault = standardOutputFault()) {
        say(chosen->get_name(), "standard output is incomplete: " + *fault);
        // Lost output turns a status of 0 or 3 into 1, while 2 for an unreadable file stands.
        return worse(status, kFound);
    }
    return status;
}

}  // namespace app
