// Reading the whole of a file a user names, with the guards of the console's
// load: only a regular file is read, it is opened without waiting (a FIFO or
// a device of that name never holds the reader), and no more than a cap is
// taken, so /dev/zero or a huge file is refused instead of filling memory.
// Each system's backend defines these.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// Larger than any program file or trace the tools are given.
inline constexpr std::size_t kMaxReadBytes = std::size_t{16} << 20;

struct FileBytes {
    std::optional<std::string> bytes;  // the whole content; nullopt when refused
    std::string error;                 // why, in words ("not a regular file")
};

// The content of the regular file at `path`.
FileBytes readRegularFile(const std::string& path, std::size_t cap = kMaxReadBytes);

// All of standard input up to its end, refused once it passes `cap`.
FileBytes readStandardInput(std::size_t cap = kMaxReadBytes);

// The text of a refusal for a file over `cap`.
std::string tooLargeText(std::size_t cap);

}  // namespace platform
