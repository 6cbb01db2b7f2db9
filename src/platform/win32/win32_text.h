// Text between the console's UTF-8 and the Windows API's UTF-16, and the
// system's words for an error code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::win32 {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);
// The system's message for a GetLastError() code, one line, no full stop.
std::string errorText(unsigned long code);

// The process's arguments after the program's name, in UTF-8, from the wide
// command line: main()'s argv holds them in the ANSI code page, which turns
// a name such as 日本.TX6 into question marks.
std::vector<std::string> utf8Arguments();

// While the object lives, a console on standard output or standard error
// shows what the programs print as UTF-8, the bytes they write on every
// system; the console's own code page comes back at the end.
class Utf8ConsoleOutput {
public:
    Utf8ConsoleOutput();
    ~Utf8ConsoleOutput();
    Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
    Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

private:
    unsigned int previous_ = 0;  // 0: the code page was not changed
};

}  // namespace platform::win32
