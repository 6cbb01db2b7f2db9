// Text between the console's UTF-8 and the Windows API's UTF-16, and the
// system's words for an error code.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace platform::win32 {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);
// The system's message for a GetLastError() code, one line, no full stop.
std::string errorText(unsigned long code);

// 16 random hexadecimal digits, for a file name nobody can guess.
std::string randomDigits();

// The process's arguments after the program's name, in UTF-8, from the wide
// command line: main()'s argv holds them in the ANSI code page, which turns
// a name such as 日本.TX6 into question marks.
std::vector<std::string> utf8Arguments();

// While the object lives, what the programs print through std::cout and
// std::cerr (UTF-8, the bytes they write on every system) is shown on a
// console as the characters it stands for: to a console it goes through
// WriteConsoleW, whatever the console's code page; to a file or a pipe it
// goes as the bytes themselves.
class Utf8ConsoleOutput {
public:
    Utf8ConsoleOutput();
    ~Utf8ConsoleOutput();
    Utf8ConsoleOutput(const Utf8ConsoleOutput&) = delete;
    Utf8ConsoleOutput& operator=(const Utf8ConsoleOutput&) = delete;

private:
    struct Redirect {
        std::ostream* stream = nullptr;
        std::unique_ptr<std::streambuf> console;  // writes to the console
        std::streambuf* previous = nullptr;      // put back at the end
    };
    Redirect output_;
    Redirect errors_;
};

}  // namespace platform::win32
