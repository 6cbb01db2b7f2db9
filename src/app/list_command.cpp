/*
 * Turns program files into printouts, on standard output or through the printer. The parser fills
 * the file list and the printer flag, and run() then takes the files in the order given: read,
 * load, print. A file that fails at one of these steps is reported and left behind while the rest
 * go on, and the exit status gathers the outcomes of them all.
 */
#include "app/list_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "app/options.h"
#include "app/subcommand_shared.h"
#include "files/printout.h"
#include "platform/visible_text.h"
#include "tools/program_source.h"

namespace app {

namespace {

// The last part of a path: the name a printout of the file is queued under.
std::string fileName(const std::string& path) {
    // Both separators count on every system: "jobs/W.TX6" and "jobs\W.TX6" both give "W.TX6", and
    // a bare name comes back whole.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool writesToTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stdout)) != 0;
#else
    return ::isatty(STDOUT_FILENO) != 0;
#endif
}

}  // namespace

ListCommand::ListCommand(CLI::App& app) {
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
}

int ListCommand::run(platform::Printer& printer) {
    // The first read would use standard input up, so a second "-" is refused before any file is
    // printed.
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
            // Combined with the status so far rather than assigned, so that a later file cannot
            // hide an earlier failure.
            status = worse(status, kUnreadable);
            continue;
        }
        // A new state for each file keeps one program out of the next one's printout.
        auto state = std::make_unique<console::ConsoleState>();
        if (auto refusal = tools::loadProgram(bytes, *state)) {
            say("list", shown(file) + ": " + *refusal + ": the load refuses the file");
            status = worse(status, kFound);
            continue;
        }
        if (toPrinter_) {
            const std::string printout = files::printoutText(*state);
            // Standard input has no file name, so its title is drawn from the loaded program
            // instead.
            const std::string title = file == "-" ? files::printoutTitle(*state) : fileName(file);
            if (!printer.printJob({title, printout}, error)) {
                say("list", shown(file) + ": the printer did not take the printout: " + error);
                status = worse(status, kFound);
            }
            // With --printer nothing goes to standard output, neither the heading nor the listing.
            continue;
        }
        if (named) std::cout << (file == listFiles_.front() ? "" : "\n") << shown(file) << ":\n";
        const std::string listing = tools::listingText(*state);
        std::cout << (toTerminal ? platform::visibleLines(listing) : listing);
    }
    return status;
}

}  // namespace app
