// The program files' folder on disk on Windows: a directory (the current
// one unless a test names another). Windows matches file names without
// regard to case already. The console's names are code page 437 and the
// names on disk UTF-16; they are converted through UTF-8 by the rules of
// platform/file_names.h, as on every system.
#pragma once

#include <cstddef>
#include <string>

#include "platform/file_reading.h"
#include "platform/program_folder.h"

namespace platform {

class DirectoryFolder final : public ProgramFolder {
public:
    explicit DirectoryFolder(std::string directory = ".");

    // Files ending in `extension` (any case), with the space free to this
    // user on the directory's disk.
    std::optional<FolderListing> list(std::string_view extension) override;
    // The content of the disk file of that name; a device name (NUL, CON,
    // COM1...), a folder or a pipe is not read.
    std::optional<std::string> read(std::string_view fileName) override;
    // Writes the bytes to a temporary file in the same directory, flushes it
    // to the disk and puts it in place of the file of that name in one step
    // (ReplaceFileW, which keeps the old file's attributes, or MoveFileExW
    // for a new file), so the old file stays whole until the new one is
    // complete. A read-only file is refused before anything is written,
    // with kWriteProtected.
    bool replace(std::string_view fileName, std::string_view bytes, std::string& reason) override;

    static constexpr const char* kWriteProtected = "file is write-protected";

    // Files larger than this are taken as unreadable: no program comes near.
    static constexpr std::size_t kMaxFileBytes = kMaxReadBytes;

private:
    std::wstring pathOf(std::string_view name) const;

    std::string directory_;
};

}  // namespace platform
