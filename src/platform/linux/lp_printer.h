// The system's default printer: each printout is one job handed to the
// print spooler's `lp` command on its standard input, named with `-t`.
//
// On a CUPS text queue (any queue but a raw one) the job goes without the
// line end after its last form feed: CUPS's text filter starts a new page
// after a form feed, and the line end would fill a page of its own. A raw
// queue gets the bytes as they are. Once `lp` has queued the job, the
// queue is watched for a moment: a queue that is stopped or refuses jobs,
// or a job that stops, is a printer that is not ready.
#pragma once

#include <string>

#include "platform/printer.h"

namespace platform {

class LpPrinter final : public Printer {
public:
    // `program` is looked up on PATH unless it holds a slash; the spooler's
    // `lpoptions` and `lpstat` are looked up beside it. A printout that the
    // spooler has not taken within `timeoutSeconds` is abandoned, so a stuck
    // spooler never freezes the console; `watchSeconds` is how long a queued
    // job is watched at most.
    explicit LpPrinter(std::string program = "lp", double timeoutSeconds = 30,
                       double watchSeconds = 2);

    // Runs the programs directly (no shell, no arguments taken from the
    // bytes), writes the bytes to lp's standard input and waits for it.
    // False with a short reason when lp is missing, fails, or does not
    // finish, or the queue tells that the job cannot print now.
    bool printJob(const PrintJob& job, std::string& reason) override;

private:
    std::string program_;
    double timeoutSeconds_;
    double watchSeconds_;
};

}  // namespace platform
