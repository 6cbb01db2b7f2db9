// What the subcommands of indexcon share: their exit statuses, the reading
// of the files they are given, and their messages on standard error.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/file_reading.h"

namespace app {

// Exit statuses of the subcommands.
constexpr int kClean = 0;
constexpr int kFound = 1;  // problems found, or the work could not be done
constexpr int kUnreadable = 2;

// The exit status of `simulate` when --until ended the run.
constexpr int kTimeLimit = 3;

// "-" is standard input.
constexpr const char* kStandardInput = "-";

// A file the operator named, read with the guards of the console's load
// (regular files only, never waiting on a FIFO or device, a size cap);
// "-" reads standard input with the same cap.
bool readInput(const std::string& path, std::string& bytes, std::string& error,
               std::size_t cap = platform::kMaxReadBytes);

// A name or text from the operator's files, safe to print.
std::string shown(const std::string& text);

// The worse of two exit statuses of runs: a file that cannot be read, then
// a fault, then a run the time limit ended, then a clean one.
int worse(int a, int b);

// A message on standard error; whatever of it came from the operator's
// files or arguments is shown, never sent to the terminal as it is.
void say(const std::string& command, const std::string& text);

// "-" given for more than one input: standard input can be read once.
bool readsStandardInputTwice(const std::vector<std::string>& inputs);

}  // namespace app
