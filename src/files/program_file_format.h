// The ".TX6" program file format: one record per program line, five
// double-quoted fields separated by commas and ended by CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/state.h"

namespace files {

// The bytes of the program file for lines 1 to N of the store (N by the
// program extent rule); a program of no lines is one record of five empty
// fields.
std::string writeProgramFile(const console::ProgramStore& store);

// The first program line with a double quote in a field, or 0. The format
// has no escape for it: such a field would not read back as it was and would
// shift every field after it, so a program holding one is not written.
int firstLineWithQuote(const console::ProgramStore& store);

enum class ReadOutcome {
    Complete,          // every record was whole
    EndsInsideRecord,  // the file ended before a record's fifth field
    TooManyRecords,    // more records than the store has lines
};

// Text after a quoted field's closing quote, which the reader drops: what a
// double quote inside a field leaves ("say "hi"" reads as "say ").
struct DroppedText {
    int record = 0;  // 1..
    int field = 0;   // 1..5
    std::string text;
};

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::Complete;
    std::vector<console::ProgramLine> lines;  // the whole records read, line 1 first
    bool unclosedQuote = false;  // EndsInsideRecord: inside a quoted field
    // Where each record begun starts in the bytes (the unfinished one too),
    // for telling a record's file line.
    std::vector<std::size_t> recordStarts;
    std::vector<DroppedText> dropped;
};

// The line of the file (1..) that byte `offset` of `bytes` lies on; CR LF,
// a lone LF and a lone CR each end a line.
int fileLineAt(std::string_view bytes, std::size_t offset);

// Reads the records of a program file, five fields per program line:
// - blanks before a field are skipped;
// - a quoted field runs to the next double quote (commas and line ends in it
//   belong to the text); whatever follows its closing quote up to the next
//   separator is dropped;
// - an unquoted field runs to the next comma or line end and loses its
//   trailing blanks;
// - a line end (CR LF, a lone LF or a lone CR) separates like a comma, so
//   records follow the count of fields, not the lines of the file;
// - the first byte 1Ah (Ctrl-Z) ends the file;
// - the end of the file is tested only before each record; a quoted field
//   without its closing quote counts as a file ending inside its record.
ReadResult readProgramFile(std::string_view bytes);

}  // namespace files
