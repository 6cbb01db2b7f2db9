// A program file as the console's load reads it, for the subcommands that
// work on one: the records into a console's store, and the listing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/state.h"
#include "files/program_file_format.h"

namespace tools {

// Why the console's load refuses the file it read, in words; nullopt when
// every record was whole.
std::optional<std::string> loadRefusal(const files::ReadResult& read);

// Where in the file `bytes` the load's refusal falls: " (record N, file
// line M)", N the record that could not be read whole.
std::string refusalPlace(std::string_view bytes, const files::ReadResult& read);

// Reads the program file `bytes` into lines 1.. of the store as the load
// does and sets CurrentLine to 1 and LineCount by the program's extent.
// Returns the load's refusal with its place, if any (the records read
// before it are kept).
std::optional<std::string> loadProgram(std::string_view bytes, console::ConsoleState& state);

// The console's printout of the program, each line ended by a line feed,
// without the printer's form feed.
std::string listingText(const console::ConsoleState& state);

}  // namespace tools
