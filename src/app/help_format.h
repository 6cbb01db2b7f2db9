// The --help of indexcon, its subcommands and indexcon-panel: the usage line
// first, then what the command does, its options and subcommands, and last
// the manual page that tells the whole story. Every line fits a terminal of
// 80 columns: a description line that would run past it goes on under
// itself, and a subcommand's description is filled to the width afresh.
#pragma once

#include <string>

#include "app/cli_types.h"

namespace app {

// Gives `app` (and the subcommands added to it afterwards) that layout,
// pointing at `manualPage`.
void useHelpFormat(CLI::App& app, const std::string& manualPage);

// What a refused command line is told, after the program's name: the
// parser's own words, but "unknown option --frob" for an argument that looks
// like an option and is not one, and "unexpected argument x" for another.
std::string refusalWording(const CLI::ParseError& refusal);

}  // namespace app
