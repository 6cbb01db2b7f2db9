// The current directory as the program files see it. Names are the console's
// text (code page 437) in both directions; a backend converts them to and
// from the names its file system keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct FolderListing {
    std::vector<std::string> names;  // file names with their extensions
    std::uint64_t freeBytes = 0;
};

class ProgramFolder {
public:
    virtual ~ProgramFolder() = default;
    // The entries whose names end in `extension` (e.g. ".TX6"), compared
    // without regard to case; nullopt when the directory cannot be read.
    virtual std::optional<FolderListing> list(std::string_view extension) = 0;
    // The whole content of a file, the name matched without regard to case;
    // nullopt when there is no such file or it cannot be read.
    virtual std::optional<std::string> read(std::string_view fileName) = 0;
    // Replaces (or creates) a file with the bytes, never leaving a half-written
    // file in place of a good one; false with a reason when it failed.
    virtual bool replace(std::string_view fileName, std::string_view bytes, std::string& reason) = 0;
};

}  // namespace platform
