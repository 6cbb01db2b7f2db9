// A Windows command line from an argument vector: each word quoted so that
// CommandLineToArgvW (and the C runtime's own split, which keeps the same
// rules) gives the words back as they were. No shell reads it: it is for
// CreateProcessW.
#pragma once

#include <string>
#include <vector>

namespace platform::win32 {

// The program's name (the first word) is quoted when it holds a blank, and
// never escaped (a file name holds no quote); every other word is quoted
// when it is empty or holds a blank or a quote, its backslashes doubled
// where they come before a quote.
std::string quotedCommandLine(const std::vector<std::string>& words);

}  // namespace platform::win32
