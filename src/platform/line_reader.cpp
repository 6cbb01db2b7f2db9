/*
 * Cuts lines out of one buffer that never grows: next() looks for a line feed among the unread
 * bytes and calls fill() for more when it finds none. A line is handed out as a view into that
 * buffer, so a later call may overwrite it. A line that fills the whole buffer is reported once,
 * and the call after that discards the rest of it.
 */
#include "platform/line_reader.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::optional<std::size_t> TextSource::read(char* into, std::size_t size) {
    const std::size_t count = std::min(size, rest_.size());
    std::copy_n(rest_.data(), count, into);
    rest_.remove_prefix(count);
    return count;
}

// At least one byte: a read of size 0 returns 0, which fill() would take for the end of the
// source.
LineReader::LineReader(ByteSource& source, std::size_t bufferSize)
    : source_(source), buffer_(std::max<std::size_t>(bufferSize, 1)) {}

bool LineReader::fill() {
    if (ended_) return false;
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
    end_ -= start_;
    start_ = 0;
    const std::optional<std::size_t> got = source_.read(buffer_.data() + end_, buffer_.size() - end_);
    if (!got) {
        failed_ = true;
        error_ = source_.errorText();
    }
    if (!got || *got == 0) {
        ended_ = true;
        return false;
    }
    end_ += *got;
    return true;
}

LineReader::Got LineReader::next(std::string_view& line) {
    for (;;) {
        const char* from = buffer_.data() + start_;
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end_ - start_));
        if (newline != nullptr) {
            const auto length = static_cast<std::size_t>(newline - from);
            start_ += length + 1;
            if (skipping_) {
                skipping_ = false;
                continue;
            }
            line = std::string_view(from, length);
            return Got::Line;
        }
        if (skipping_) start_ = end_;  // the long line's bytes go unread
        // With a buffer of 4 bytes, "abc\n" fits, but "abcd" is too long even as the last line.
        if (!skipping_ && start_ == 0 && end_ == buffer_.size()) {
            skipping_ = true;
            start_ = end_;
            return Got::TooLong;
        }
        if (fill()) continue;
        // An error comes before the bytes of an unfinished line, which are not handed out.
        if (failed_) return Got::Failed;
        if (start_ == end_ || skipping_) return Got::End;
        // The last line, without a line feed.
        line = std::string_view(buffer_.data() + start_, end_ - start_);
        start_ = end_;
        return Got::Line;
    }
}

}  // namespace platform
