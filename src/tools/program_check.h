// The program checker of `indexcon check`: reads a program file as the
// console's load does and finds what the load, the editor's entries, the
// download and the host run would make of each line, by the console's own
// command table and the download's own refusals.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct CheckProblem {
    int line = 0;          // the program line, or the record of a file-format fault
    int field = 0;         // 1 command .. 4 comment when an entry would refuse it; else 0
    bool warning = false;  // does not make the file fail unless strict
    std::string message;
};

// Every problem of the program file `bytes`, in line order (a line's
// problems in the order of its fields, then its jump, download and
// warnings). Empty for a clean file.
std::vector<CheckProblem> checkProgram(std::string_view bytes);

// "FILE:LINE: message", or "FILE:LINE: warning: message".
std::string problemText(std::string_view fileName, const CheckProblem& problem);

}  // namespace tools
