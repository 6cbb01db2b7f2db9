// Reading a file a user names, with the guards of the console's load: only
// a regular file is read and it is opened without waiting (a FIFO or a
// device of that name never holds the reader). Read whole, no more than a
// cap is taken, so /dev/zero or a huge file is refused instead of filling
// memory; read as a stream (a trace), any size is read in pieces.
// Each system's backend defines these.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/line_reader.h"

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

struct OpenedFile {
    std::unique_ptr<ByteSource> source;  // nullptr when refused
    std::string error;                   // why, in words, as readRegularFile() says it
};

// The regular file at `path`, opened to be read a piece at a time.
OpenedFile openRegularFile(const std::string& path);

// Standard input, read a piece at a time.
std::unique_ptr<ByteSource> standardInput();

// The text of a refusal for a file over `cap`.
std::string tooLargeText(std::size_t cap);

}  // namespace platform
