// The program files' folder on disk: a directory (the current one unless a
// test names another) whose names are matched without regard to case. The
// console's names are code page 437 and the names on disk UTF-8 on Linux,
// UTF-16 on Windows (converted through UTF-8); the rules are
// platform/file_names.h's, on every system. Each system's backend defines
// the class.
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
    // to this user on the directory's file system (on Linux, the space an
    // ordinary user may take); each name in its code-page-437 form.
    std::optional<FolderListing> list(std::string_view extension) override;
    // The content of the file whose name equals `fileName` without regard
    // to case (on Linux an exact match wins over one in another case). A
    // folder, a pipe or a device name (NUL, CON, COM1... on Windows) is not
    // read.
    std::optional<std::string> read(std::string_view fileName) override;
    // Writes the bytes to a temporary file in the same directory, flushes it
    // to the disk and puts it in place of the file of that name in any case
    // in one step (on Linux a rename; on Windows ReplaceFileW, which keeps
    // the old file's attributes, or MoveFileExW for a new file), so the old
    // file stays whole until the new one is complete. A file the user may
    // not write (a read-only file; on Linux also one with no write
    // permission for anyone) is refused before anything is written, with
    // kWriteProtected.
    bool replace(std::string_view fileName, std::string_view bytes, std::string& reason) override;

    static constexpr const char* kWriteProtected = "file is write-protected";

    // Files larger than this are taken as unreadable: no program comes near.
    static constexpr std::size_t kMaxFileBytes = kMaxReadBytes;

private:
    std::string directory_;
};

}  // namespace platform
