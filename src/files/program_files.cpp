#include "files/program_files.h"

#include <algorithm>

#include "console/colours.h"
#include "console/line_input.h"
#include "console/screens.h"
#include "files/notice_text.h"
#include "files/program_file_format.h"

namespace files {

using console::Console;

namespace {

// The file list shows four names to a row, each in a 20-column field, then
// a line with the free space (" 1457664 Bytes free"). A longer name (a name
// the code page cannot show comes out long, see platform/file_names.h) takes
// as many fields as it needs, up to the whole row, and starts a row of its
// own when the rest of the row is too short; a name longer than a row is cut
// to 79 characters. At most 14 rows of names are shown, so the list ends
// above the questions and notices from row 20 on; the free-space line says
// how many names were left out.
constexpr std::size_t kFieldsPerRow = 4;
constexpr std::size_t kNameField = 20;
constexpr std::size_t kMaxListedRows = 14;

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool lessIgnoringCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return upperAscii(x) < upperAscii(y); });
}

// The fields a name takes: room for the name and at least one blank after it.
std::size_t fieldsFor(const std::string& name) {
    return std::min(name.size() / kNameField + 1, kFieldsPerRow);
}

void showFileList(Console& c, platform::FolderListing listing) {
    std::sort(listing.names.begin(), listing.names.end(), lessIgnoringCase);
    std::size_t shown = 0;
    std::size_t rows = 0;
    std::string row;
    std::size_t fieldsUsed = 0;
    for (const std::string& name : listing.names) {
        const std::size_t fields = fieldsFor(name);
        if (fieldsUsed + fields > kFieldsPerRow) {
            c.screen.printLine(row);
            row.clear();
            fieldsUsed = 0;
            ++rows;
        }
        if (rows == kMaxListedRows) break;
        std::string field = name.substr(0, fields * kNameField - 1);
        field.resize(fields * kNameField, ' ');
        row += field;
        fieldsUsed += fields;
        ++shown;
    }
    if (!row.empty() && rows < kMaxListedRows) c.screen.printLine(row);
    std::string free = " " + std::to_string(listing.freeBytes) + " Bytes free";
    if (shown < listing.names.size()) {
        free += "  (" + std::to_string(listing.names.size() - shown) + " MORE NOT SHOWN)";
    }
    c.screen.printLine(free);
}

// The screen both operations start with: cleared in 15 on 1, the heading in
// 4 on 0 and an empty line, then the colours 2 on 0 for the list.
void showHeading(Console& c, const char* heading) {
    console::setColours(c.screen, console::colour::FileScreen);
    c.screen.clear();
    console::setColours(c.screen, console::colour::FileListHeading);
    c.screen.printLine(heading);
    c.screen.printLine();
    console::setColours(c.screen, console::colour::FileList);
}

std::optional<std::string> saveNameRefusal(const std::string& name) {
    if (name.size() > kMaxSaveNameLength) return "LIMIT THE NAME TO 8 OR LESS CHARACTERS";
    if (!isSafeProgramName(name)) return "THE NAME MAY NOT HOLD PATHS OR CONTROL CHARACTERS";
    return std::nullopt;
}

// Writes the file; a failure leaves the old file as it was and tells the
// operator that the program was not saved (it is still in memory).
void writeProgram(Console& c, const std::string& name) {
    std::string reason;
    bool saved = false;
    if (int k = firstLineWithQuote(c.state.Store); k != 0) {
        reason = "LINE " + std::to_string(k) + " HOLDS A DOUBLE QUOTE";
    } else {
        std::string bytes = writeProgramFile(c.state.Store);
        saved = c.folder.replace(name + kProgramExtension, bytes, reason);
        if (saved) {
            c.state.FiledProgram = std::move(bytes);
            c.state.ProgramName = name + kProgramExtension;
        }
    }
    if (!saved) {
        console::setColours(c.screen, console::colour::FileScreen);
        platform::printAt(c.screen, 20, 1, noticeText("PROGRAM NOT SAVED: ", reason));
        platform::printAt(c.screen, 24, 1, "PRESS ANY KEY TO CONTINUE");
        console::WaitAnyKey(c);
        return;
    }
    platform::printAt(c.screen, 20, 1, "SAVED" + std::string(38, ' '));
    console::waitSeconds(c.clock, 1);
    platform::printAt(c.screen, 20, 1, std::string(43, ' '));
}

