/*
 * Registers the check subcommand, whose options fill the members, and runs it once they are
 * parsed. Each file is read and judged by tools::checkProgram, and its problems are printed at
 * once as text or gathered for a single JSON output. A file that cannot be read does not stop the
 * others, and the exit status keeps the worst outcome.
 */
#include "app/check_command.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "app/options.h"
#include "app/subcommand_shared.h"
#include "tools/program_check.h"

namespace app {

CheckCommand::CheckCommand(CLI::App& app) {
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
}

int CheckCommand::run() {
    // Refused before a file is read, since the second read would find standard input already used
    // up.
    if (readsStandardInputTwice(checkFiles_)) {
        say("check", "- (standard input) can be read only once");
        return kUsageError;
    }
    // The fields are host and card: "host" gives true, false; "card" gives false, true; "both"
    // gives true, true.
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
            // Moves only up from clean, so a problem found after an unreadable file leaves that
            // status standing. Warnings are reported either way but count only with --strict.
            if ((!problem.warning || strict_) && status == kClean) status = kFound;
        }
    }
    // Written after the last file, also when nothing was found.
    if (json) std::cout << tools::problemsJson(found);
    return status;
}

}  // namespace app
