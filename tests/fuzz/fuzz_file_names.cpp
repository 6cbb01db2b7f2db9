// The file-name conversion fed arbitrary names, as found on disk and as
// typed: every name on disk has a shown form made only of what the console
// can show and take (codes from the blank on, not 127), and that form leads
// back to the very name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/file_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string disk(reinterpret_cast<const char*>(data), size);
    const std::string shown = platform::consoleFileName(disk);
    for (unsigned char code : shown) FUZZ_CHECK(code >= 32 && code != 127, "a shown name holds a control code");
    FUZZ_CHECK(platform::diskFileName(shown) == disk, "the shown form leads back to the name");
    // The same bytes as a name typed at the console: the listing's form of
    // the file it names names that file again.
    const std::string typedFile = platform::diskFileName(disk);
    FUZZ_CHECK(platform::diskFileName(platform::consoleFileName(typedFile)) == typedFile,
               "a typed name and its listed form name one file");
    return 0;
}
