/*
 * Builds a whole console on in-memory parts and supplies the folder it reads and writes. The card
 * runs on the fixture's clock, and the console reaches the card through the recorder, so its port
 * accesses are logged and answered in one pass. File names match without regard to case.
 */
#include "support/console_fixture.h"

#include <algorithm>
#include <cctype>

namespace testing_support {

namespace {
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

const std::string* findFile(const std::map<std::string, std::string>& files, std::string_view name) {
    for (const auto& [fileName, bytes] : files) {
        if (upper(fileName) == upper(name)) return &bytes;
    }
    return nullptr;
}
}  // namespace

std::optional<platform::FolderListing> MemoryFolder::list(std::string_view extension) {
    if (failListing) return std::nullopt;
    platform::FolderListing listing;
    listing.freeBytes = freeBytes;
    for (const auto& [name, bytes] : files) {
        std::string u = upper(name);
        std::string ext = upper(extension);
        // The size test comes first because the subtraction would wrap round for a name shorter
        // than the extension.
        if (u.size() >= ext.size() && u.compare(u.size() - ext.size(), ext.size(), ext) == 0) {
            listing.names.push_back(name);
        }
    }
    return listing;
}

std::optional<std::string> MemoryFolder::read(std::string_view fileName) {
    if (const std::string* bytes = findFile(files, fileName)) return *bytes;
    return std::nullopt;
}

bool MemoryFolder::replace(std::string_view fileName, std::string_view bytes, std::string& reason) {
    if (failWrites) {
        reason = "disk full";
        return false;
    }
    for (auto it = files.begin(); it != files.end(); ++it) {
        // A match keeps the stored spelling: writing "a.prg" over "A.PRG" changes the bytes and
        // adds no second entry.
        if (upper(it->first) == upper(fileName)) {
            it->second = std::string(bytes);
            return true;
        }
    }
    files[std::string(fileName)] = std::string(bytes);
    return true;
}

ConsoleFixture::ConsoleFixture(cardsim::CardOptions options)
    : card(clock, options),
      ports(card),
      console({screen, keys, clock, ports, printer, folder}) {
    // A test that sets its own hook replaces this one, so it must end the scenario itself.
    keys.onEmpty([] { throw ScriptEnded{}; });
}

void ConsoleFixture::setLine(int k, std::string command, std::string p1, std::string p2,
                             std::string comment) {
    console::ProgramLine& line = console.state.Store.edit(k);
    line.command = std::move(command);
    line.param1 = std::move(p1);
    line.param2 = std::move(p2);
    line.comment = std::move(comment);
}

}  // namespace testing_support
