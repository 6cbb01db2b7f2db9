// The Linux backend of the named outputs: only a missing name or a regular
// file is written; the temporary is a fresh file beside the target under a
// random name; a commit puts it in place, anything else leaves the folder as
// it was.
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(OutputFile, RefusesANameThatIsNoRegularFileBeforeWritingAnything) {
    TempFolder folder;
    const std::string fifo = folder.path + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string target;
        const char* reason;
    } cases[] = {
        {fifo, "it is a FIFO, not a regular file"},
        {"/dev/null", "it is a device, not a regular file"},
        {folder.path, "it is a folder"},
        {folder.path + "/new/", "it is a folder"},  // a name ending in a slash
        {folder.path + "/missing/x.csv", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        platform::OutputFile file;
        std::string error;
        EXPECT_FALSE(file.open(c.target, ".part", error));
        EXPECT_EQ(error, c.reason);
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1) << "only the FIFO";
}

TEST(OutputFile, WritesARandomTemporaryBesideTheTargetAndPutsItInPlaceWhole) {
    TempFolder folder;
    const std::string target = folder.path + "/m.csv";
    std::ofstream(target) << "old\n";
    platform::OutputFile first, second;
    std::string error;
    ASSERT_TRUE(first.open(target, ".part", error)) << error;
    ASSERT_TRUE(second.open(target, ".part", error)) << error;
    const std::regex named(std::regex_replace(folder.path, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                           R"(/\.indexcon-[0-9a-f]{16}\.part)");
    EXPECT_TRUE(std::regex_match(first.temporaryPath(), named)) << first.temporaryPath();
    EXPECT_NE(first.temporaryPath(), second.temporaryPath());

    EXPECT_TRUE(first.write("new\n", 4));
    EXPECT_EQ(contentOf(target), "old\n") << "the target is untouched until the commit";
    ASSERT_TRUE(first.commit(error)) << error;
    EXPECT_EQ(contentOf(target), "new\n");
    second.discard();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1)
        << "no temporary is left";
}

}  // namespace
