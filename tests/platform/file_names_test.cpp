#include "platform/file_names.h"

#include <gtest/gtest.h>

namespace {

using platform::consoleFileName;
using platform::diskFileName;

// Names on disk (UTF-8) and the code-page-437 form the console shows and
// takes for them; each converts to the other.
TEST(FileNames, DiskNamesAndTheirShownFormsConvertBothWays) {
    const struct {
        const char* why;
        std::string disk;
        std::string shown;
    } cases[] = {
        {"ASCII", "DEMO.TX6", "DEMO.TX6"},
        {"letters of the code page", "\xC3\xA9t\xC3\xA9.TX6", "\x82t\x82.TX6"},
        {"capitals of the code page", "\xC3\x89T\xC3\x89.TX6", "\x90T\x90.TX6"},
        {"no-break space is code 255", "A\xC2\xA0" "B.TX6", "A\xFF" "B.TX6"},
        {"characters the code page lacks", "\xE6\x97\xA5\xE6\x9C\xAC.TX6", "{65E5}{672C}.TX6"},
        {"beyond 16 bits", "\xF0\x9F\x98\x80.TX6", "{1F600}.TX6"},
        {"a glyph the screen has only as a control code", "\xE2\x98\xBA.TX6", "{263A}.TX6"},
        {"the house, code 127", "\xE2\x8C\x82.TX6", "{2302}.TX6"},
        {"a control character", "\x01.TX6", "{0001}.TX6"},
        {"a brace", "a{b}.TX6", "a{007B}b}.TX6"},
        {"a byte that is no UTF-8", "\xFF" "A.TX6", "{FF}A.TX6"},
        {"an overlong form", "\xC0\xAF.TX6", "{C0}{AF}.TX6"},
        {"a surrogate", "\xED\xA0\x80.TX6", "{ED}{A0}{80}.TX6"},
        {"a sequence cut short", "\xE6\x97.TX6", "{E6}{97}.TX6"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(consoleFileName(c.disk), c.shown) << c.why;
        EXPECT_EQ(diskFileName(c.shown), c.disk) << c.why;
    }
}

// What an operator may type besides the shown forms: a brace that begins no
// form is a brace; lower-case digits and other digit counts read as well.
TEST(FileNames, TypedNamesReadBracesThatBeginNoFormAsBraces) {
    const struct {
        std::string typed;
        std::string disk;
    } cases[] = {
        {"{AB", "{AB"},
        {"{ABC}", "{ABC}"},
        {"{1234567}", "{1234567}"},
        {"{12G4}", "{12G4}"},
        {"{D800}", "{D800}"},      // a surrogate is no character
        {"{110000}", "{110000}"},  // beyond the last character
        {"{}", "{}"},
        {"{65e5}", "\xE6\x97\xA5"},
        {"{00E9}", "\xC3\xA9"},
        {"{41}", "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(diskFileName(c.typed), c.disk) << c.typed;
}

}  // namespace
