// The program checker of `indexcon check`: reads a program file as the
// console's load does and finds what the load, the editor's entries, the
// download and the host run would make of each line, by the console's own
// command table and the download's own refusals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// Which run a problem bites: both, the host run from the PC only (a loop
// at full speed), or the card's run of a download only (a refusal, a number
// cut to its bytes, a line the card skips).
enum class RunKind { Both, Host, Card };

struct CheckProblem {
    int line = 0;          // the program line, or the record of a file-format fault
    int field = 0;         // 1 command .. 4 comment when an entry would refuse it; else 0
    bool warning = false;  // does not make the file fail unless strict
    std::string message;
    std::string code;      // what kind of problem, e.g. "out-of-bounds", "endless-loop"
    RunKind bites = RunKind::Both;
};

// Which runs a check is for: --for=host leaves out what only the card's run
// meets, --for=card what only the host run meets.
struct CheckFor {
    bool host = true;
    bool card = true;
};

// Every problem of the program file `bytes` that matters for `runs`, in line
// order (a line's problems in the order of its fields, then its jump,
// download and warnings). Empty for a clean file.
std::vector<CheckProblem> checkProgram(std::string_view bytes, CheckFor runs = {});

// "FILE:LINE: message", or "FILE:LINE: warning: message".
std::string problemText(std::string_view fileName, const CheckProblem& problem);

// The problems of several files as one JSON array of objects with the keys
// "file", "line", "severity" ("error" or "warning"), "code" and "message".
struct FileProblem {
    std::string file;
    CheckProblem problem;
};
std::string problemsJson(const std::vector<FileProblem>& problems);

}  // namespace tools
