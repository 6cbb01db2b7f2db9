/*
 * Turns a program file's bytes into a console's store and a filled store back into plain text.
 * Loading words the reader's outcome first, then adds the place of the failing record, and still
 * stores the whole records before it.
 */
#include "tools/program_source.h"

#include "files/printout.h"

namespace tools {

std::optional<std::string> loadRefusal(const files::ReadResult& read) {
    switch (read.outcome) {
        case files::ReadOutcome::Complete: return std::nullopt;
        case files::ReadOutcome::EndsInsideRecord:
            return read.unclosedQuote ? "a quoted field has no closing quote"
                                      : "the record has fewer than five fields";
        case files::ReadOutcome::TooManyRecords:
            return "more than " + std::to_string(console::kLastLine) + " records";
    }
    return std::nullopt;
}

std::string refusalPlace(std::string_view bytes, const files::ReadResult& read) {
    // Only whole records are in read.lines, so after two of them the refusal names record 3, whose
    // start is recordStarts[2]; the file line is 0 if no start was noted.
    const int record = static_cast<int>(read.lines.size()) + 1;
    const auto index = static_cast<std::size_t>(record - 1);
    const int fileLine = index < read.recordStarts.size()
                             ? files::fileLineAt(bytes, read.recordStarts[index])
                             : 0;
    return " (record " + std::to_string(record) + ", file line " + std::to_string(fileLine) + ")";
}

std::optional<std::string> loadProgram(std::string_view bytes, console::ConsoleState& state) {
    files::ReadResult read = files::readProgramFile(bytes);
    std::optional<std::string> refusal = loadRefusal(read);
    if (refusal) *refusal += refusalPlace(bytes.substr(0, bytes.find('\x1a')), read);
    int k = 1;
    // Store lines past the last record keep what they held.
    for (console::ProgramLine& line : read.lines) state.Store.edit(k++) = std::move(line);
    state.CurrentLine = 1;
    console::countLines(state);
    return refusal;
}

std::string listingText(const console::ConsoleState& state) {
    constexpr std::string_view kPrinterEnd = "\f\r\n";
    const std::string printout = files::printoutText(state);
    // The view points into printout, which must outlive it.
    const std::string_view lines =
        std::string_view(printout).substr(0, printout.size() - kPrinterEnd.size());
    std::string text;
    text.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // "A\r\nB" becomes "A\nB"; a carriage return without a line feed stays.
        if (lines.compare(i, 2, "\r\n") == 0) continue;  // the line feed follows
        text += lines[i];
    }
    return text;
}

}  // namespace tools
