#include "files/program_file_format.h"

#include <optional>

namespace files {

namespace {

constexpr int kFieldsPerRecord = 5;
constexpr char kCtrlZ = '\x1a';

void appendRecord(std::string& out, const console::ProgramLine& line) {
    for (int field = 1; field <= kFieldsPerRecord; ++field) {
        if (field > 1) out += ',';
        out += '"';
        out += line.field(field);
        out += '"';
    }
    out += "\r\n";
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Walks the bytes of a file field by field.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find(kCtrlZ))) {}

    bool atEnd() const { return pos_ >= bytes_.size(); }
    std::size_t position() const { return pos_; }
    // What the last field asked for dropped after its closing quote.
    std::string_view dropped() const { return dropped_; }
    // Whether the last field asked for began with a quote that never closed.
    bool unclosedQuote() const { return unclosedQuote_; }

    // The next field with its separator consumed; nullopt when the file ends
    // before the field does.
    std::optional<std::string> next() {
        while (!atEnd() && isBlank(bytes_[pos_])) ++pos_;
        if (atEnd()) return std::nullopt;
        std::string text;
        dropped_ = {};
        if (bytes_[pos_] == '"') {
            std::size_t close = bytes_.find('"', pos_ + 1);
            if (close == std::string_view::npos) {
                unclosedQuote_ = true;
                return std::nullopt;
            }
            text = bytes_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            while (!atEnd() && bytes_[pos_] != ',' && !isLineEnd(bytes_[pos_])) ++pos_;
            dropped_ = bytes_.substr(close + 1, pos_ - close - 1);
        } else {
            std::size_t start = pos_;
            while (!atEnd() && bytes_[pos_] != ',' && !isLineEnd(bytes_[pos_])) ++pos_;
            std::size_t end = pos_;
            while (end > start && isBlank(bytes_[end - 1])) --end;
            text = bytes_.substr(start, end - start);
        }
        skipSeparator();
        return text;
    }

private:
    void skipSeparator() {
        if (atEnd()) return;
        char separator = bytes_[pos_++];
        if (separator == '\r' && !atEnd() && bytes_[pos_] == '\n') ++pos_;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool unclosedQuote_ = false;
    std::string_view dropped_;
};

}  // namespace

// Lines after the program's end (after a line with an empty command) are
// not part of it and are never written, whatever an empty line 1 leaves
// standing behind it; a program of no lines is one record of empty fields.
std::string writeProgramFile(const console::ProgramStore& store) {
    std::string out;
    for (int k = 1; !store.at(k).command.empty(); ++k) appendRecord(out, store.at(k));
    if (out.empty()) appendRecord(out, console::ProgramLine{});
    return out;
}

int firstLineWithQuote(const console::ProgramStore& store) {
    for (int k = 1; !store.at(k).command.empty(); ++k) {
        for (int field = 1; field <= kFieldsPerRecord; ++field) {
            if (store.at(k).field(field).find('"') != std::string::npos) return k;
        }
    }
    return 0;
}

ReadResult readProgramFile(std::string_view bytes) {
    ReadResult result;
    FieldReader reader(bytes);
    while (!reader.atEnd()) {
        if (result.lines.size() == static_cast<std::size_t>(console::kLastLine)) {
            result.recordStarts.push_back(reader.position());
            result.outcome = ReadOutcome::TooManyRecords;
            return result;
        }
        console::ProgramLine line;
        result.recordStarts.push_back(reader.position());
        const int record = static_cast<int>(result.recordStarts.size());
        for (int field = 1; field <= kFieldsPerRecord; ++field) {
            std::optional<std::string> text = reader.next();
            if (!text) {
                result.outcome = ReadOutcome::EndsInsideRecord;
                result.unclosedQuote = reader.unclosedQuote();
                return result;
            }
            const std::string_view dropped = reader.dropped();
            if (dropped.find_first_not_of(" \t") != std::string_view::npos) {
                result.dropped.push_back({record, field, std::string(dropped)});
            }
            line.field(field) = std::move(*text);
        }
        result.lines.push_back(std::move(line));
    }
    return result;
}

int fileLineAt(std::string_view bytes, std::size_t offset) {
    int line = 1;
    for (std::size_t i = 0; i < offset && i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) {
            ++line;
        }
    }
    return line;
}

}  // namespace files
