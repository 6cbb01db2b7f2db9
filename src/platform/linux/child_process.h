// Runs a helper program of the system directly (no shell): bytes on its
// standard input, what it writes collected, and a deadline after which it
// is killed, so that a helper that hangs never freezes the console.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using SteadyMoment = std::chrono::steady_clock::time_point;

struct ProgramRun {
    enum class Outcome { Finished, NotStarted, TimedOut };
    Outcome outcome = Outcome::NotStarted;
    int status = 0;            // the wait status, when it finished
    std::string output;        // its standard output (the first 64 KiB)
    std::string errors;        // its standard error (the first 4 KiB)
    std::size_t unsent = 0;    // bytes of the input it did not read
    std::string failure;       // why it could not be started

    bool succeeded() const;    // finished with status 0
};

// The program's path: as given when it holds a slash, else the first
// executable of that name on PATH.
std::optional<std::string> findProgram(const std::string& program);

// Runs `path` with `arguments` (argument 0 included), writes `input` to its
// standard input and closes it, and waits for the program until `deadline`.
// It runs in the C locale, so that what it says can be read here.
ProgramRun runProgram(const std::string& path, const std::vector<std::string>& arguments,
                      std::string_view input, SteadyMoment deadline);

}  // namespace platform
