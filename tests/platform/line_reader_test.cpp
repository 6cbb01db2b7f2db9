/*
 * Checks that LineReader splits a byte source into the same lines as std::getline for any buffer
 * that can hold them, and that it tells overlong lines and read errors apart from the end. readAll
 * drives a reader until End or Failed and collects the lines, with a marker for each one that was
 * too long. The text comes either from memory or from a source that hands out small pieces and
 * then fails. Reading uses up a source, so each run gets a new one.
 */
#include "platform/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Read {
    std::vector<std::string> lines;  // "<too long>" for a line told as too long
    platform::LineReader::Got last{};
};

Read readAll(platform::ByteSource& source, std::size_t bufferSize) {
    using Got = platform::LineReader::Got;
    platform::LineReader reader(source, bufferSize);
    Read read;
    std::string_view line;
    for (;;) {
        read.last = reader.next(line);
        // Copied into a string at once, so the result does not depend on how long the view stays
        // valid.
        if (read.last == Got::Line) read.lines.emplace_back(line);
        // An overlong line does not end the loop: the reader is expected to go on with the line
        // after it.
        if (read.last == Got::TooLong) read.lines.emplace_back("<too long>");
        if (read.last == Got::End || read.last == Got::Failed) return read;
    }
}

// The reference for the reader: a last line without a line feed counts, a final line feed adds no
// empty line, and a CR stays in the line. So "one" and "one\n" both give one line.
std::vector<std::string> getlineLines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives its text `piece` bytes at a time, then fails.
class FailingSource final : public platform::ByteSource {
public:
    // The text is viewed, not copied, so it must outlive the source. The piece must be above zero,
    // or read would return 0 forever and never come to fail.
    FailingSource(std::string_view text, std::size_t piece) : rest_(text), piece_(piece) {}
    std::optional<std::size_t> read(char* into, std::size_t size) override {
        if (rest_.empty()) return std::nullopt;
        const std::size_t count = std::min({size, piece_, rest_.size()});
        rest_.copy(into, count);
        rest_.remove_prefix(count);
        return count;
    }
    std::string errorText() const override { return "Input/output error"; }

private:
    std::string_view rest_;
    std::size_t piece_;
};

TEST(LineReader, GivesTheLinesGetlineGivesWhereverTheBufferCutsThem) {
    const std::vector<std::string> texts = {
        "",
        "\n",
        "\n\n\n",
        "one",
        "one\n",
        "0.000000 in 0x300 0x0F\n0.000000 out 0x301 0x06\n0.000000 out 0x303 0x4E\n",
        "a\nbb\nccc\ndddd\neeeee\n\nffffff",
        "dos\r\nlines\r\n\r\nend\r",
        std::string("nul\0byte\n", 9) + "after",
    };
    for (const std::string& text : texts) {
        // Every buffer from the smallest that holds the longest line and its
        // line feed on.
        std::size_t longest = 0;
        for (const std::string& line : getlineLines(text)) longest = std::max(longest, line.size());
        // For the text of port accesses the longest line has 23 characters, so the sizes run from
        // 24 to 40 and the cuts fall at different places.
        for (std::size_t size = longest + 1; size <= 40; ++size) {
            platform::TextSource source(text);
            const Read read = readAll(source, size);
            EXPECT_EQ(read.lines, getlineLines(text)) << "buffer " << size << " text " << text;
            EXPECT_EQ(read.last, platform::LineReader::Got::End);
        }
    }
}

TEST(LineReader, SkipsALineLongerThanTheBufferAndReadsOn) {
    const std::string text = "short\n" + std::string(50, 'x') + "\nnext\n" + std::string(9, 'y');
    // All these sizes hold "short" and none holds the fifty x. Only the last line changes sides,
    // and it needs the tenth byte although no line feed follows it.
    for (std::size_t size = 8; size <= 12; ++size) {
        platform::TextSource source(text);
        const Read read = readAll(source, size);
        // A line fits with its line feed: 9 bytes need a buffer of 10.
        const std::string last = size >= 10 ? std::string(9, 'y') : "<too long>";
        EXPECT_EQ(read.lines, (std::vector<std::string>{"short", "<too long>", "next", last})) << size;
    }
    // A text of one endless line (a device's zeros) holds no more than the buffer.
    const std::string zeros(100000, '\0');
    platform::TextSource endless(zeros);
    // The whole text is told as one overlong line, not as one for each bufferful.
    EXPECT_EQ(readAll(endless, 64).lines, std::vector<std::string>{"<too long>"});
}

TEST(LineReader, TellsAReadErrorAfterTheLinesBeforeIt) {
    FailingSource source("first\nsecond\nthird part", 4);
    const Read read = readAll(source, 16);
    // "third part" would fit the buffer but is not given: its line was still open when the read
    // failed, so it may be incomplete.
    EXPECT_EQ(read.lines, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(read.last, platform::LineReader::Got::Failed);
    FailingSource again("x\n", 4);
    platform::LineReader failing(again, 16);
    std::string_view line;
    // The complete line comes first; the failure is told by the next call, and the source's error
    // text is then available from the reader.
    ASSERT_EQ(failing.next(line), platform::LineReader::Got::Line);
    EXPECT_EQ(failing.next(line), platform::LineReader::Got::Failed);
    EXPECT_EQ(failing.error(), "Input/output error");
}

}  // namespace