// A load that did not get a whole program: the notice in the colours in
// force, then back to the main screen with the store as it was.
void showLoadNotice(Console& c) {
    c.screen.clear();
    platform::printAt(c.screen, 20, 20, "NO PROGRAM FILES FOUND");
    platform::printAt(c.screen, 21, 1, "TYPE ANY KEY TO CONTINUE");
    console::WaitAnyKey(c);
    console::drawMainScreen(c);
}

// The store becomes the loaded program: its lines from line 1 and every
// later slot empty, so nothing of the previous program joins it.
void replaceProgram(console::ProgramStore& store, std::vector<console::ProgramLine>& lines) {
    for (int k = 1; k <= console::kLastLine; ++k) {
        std::size_t index = static_cast<std::size_t>(k - 1);
        store.edit(k) = index < lines.size() ? std::move(lines[index]) : console::ProgramLine{};
    }
}

}  // namespace

std::optional<std::string> unsavedProgram(const console::ConsoleState& state) {
    if (state.Store.at(1).command.empty()) return std::nullopt;
    std::string bytes = writeProgramFile(state.Store);
    if (bytes == state.FiledProgram) return std::nullopt;
    return bytes;
}

bool isSafeProgramName(std::string_view name) {
    if (name == "." || name == "..") return false;
    return std::none_of(name.begin(), name.end(), [](char ch) {
        auto byte = static_cast<unsigned char>(ch);
        return ch == '/' || ch == '\\' || byte < 32 || byte == 127;
    });
}

void saveProgram(Console& c) {
    for (;;) {
        showHeading(c, "THE FILES IN THE DIRECTORY ARE:");
        std::optional<platform::FolderListing> listing = c.folder.list(kProgramExtension);
        if (listing && !listing->names.empty()) {
            showFileList(c, std::move(*listing));
        } else {
            c.screen.printLine("no program files found");
        }
        console::setColours(c.screen, console::colour::FileScreen);
        platform::printAt(c.screen, 21, 1, "PROGRAM SAVE:");
        c.screen.locate(22, 1);
        std::string name = console::inputText(c, "PLEASE ENTER THE NAME OF THE PROGRAM TO SAVE");
        if (name.empty()) break;
        if (std::optional<std::string> refusal = saveNameRefusal(name)) {
            console::setColours(c.screen, console::colour::FileScreen);
            c.screen.clear();
            platform::printAt(c.screen, 24, 1, *refusal);
            console::waitSeconds(c.clock, 1);
            continue;
        }
        writeProgram(c, name);
        break;
    }
    console::drawMainScreen(c);
}

void loadProgram(Console& c) {
    showHeading(c, "THE FILES IN THE CURRENT DIRECTORY ARE:");
    std::optional<platform::FolderListing> listing = c.folder.list(kProgramExtension);
    if (!listing || listing->names.empty()) {
        showLoadNotice(c);
        return;
    }
    showFileList(c, std::move(*listing));
    console::setColours(c.screen, console::colour::LoadQuestion);
    c.screen.locate(24, 1);
    std::string name = console::inputText(c, "PLEASE ENTER THE NAME OF THE PROGRAM");
    if (name.empty()) {
        console::drawMainScreen(c);
        return;
    }
    std::optional<std::string> bytes;
    if (isSafeProgramName(name)) bytes = c.folder.read(name + kProgramExtension);
    if (!bytes) {
        showLoadNotice(c);
        return;
    }
    // Read whole before the store is touched: a bad file keeps the program.
    // A file of no records is one too (0 bytes, say): the writer writes
    // even an empty program as a record.
    ReadResult result = readProgramFile(*bytes);
    if (result.outcome != ReadOutcome::Complete || result.lines.empty()) {
        showLoadNotice(c);
        return;
    }
    replaceProgram(c.state.Store, result.lines);
    c.state.FiledProgram = writeProgramFile(c.state.Store);
    c.state.ProgramName = name + kProgramExtension;
    c.state.ListingRow = 1;
    c.state.CurrentLine = 1;
    console::drawMainScreen(c);
}

}  // namespace files
