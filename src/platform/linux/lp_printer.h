// The system's default printer: each printout is one job handed to the
// print spooler's `lp` command on its standard input.
#pragma once

#include <string>

#include "platform/printer.h"

namespace platform {

class LpPrinter final : public Printer {
public:
    // `program` is looked up on PATH unless it holds a slash. A job that
    // `lp` has not taken within `timeoutSeconds` is abandoned, so a stuck
    // spooler never freezes the console.
    explicit LpPrinter(std::string program = "lp", double timeoutSeconds = 30);

    // Runs the program directly (no shell, no arguments taken from the
    // text), writes the bytes to its standard input and waits for it. False
    // with a short reason when it is missing, fails, or does not finish.
    bool printJob(std::string_view bytes, std::string& reason) override;

private:
    std::string program_;
    double timeoutSeconds_;
};

}  // namespace platform
