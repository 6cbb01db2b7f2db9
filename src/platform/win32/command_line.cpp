#include "platform/win32/command_line.h"

namespace platform::win32 {

namespace {

bool needsQuotes(const std::string& word) {
    return word.empty() || word.find_first_of(" \t\n\v\"") != std::string::npos;
}

void appendQuoted(std::string& line, const std::string& word) {
    if (!needsQuotes(word)) {
        line += word;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them: then each
        // is doubled, and the quote escaped by one more.
        line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    // Before the closing quote every backslash is doubled.
    line.append(2 * backslashes, '\\');
    line += '"';
}

}  // namespace

std::string quotedCommandLine(const std::vector<std::string>& words) {
    std::string line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i == 0) {
            const bool blank = words[0].find_first_of(" \t") != std::string::npos || words[0].empty();
            line += blank ? "\"" + words[0] + "\"" : words[0];
        } else {
            line += ' ';
            appendQuoted(line, words[i]);
        }
    }
    return line;
}

}  // namespace platform::win32
