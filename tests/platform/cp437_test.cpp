/*
 * Checks the code page 437 table against known glyphs, then the reverse lookup against that table
 * and against characters it must refuse.
 */
#include <gtest/gtest.h>

#include "platform/cp437.h"

namespace {

using platform::cp437ToUnicode;
using platform::unicodeToCp437;

TEST(Cp437, GlyphsOfTheCodesTheConsoleDraws) {
    struct Case {
        int code;
        char32_t glyph;
    };
    const Case cases[] = {
        {179, U'\u2502'}, {196, U'\u2500'}, {218, U'\u250C'}, {191, U'\u2510'},
        {192, U'\u2514'}, {217, U'\u2518'}, {194, U'\u252C'}, {193, U'\u2534'},
        {241, U'\u00B1'}, {130, U'\u00E9'}, {219, U'\u2588'}, {128, U'\u00C7'},
        {254, U'\u25A0'}, {255, U'\u00A0'}, {1, U'\u263A'},   {127, U'\u2302'},
        {0, U' '},        {'A', U'A'},      {'~', U'~'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437ToUnicode[static_cast<std::size_t>(c.code)], c.glyph) << "code " << c.code;
    }
}

TEST(Cp437, ReverseLookupRoundTripsEveryPrintableCode) {
    // Starts at 32 because code 0 shows the same blank as 32, so the reverse lookup cannot give it
    // back.
    for (int code = 32; code < 256; ++code) {
        auto back = unicodeToCp437(cp437ToUnicode[static_cast<std::size_t>(code)]);
        // Ends the test on a missing code, since the next line dereferences the optional.
        ASSERT_TRUE(back.has_value()) << "code " << code;
        EXPECT_EQ(*back, code);
    }
}

TEST(Cp437, ReverseLookupOfBlankAndUnknownGlyphs) {
    EXPECT_EQ(unicodeToCp437(U' '), 32) << "a blank is 32, not the blank shown for 0";
    EXPECT_FALSE(unicodeToCp437(U'\u20AC').has_value()) << "euro sign is not in the code page";
    EXPECT_FALSE(unicodeToCp437(U'\u00C0').has_value());
    // Code 0 is in the table only as a blank, so the NUL character has no code.
    EXPECT_FALSE(unicodeToCp437(U'\0').has_value());
}

}  // namespace
