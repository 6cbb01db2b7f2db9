// The program files' folder on disk: a directory (the current one unless a
// test names another) whose names are matched without regard to case. The
// console's names are code page 437 and the names on disk UTF-8; the two are
// converted here, as platform/file_names.h tells.
#pragma once

#include <cstddef>
#include <string>

#include "platform/file_reading.h"
#include "platform/program_folder.h"

namespace platform {

class DirectoryFolder final : public ProgramFolder {
public:
    explicit DirectoryFolder(std::string directory = ".");

    // Regular files ending in `extension` (any case), with the space free
    // to an ordinary user on the directory's file system; each name in its
    // code-page-437 form.
    std::optional<FolderListing> list(std::string_view extension) override;
    // The file whose name equals `fileName` without regard to case (an
    // exact match wins over one in another case).
    std::optional<std::string> read(std::string_view fileName) override;
    // Writes the bytes to a temporary file in the same directory, flushes it
    // to the disk and renames it over the file of that name in any case, so
    // the old file stays whole until the new one is complete. A file the
    // user may not write (or one with no write permission for anyone) is
    // refused before anything is written, with kWriteProtected.
    bool replace(std::string_view fileName, std::string_view bytes, std::string& reason) override;

    static constexpr const char* kWriteProtected = "file is write-protected";

    // Files larger than this are taken as unreadable: no program comes near.
    static constexpr std::size_t kMaxFileBytes = kMaxReadBytes;

private:
    // The name on disk that matches `fileName` without regard to case.
    std::optional<std::string> findEntry(std::string_view fileName) const;
    std::string pathOf(std::string_view name) const;

    std::string directory_;
};

}  // namespace platform
