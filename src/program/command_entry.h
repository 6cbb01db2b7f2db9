// The command entries of insert and add mode: one table describing the
// twenty commands (texts, rows, checks, second values) and the one dialogue
// in the prompt box that fills CurrentLine from it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"

namespace program {

// What an entry accepts, judged on the numeric value of the answer (or, for
// the patterns, on its characters). Empty answers never reach a check: they
// cancel the entry.
enum class Check {
    None,               // the command has no value
    AtLeastOne,         // value >= 1
    AtLeastZero,        // value >= 0
    ZeroToOne,          // 0 <= value <= 1
    Position,           // -8388608 <= value <= 8388608
    Pattern,            // 6 characters of "0", "1", "X"; refused silently
    PatternWithNotices, // the same, each refusal explained by a notice
    Any,                // every non-empty answer
};

// Where a question is asked: the line input prints `prompt` and "? " from
// row, col. A row of 0 means there is no question.
struct Question {
    int row = 0;
    int col = 3;
    const char* prompt = "";
};

// The second value of INPT, LOOP and UNTL (always checked "at least 1").
struct SecondValue {
    bool clearsBox = false;         // drawEditPromptBox before it is asked
    int noteRow = 0;                // a text shown before the question, if any
    const char* note = nullptr;
    Question question;              // row 0: the command has no second value
};

struct CommandEntry {
    const char* keys;               // the upper-case editor keys that start it
    const char* command;            // the mnemonic written into `command`
    std::array<const char*, 3> texts;  // rows 20, 21, 22 at column 3; nullptr: none
    Question first;                 // the first value's question
    Check check;
    SecondValue second;
};

// The entry a key of insert or add mode starts (letters in either case,
// "+" and "-"); nullptr for any other key.
const CommandEntry* entryForKey(platform::Key key);

// Whether an answer passes a check (an empty answer passes none).
bool passesCheck(Check check, const std::string& answer);

// A notice in the cleared prompt box: `text` at row 20, "PRESS ANY KEY TO
// CONTINUE" at row 21; waits for any key.
void showPromptNotice(console::Console& c, std::string_view text);

// Runs one entry on CurrentLine. Finished: command, its values and comment
// written, main menu redrawn, CurrentLine + 1. Cancelled by an empty answer
// to a value question: the line is removed with deleteCurrentLine.
void runCommandEntry(console::Console& c, const CommandEntry& entry);

}  // namespace program
