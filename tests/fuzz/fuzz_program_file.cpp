// The program-file reader fed arbitrary bytes. Whatever the file holds, the
// reader ends and gives no more lines than the store has; what it read,
// saved again, reads back unchanged (fields without a double quote), the
// whole program and nothing after the empty command that ends it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/program_file_format.h"
#include "fuzz/fuzz_check.h"

namespace {

bool savable(const console::ProgramLine& line) {
    for (int field = 1; field <= 5; ++field) {
        if (line.field(field).find('"') != std::string::npos) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const files::ReadResult read = files::readProgramFile(bytes);
    FUZZ_CHECK(read.lines.size() <= static_cast<std::size_t>(console::kLastLine),
               "no more lines than the store holds");
    for (const console::ProgramLine& line : read.lines) {
        for (int field = 1; field <= 5; ++field) {
            FUZZ_CHECK(line.field(field).size() <= size, "a field is no longer than the file");
            FUZZ_CHECK(line.field(field).find('\x1a') == std::string::npos,
                       "Ctrl-Z ends the file, it is never read into a field");
        }
    }

    // Load what was read into a store, save it, and read the save back.
    console::ProgramStore store;
    std::size_t program = 0;  // lines up to the first empty command
    for (std::size_t k = 0; k < read.lines.size(); ++k) {
        store.edit(static_cast<int>(k) + 1) = read.lines[k];
    }
    while (program < read.lines.size() && !read.lines[program].command.empty()) ++program;
    for (std::size_t k = 0; k < program; ++k) {
        if (!savable(read.lines[k])) return 0;  // the format has no escape for a double quote
    }
    const std::string saved = files::writeProgramFile(store);
    const files::ReadResult again = files::readProgramFile(saved);
    FUZZ_CHECK(again.outcome == files::ReadOutcome::Complete, "a saved file reads back whole");
    // The save holds exactly the program's lines, each as the store has it;
    // a program of no lines is one record of empty fields.
    if (program == 0) {
        FUZZ_CHECK(again.lines.size() == 1 && again.lines[0] == console::ProgramLine{},
                   "an empty program is saved as one empty record");
        return 0;
    }
    FUZZ_CHECK(again.lines.size() == program, "the whole program and nothing after it is saved");
    for (std::size_t k = 0; k < again.lines.size(); ++k) {
        FUZZ_CHECK(again.lines[k] == store.at(static_cast<int>(k) + 1), "a line survives a save and a load");
    }
    return 0;
}
