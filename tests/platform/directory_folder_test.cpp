#include "platform/directory_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::DirectoryFolder;

// A fresh directory per test, removed afterwards.
struct TempDir : test_support::TempFolder {
    TempDir() : TempFolder("indexcon-folder") {}
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path + "/" + name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path + "/" + name, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST(DirectoryFolder, ListsRegularFilesOfTheExtensionInAnyCaseWithTheFreeSpace) {
    TempDir dir;
    for (const char* name : {"A.TX6", "b.tx6", "c.Tx6", "NOTE.TXT", "TX6", ".TX6"}) dir.write(name, "x");
    fs::create_directory(dir.path + "/D.TX6");
    DirectoryFolder folder(dir.path);

    std::optional<platform::FolderListing> listing = folder.list(".TX6");
    ASSERT_TRUE(listing);
    std::sort(listing->names.begin(), listing->names.end());
    EXPECT_EQ(listing->names, (std::vector<std::string>{"A.TX6", "b.tx6", "c.Tx6"}));
    struct statvfs space {};
    ASSERT_EQ(::statvfs(dir.path.c_str(), &space), 0);
    EXPECT_GT(listing->freeBytes, 0u);
    EXPECT_EQ(listing->freeBytes % space.f_frsize, 0u);

    EXPECT_FALSE(DirectoryFolder(dir.path + "/missing").list(".TX6"));
}

TEST(DirectoryFolder, ReadsByNameInAnyCaseAndOnlyRegularFilesInside) {
    TempDir dir;
    dir.write("DEMO.TX6", "upper");
    dir.write("Both.TX6", "mixed");
    dir.write("BOTH.TX6", "exact");
    fs::create_directory(dir.path + "/SUB.TX6");
    ASSERT_EQ(::mkfifo((dir.path + "/PIPE.TX6").c_str(), 0644), 0);
    fs::create_directory(dir.path + "/inner");
    DirectoryFolder folder(dir.path + "/inner");
    DirectoryFolder top(dir.path);

    EXPECT_EQ(top.read("demo.tx6"), "upper");
    EXPECT_EQ(top.read("BOTH.TX6"), "exact");  // the exact name wins
    const char* unreadable[] = {"MISSING.TX6", "SUB.TX6", "PIPE.TX6", "", ".", ".."};
    for (const char* name : unreadable) EXPECT_FALSE(top.read(name)) << name;
    EXPECT_FALSE(folder.read("../DEMO.TX6"));  // never outside the folder
}

TEST(DirectoryFolder, ReplacesTheFileOfTheNameInAnyCaseKeepingItsPermissions) {
    TempDir dir;
    dir.write("DEMO.TX6", "old program");
    ASSERT_EQ(::chmod((dir.path + "/DEMO.TX6").c_str(), 0640), 0);
    DirectoryFolder folder(dir.path);
    std::string reason;

    ASSERT_TRUE(folder.replace("demo.TX6", "new program", reason)) << reason;
    ASSERT_TRUE(folder.replace("NEW.TX6", std::string("a\0b\r\n", 5), reason)) << reason;

    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"DEMO.TX6", "NEW.TX6"}));  // no temporaries left
    EXPECT_EQ(dir.read("DEMO.TX6"), "new program");
    EXPECT_EQ(dir.read("NEW.TX6"), std::string("a\0b\r\n", 5));
    struct stat info {};
    ASSERT_EQ(::stat((dir.path + "/DEMO.TX6").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The file-size limit makes the write fail part-way as a full disk would;
// it holds for every user, so the test needs no special file system.
TEST(DirectoryFolder, AFailedWriteLeavesTheOldFileWholeAndNoTemporary) {
    TempDir dir;
    dir.write("DEMO.TX6", "old program");
    DirectoryFolder folder(dir.path);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    bool written = folder.replace("DEMO.TX6", "a program much longer than four bytes", reason);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(reason, std::strerror(EFBIG));
    EXPECT_EQ(dir.read("DEMO.TX6"), "old program");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"DEMO.TX6"}));
}

