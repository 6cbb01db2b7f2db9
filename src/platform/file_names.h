// File names as the console shows and takes them, and as they stand on disk.
//
// The console's text is code page 437; names on disk are UTF-8. A name from
// the disk is shown in the code page wherever it can be: a character the
// code page has (from the blank on, other than the house 127) is that code.
// Everything else is written in braces: a character the code page lacks, a
// control character or the brace "{" itself as its Unicode number in four to
// six hexadecimal digits ("{65E5}", "{0001}", "{007B}"), and a byte that is
// not part of UTF-8 as its two digits ("{FF}"). Reading a name back turns
// these forms into what they stand for, so typing what the listing shows
// names the file, and every name on disk has exactly one shown form. A brace
// that begins no such form is an ordinary brace.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The code-page-437 form of a name on disk.
std::string consoleFileName(std::string_view diskName);
// The name on disk (UTF-8) that a code-page-437 name stands for.
std::string diskFileName(std::string_view consoleName);

}  // namespace platform
