// Reading a text a line at a time through a buffer of a fixed size, so that
// memory stays flat however large the text is (a port trace of gigabytes).
// The bytes come from a ByteSource: a file (file_reading.h) or a text held
// in memory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to `size` bytes into `into`: how many, 0 at the end;
    // nullopt on a read error, which errorText() then tells in words.
    virtual std::optional<std::size_t> read(char* into, std::size_t size) = 0;
    virtual std::string errorText() const = 0;
};

// The bytes of a text in memory, which must outlive the source.
class TextSource final : public ByteSource {
public:
    explicit TextSource(std::string_view text) : rest_(text) {}
    explicit TextSource(std::string&&) = delete;  // a temporary would not outlive it
    std::optional<std::size_t> read(char* into, std::size_t size) override;
    std::string errorText() const override { return {}; }

private:
    std::string_view rest_;
};

// The lines of a source: the bytes before each '\n', and the bytes after
// the last one when the text does not end with it (as std::getline gives
// them). A line that does not fit in the buffer with its line feed is not
// kept: it is told as too long and skipped.
class LineReader {
public:
    // Large enough for any line of the texts the tools read.
    static constexpr std::size_t kDefaultBuffer = std::size_t{64} << 10;

    explicit LineReader(ByteSource& source, std::size_t bufferSize = kDefaultBuffer);

    enum class Got {
        Line,     // `line` holds the next line, valid until the next call
        TooLong,  // the next line is longer than the buffer
        End,      // the source has ended
        Failed,   // the source could not be read: error() says why
    };
    Got next(std::string_view& line);
    const std::string& error() const { return error_; }

private:
    // Moves what is left to the front and reads more behind it; false at
    // the end of the source or on an error.
    bool fill();

    ByteSource& source_;
    std::vector<char> buffer_;
    std::size_t start_ = 0;  // the unread bytes are [start_, end_)
    std::size_t end_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    bool skipping_ = false;  // inside a line told as too long
    std::string error_;
};

}  // namespace platform