// Names on disk are UTF-8, the console's are code page 437: the listing
// gives the console's form, and a read or a save by that form reaches the
// file of the UTF-8 name; a name the code page cannot show is found by the
// braced form the listing gives it.
TEST(DirectoryFolder, NamesOnDiskAreUtf8AndTheConsoleSeesThemInItsCodePage) {
    TempDir dir;
    dir.write("\xC3\xA9t\xC3\xA9.TX6", "summer");        // été
    dir.write("\xE6\x97\xA5\xE6\x9C\xAC.TX6", "japan");  // two characters the code page lacks
    dir.write("\xFF.TX6", "no utf-8");
    DirectoryFolder folder(dir.path);

    std::optional<platform::FolderListing> listing = folder.list(".TX6");
    ASSERT_TRUE(listing);
    std::sort(listing->names.begin(), listing->names.end());
    EXPECT_EQ(listing->names, (std::vector<std::string>{"{65E5}{672C}.TX6", "{FF}.TX6", "\x82t\x82.TX6"}));
    for (const std::string& name : listing->names) EXPECT_TRUE(folder.read(name)) << name;
    EXPECT_EQ(folder.read("\x82T\x82.tx6"), "summer");

    std::string reason;
    ASSERT_TRUE(folder.replace("\x90T\x90.TX6", "autumn", reason)) << reason;  // ÉTÉ typed
    ASSERT_TRUE(folder.replace("{65e5}{672c}.TX6", "replaced", reason)) << reason;
    EXPECT_EQ(dir.read("\xC3\x89T\xC3\x89.TX6"), "autumn");
    EXPECT_EQ(dir.read("\xE6\x97\xA5\xE6\x9C\xAC.TX6"), "replaced");
    EXPECT_EQ(dir.entries().size(), 4u);
}

// An unprivileged user in a directory it may write, over a file of another
// owner that it may not write: the rename would be allowed, the save is not.
// Run by the superuser, the test drops to the user "nobody" in a child
// process for the save, so that the file's owner is somebody else.
TEST(DirectoryFolder, AFileTheUserMayNotWriteIsNotReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make a file of another owner";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
    dir.write("THEIRS.TX6", "their program");
    ASSERT_EQ(::chmod((dir.path + "/THEIRS.TX6").c_str(), 0644), 0);
    constexpr uid_t kNobody = 65534;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
        DirectoryFolder folder(dir.path);
        std::string reason;
        const bool replaced = folder.replace("theirs.tx6", "my program", reason);
        ::_exit(replaced ? 1 : reason == "file is write-protected" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced, 2: refused for another reason, 3: no user nobody";

    struct stat info {};
    ASSERT_EQ(::stat((dir.path + "/THEIRS.TX6").c_str(), &info), 0);
    EXPECT_EQ(dir.read("THEIRS.TX6"), "their program");
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"THEIRS.TX6"}));
}

TEST(DirectoryFolder, RefusedReplacementsSayWhyAndLeaveNothingBehind) {
    TempDir dir;
    fs::create_directory(dir.path + "/inner");
    fs::create_directory(dir.path + "/inner/TAKEN.TX6");  // rename cannot replace a directory
    const struct {
        std::string directory;
        const char* name;
        std::string reason;
    } cases[] = {
        {dir.path + "/missing", "DEMO.TX6", std::strerror(ENOENT)},
        {dir.path + "/inner", "taken.tx6", std::strerror(EISDIR)},
        {dir.path + "/inner", "../EVIL.TX6", "invalid file name"},
        {dir.path + "/inner", "..", "invalid file name"},
    };
    for (const auto& c : cases) {
        DirectoryFolder folder(c.directory);
        std::string reason;
        EXPECT_FALSE(folder.replace(c.name, "bytes", reason)) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"inner"}));
    std::vector<std::string> inner;
    for (const auto& entry : fs::directory_iterator(dir.path + "/inner")) inner.push_back(entry.path().filename());
    EXPECT_EQ(inner, (std::vector<std::string>{"TAKEN.TX6"}));
}

}  // namespace
