// The command line the console builds for ssh: CommandLineToArgvW gives
// back every word as it was, whatever quotes, blanks and backslashes it has.
#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/win32/command_line.h"
#include "platform/win32/win32_text.h"

namespace {

// The array and the words it points to are one block that CommandLineToArgvW allocates, so every
// word is copied out as UTF-8 before the single LocalFree releases them all.
std::vector<std::string> splitBySystem(const std::string& line) {
    int count = 0;
    const std::wstring wide = platform::win32::toWide(line);
    LPWSTR* words = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> got;
    for (int i = 0; i < count; ++i) got.push_back(platform::win32::toUtf8(words[i]));
    LocalFree(words);
    return got;
}

TEST(QuotedCommandLine, TheSystemSplitsItBackIntoTheWords) {
    // The word a\\"b shows the hard case: two backslashes before a quote must go out as five, four
    // for the pair and one to escape the quote. The empty word survives only if it is written as a
    // pair of quotes.
    const std::vector<std::vector<std::string>> cases = {
        {"ssh", "-o", "BatchMode=yes", "--", "ann@bench", "indexcon-card", "--stdio"},
        {R"(C:\Program Files\PuTTY\plink.exe)", "-batch", "bench"},
        {"ssh", "", "two words", "tab\there", "say \"hi\"", "\""},
        {"ssh", R"(C:\dir\)", R"(C:\dir with blank\)", R"(a\\"b)", R"(\\server\share)", R"(end\\)"},
        {"ssh", "日本 ü", "%PATH%", "a&b|c>d", "^"},
    };
    for (const std::vector<std::string>& words : cases) {
        const std::string line = platform::win32::quotedCommandLine(words);
        EXPECT_EQ(splitBySystem(line), words) << line;
    }
}

// Needless quotes would still pass the round trip above, so the exact text is compared here.
TEST(QuotedCommandLine, PlainWordsStayAsTheyAre) {
    EXPECT_EQ(platform::win32::quotedCommandLine({"ssh", "-p", "2222", "--", "bench"}), "ssh -p 2222 -- bench");
}

}  // namespace
