// What every system's program folder does, whatever its file system:
// listing by extension in any case, reading by name in any case, replacing
// a file whole, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "contract/system_backends.h"

namespace {

namespace fs = std::filesystem;
using platform::DirectoryFolder;

// A fresh directory per test, removed afterwards.
struct TempDir {
    // The random number in the name keeps test runs at the same time out of each other's
    // directories.
    TempDir() {
        std::random_device entropy;
        path = fs::temp_directory_path() / ("indexcon-contract-" + std::to_string(entropy()));
        fs::create_directory(path);
    }
    // The overload with an error code does not throw on file system errors, which in a destructor
    // would end the program.
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string name() const { return path.string(); }
    // Binary mode keeps line ends as given, and the temporary stream closes the file at the end of
    // the statement, so the bytes are there for the next call.
    void write(const std::string& file, const std::string& bytes) const {
        std::ofstream(path / file, std::ios::binary) << bytes;
    }
    std::string read(const std::string& file) const {
        std::ifstream in(path / file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Sorted because directory iteration has no fixed order. Subdirectories are listed too, so
    // anything left behind shows up in a comparison.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path path;
};

TEST(FolderContract, ListsFilesOfTheExtensionInAnyCaseWithTheFreeSpace) {
    TempDir dir;
    // "TX6" has no dot and ".TX6" has nothing before it, so neither counts as a file with the
    // extension; nor does the directory D.TX6 made below.
    for (const char* name : {"A.TX6", "b.tx6", "c.Tx6", "NOTE.TXT", "TX6", ".TX6"}) dir.write(name, "x");
    fs::create_directory(dir.path / "D.TX6");
    DirectoryFolder folder(dir.name());

    std::optional<platform::FolderListing> listing = folder.list(".TX6");
    ASSERT_TRUE(listing);
    std::sort(listing->names.begin(), listing->names.end());
    EXPECT_EQ(listing->names, (std::vector<std::string>{"A.TX6", "b.tx6", "c.Tx6"}));
    EXPECT_GT(listing->freeBytes, 0u);

    // A folder that does not exist gives no listing at all, which callers can tell apart from an
    // empty one.
    EXPECT_FALSE(DirectoryFolder((dir.path / "missing").string()).list(".TX6"));
}

TEST(FolderContract, ReadsByNameInAnyCaseAndOnlyFilesInside) {
    TempDir dir;
    dir.write("DEMO.TX6", "\"ACCL\",\"25\",\"\",\"\",\"\"\r\n");
    // This file really exists one level above "inner", so the refusal below comes from the path
    // and not from a missing file.
    dir.write("OUTSIDE.TX6", "outside");
    fs::create_directory(dir.path / "SUB.TX6");
    fs::create_directory(dir.path / "inner");
    DirectoryFolder top(dir.name());
    DirectoryFolder inner((dir.path / "inner").string());

    EXPECT_EQ(top.read("demo.tx6"), "\"ACCL\",\"25\",\"\",\"\",\"\"\r\n");  // bytes as they are
    EXPECT_FALSE(top.read("MISSING.TX6"));
    EXPECT_FALSE(top.read("SUB.TX6"));
    EXPECT_FALSE(top.read(""));
    EXPECT_FALSE(inner.read("../OUTSIDE.TX6"));
    // This path leads back to a file inside the folder and is refused all the same: a name may not
    // contain a path, wherever it ends.
    EXPECT_FALSE(top.read("inner/../DEMO.TX6"));
}

TEST(FolderContract, ReplacesTheFileOfTheNameInAnyCaseLeavingOneFileAndNoTemporary) {
    TempDir dir;
    dir.write("Demo.TX6", "old contents, longer than the new ones");
    DirectoryFolder folder(dir.name());
    std::string reason;

    // The new contents are shorter than the old, so any tail of the old file would show in the
    // comparison.
    ASSERT_TRUE(folder.replace("DEMO.TX6", "new\r\n", reason)) << reason;
    ASSERT_EQ(dir.entries().size(), 1u);
    // Which spelling of the name survives is left open, so the file is read under whatever name
    // the directory now holds.
    EXPECT_EQ(dir.read(dir.entries()[0]), "new\r\n");

    ASSERT_TRUE(folder.replace("FRESH.TX6", std::string(100000, 'x'), reason)) << reason;
    EXPECT_EQ(dir.read("FRESH.TX6"), std::string(100000, 'x'));
    EXPECT_EQ(dir.entries().size(), 2u);
}

TEST(FolderContract, RefusedReplacementsSayWhyAndLeaveNothingBehind) {
    TempDir dir;
    fs::create_directory(dir.path / "sub");
    DirectoryFolder folder(dir.name());
    // An empty name, the two directory names and paths leading down or up are each refused with a
    // reason of their own call, since the string is new for every name.
    for (const char* name : {"", ".", "..", "sub/X.TX6", "../X.TX6"}) {
        std::string reason;
        EXPECT_FALSE(folder.replace(name, "bytes", reason)) << name;
        EXPECT_FALSE(reason.empty()) << name;
    }
    std::string reason;
    EXPECT_FALSE(DirectoryFolder((dir.path / "missing").string()).replace("X.TX6", "b", reason));
    EXPECT_FALSE(reason.empty());
    // Comparing the whole listing also catches a temporary file that a refused replacement might
    // leave.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"sub"}));
    EXPECT_TRUE(fs::is_empty(dir.path / "sub"));
}

// The console's names are code page 437, the file system's are Unicode: a
// name lists in the code page where it can, with braced Unicode numbers
// where it cannot, and the listed form (or the name typed in the code page)
// reads and saves the file of the Unicode name.
TEST(FolderContract, NamesBeyondAsciiListReadAndSaveInTheConsolesCodePage) {
    TempDir dir;
    // The first name fits code page 437, where é is 0x82. The second has no characters there and
    // must list as {65E5}{672C}.
    std::ofstream(dir.path / fs::path(u8"\u00E9t\u00E9.TX6"), std::ios::binary) << "summer";
    std::ofstream(dir.path / fs::path(u8"\u65E5\u672C.TX6"), std::ios::binary) << "japan";
    DirectoryFolder folder(dir.name());

    std::optional<platform::FolderListing> listing = folder.list(".TX6");
    ASSERT_TRUE(listing);
    std::sort(listing->names.begin(), listing->names.end());
    // std::string compares bytes as unsigned, so "{" (0x7B) sorts before 0x82.
    EXPECT_EQ(listing->names, (std::vector<std::string>{"{65E5}{672C}.TX6", "\x82t\x82.TX6"}));
    EXPECT_EQ(folder.read("\x82t\x82.TX6"), "summer");
    EXPECT_EQ(folder.read("{65E5}{672C}.TX6"), "japan");

    std::string reason;
    ASSERT_TRUE(folder.replace("\x90T\x90.TX6", "autumn", reason)) << reason;  // ÉTÉ typed
    // Opened under the capital Unicode name, so on a case-sensitive file system the save must have
    // produced the file with the name as typed.
    std::ifstream in(dir.path / fs::path(u8"\u00C9T\u00C9.TX6"), std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), "autumn");

    // A separator written in braces is still refused: nothing outside.
    fs::create_directory(dir.path / "inner");
    DirectoryFolder inner((dir.path / "inner").string());
    // {002F} stands for a slash. The check for separators therefore has to see the name after the
    // braces are decoded, or this would reach the parent directory.
    EXPECT_FALSE(inner.read("..{002F}\x82t\x82.TX6"));
    EXPECT_FALSE(inner.replace("..{002F}NEW.TX6", "x", reason));
}

TEST(FolderContract, AWriteProtectedFileIsRefusedBeforeAnythingIsWritten) {
    TempDir dir;
    dir.write("KEEP.TX6", "old");
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(dir.path / "KEEP.TX6", readOnly);
    DirectoryFolder folder(dir.name());
    std::string reason;
    // The lower-case name must first be matched to KEEP.TX6; only then can its protection be
    // noticed.
    EXPECT_FALSE(folder.replace("keep.tx6", "new", reason));
    EXPECT_EQ(reason, DirectoryFolder::kWriteProtected);
    EXPECT_EQ(dir.read("KEEP.TX6"), "old");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"KEEP.TX6"}));
    // Windows does not delete read-only files, so write permission is given back before the
    // directory is removed.
    fs::permissions(dir.path / "KEEP.TX6", fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
