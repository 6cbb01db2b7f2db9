// Sending the program into an axis's program memory, and starting it there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/line_facts.h"

namespace execution {

// Why the download refuses one line of a program of `lineCount` lines, in
// the words of its notice ("JUMP TO LINE 12 IS OUTSIDE").
struct LineRefusal {
    enum class Kind { JumpOutside, Pattern } kind;
    std::string text;
};
std::optional<LineRefusal> lineRefusal(const console::LineFacts& line, int lineCount);
// Why records of `totalBytes` bytes cannot go to the card ("PROGRAM TOO
// LONG: 300 OF 256 BYTES"); nullopt when they fit its memory.
std::optional<std::string> memoryRefusal(int totalBytes);
// Why the download refuses a program of these lines (element k - 1 is line
// k): the first line it refuses ("LINE 3: JUMP TO LINE 12 IS OUTSIDE"), or
// records too long for the card's memory; nullopt when it can be sent.
std::optional<std::string> programRefusal(const std::vector<console::LineFacts>& program);

// F5 in the option menu; returns to the option-menu key loop.
void sendProgram(console::Console& c);
// F7 in the option menu; returns to the option-menu key loop.
void runProgramOnCard(console::Console& c);

}  // namespace execution
