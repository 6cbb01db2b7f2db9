// The Windows backend of the named outputs: a name beyond ASCII is the file
// written, a device name is refused, a file is replaced whole or left as it
// was, and the log is emptied where it stands.
#include <gtest/gtest.h>

#include <windows.h>
#include <io.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/output_file.h"
#include "platform/win32/win32_text.h"

namespace {

namespace fs = std::filesystem;
using platform::win32::toUtf8;
using platform::win32::toWide;

// A folder of its own for one test, with a random number in its name to keep runs apart. The
// destructor removes it through the error_code overload, so a file that is still held open cannot
// make it throw.
struct OutputDir {
    OutputDir() {
        std::random_device entropy;
        path = fs::temp_directory_path() / ("indexcon-output-" + std::to_string(entropy()));
        fs::create_directory(path);
    }
    ~OutputDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // The UTF-8 name of `name` in the folder.
    std::string operator/(const std::string& name) const { return toUtf8(path.wstring()) + "\\" + name; }
    // Counts what lies directly in the folder, temporaries included, which is how the test sees
    // one appear and go.
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }
    fs::path path;
};

// Read in binary, so a carriage return added on the way out would show up in the comparison. A
// file that cannot be opened gives an empty string, just as an empty file does.
std::string contentOf(const std::string& utf8Path) {
    std::ifstream in(fs::path(toWide(utf8Path)), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Win32OutputFile, WritesTheNameAsTypedWholeOrNotAtAll) {
    OutputDir dir;
    const std::string target = dir / "motion \xc3\xbc\xe2\x82\xac\xc4\x80\xe6\x97\xa5\xe6\x9c\xac.csv";
    {
        platform::OutputFile file;
        std::string error;
        ASSERT_TRUE(file.open(target, ".part", error)) << error;
        EXPECT_TRUE(file.write("old\n", 4));
        ASSERT_TRUE(file.commit(error)) << error;
    }
    EXPECT_EQ(contentOf(target), "old\n");
    {
        platform::OutputFile file;
        std::string error;
        ASSERT_TRUE(file.open(target, ".part", error)) << error;
        EXPECT_TRUE(file.write("new, not kept\n", 14));
        // Counted while the output is still open: the committed file from the first block plus the
        // temporary make 2. After the closing brace has destroyed the uncommitted output, the
        // count must be back at 1.
        EXPECT_EQ(dir.entries(), 2u) << "the temporary beside the file";
    }  // not committed: discarded
    EXPECT_EQ(contentOf(target), "old\n");
    EXPECT_EQ(dir.entries(), 1u);

    for (const char* device : {"NUL", "CON", "COM1"}) {
        platform::OutputFile file;
        std::string error;
        EXPECT_FALSE(file.open(device, ".part", error)) << device;
        EXPECT_EQ(error, "it is a device, not a regular file") << device;
    }
    platform::OutputFile folder;
    std::string error;
    EXPECT_FALSE(folder.open(toUtf8(dir.path.wstring()), ".part", error));
    EXPECT_EQ(error, "it is a folder");
}

TEST(Win32OutputFile, TheLogIsEmptiedWhereItStandsAndDevicesAreRefused) {
    OutputDir dir;
    const std::string log = dir / "trace \xc3\xbc\xe6\x97\xa5.log";
    { std::ofstream(fs::path(toWide(log))) << "an old trace, longer than the new one\n"; }
    std::string error;
    // The old text is longer than the four bytes written below, so a log opened without being
    // emptied would keep its tail. The caller owns the descriptor and closes it.
    const int fd = platform::openLogFile(log, error);
    ASSERT_GE(fd, 0) << error;
    EXPECT_EQ(_write(fd, "new\n", 4), 4);
    _close(fd);
    // This also shows that the descriptor is in binary mode: in text mode _write would still
    // return 4, but the file would hold a carriage return before the line feed.
    EXPECT_EQ(contentOf(log), "new\n");
    EXPECT_EQ(platform::openLogFile("NUL", error), -1);
    EXPECT_EQ(error, "it is a device, not a regular file");
}

}  // namespace
