// Running the program from the PC, command by command, or one step at a time.
#pragma once

#include "console/console.h"

namespace execution {

// How a host run ended, for those who run a program without a screen.
struct RunSummary {
    enum class End {
        Running,   // not ended (yet)
        Quit,      // a QUIT line; `line` is that line
        End,       // the end of the program; `line` is the empty line, or the
                   // jump that would have left the store
        Stopped,   // a stop key; `line` is the line it would have performed next
        MissingAxis,  // an AXIS line named an axis the card lacks; `line` is it
        HandBack,  // a command of code 27; `line` is it
    };
    End end = End::Running;
    int line = 0;
    long linesPerformed = 0;  // every line performed, QUIT and jumps included
};

// runProgram, telling in `summary` how the run went.
console::Flow runProgram(console::Console& c, RunSummary& summary);
// F7 in main mode. Flow::MainMode, or Flow::Return when the run met a
// command of code 27.
console::Flow runProgram(console::Console& c);
// F2 in the option menu: performs CurrentLine once. The key read at its end
// is stored in `optionKey` for the option menu's dispatch. Flow::Return
// (back to the option menu) or Flow::MainMode.
console::Flow stepProgram(console::Console& c, platform::Key& optionKey);
// Performs the line CurrentLine and moves CurrentLine on. Flow::MainMode
// when an AXIS line names an axis the card lacks, else Flow::Return.
console::Flow performCommand(console::Console& c);

}  // namespace execution
