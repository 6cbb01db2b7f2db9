// The command entries of insert and add mode: the one dialogue in the prompt
// box that fills CurrentLine from a row of the command table (its texts,
// questions, checks and second value).
#pragma once

#include <string_view>

#include "console/command_table.h"
#include "console/console.h"

namespace program {

// The row a key of insert or add mode makes (letters in either case, "+"
// and "-"); nullptr for any other key.
const console::CommandFacts* entryForKey(platform::Key key);

// A notice in the cleared prompt box: `text` at row 20, "PRESS ANY KEY TO
// CONTINUE" at row 21; waits for any key.
void showPromptNotice(console::Console& c, std::string_view text);

// Runs one entry on CurrentLine. Finished: command, its values and comment
// written, main menu redrawn, CurrentLine + 1. Cancelled by an empty answer
// to a value question: the line is removed with deleteCurrentLine.
void runCommandEntry(console::Console& c, const console::CommandFacts& command);

}  // namespace program
