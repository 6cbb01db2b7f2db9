#include "platform/visible_text.h"

#include <gtest/gtest.h>

namespace {

TEST(VisibleText, ShowsWhatWouldActOnATerminal) {
    const struct {
        const char* in;
        const char* shown;
    } cases[] = {
        {"plain text, 24 chars", "plain text, 24 chars"},
        {"\x1b[2Jwiped", "\\x1b[2Jwiped"},
        {"a\nb\rc\x7f", "a\\x0ab\\x0dc\\x7f"},
        {"tab\tkept", "tab\tkept"},
        {"caf\xc3\xa9 \xe6\x97\xa5", "caf\xc3\xa9 \xe6\x97\xa5"},  // UTF-8 stays
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},                         // a C1 control
        {"\x81\xff", "\\x81\\xff"},                                  // not UTF-8
        // Invisible characters that hide or reorder what is shown: a
        // byte-order mark, a zero-width space, a right-to-left override.
        {"\xef\xbb\xbf" "NUM", "\\xef\\xbb\\xbfNUM"},
        {"a\xe2\x80\x8b" "b", "a\\xe2\\x80\\x8bb"},
        {"\xe2\x80\xae" "GO", "\\xe2\\x80\\xaeGO"},
        {"\xe2\x80\x94 dash", "\xe2\x80\x94 dash"},  // a visible neighbour stays
    };
    for (const auto& c : cases) EXPECT_EQ(platform::visibleText(c.in), c.shown) << c.in;
    EXPECT_EQ(platform::visibleLines("one\x1b\ntwo\n"), "one\\x1b\ntwo\n");
}

}  // namespace
