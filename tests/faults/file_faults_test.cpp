// The file layer and the printer fail: on open, on write (disk full), on the
// rename that puts a new file in place, a file that disappears between the
// listing and the open, a printer that takes no job. The program in memory
// and the files on disk stay as they were, the operator is told, and the
// next keys are still handled.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "faults/fault_console.h"
#include "files/printout.h"
#include "files/program_files.h"
#include "platform/directory_folder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;
using platform::Key;

const std::string kOldFile = "\"GO\",\"\",\"\",\"OLD\",\"\"\r\n";

// A folder whose files are listed but cannot be read: the open fails, or
// the file has gone by the time the console opens it.
class UnreadableFolder final : public platform::ProgramFolder {
public:
    explicit UnreadableFolder(platform::ProgramFolder& inner) : inner_(inner) {}
    std::optional<platform::FolderListing> list(std::string_view extension) override {
        return inner_.list(extension);
    }
    std::optional<std::string> read(std::string_view) override { return std::nullopt; }
    bool replace(std::string_view name, std::string_view bytes, std::string& reason) override {
        return inner_.replace(name, bytes, reason);
    }

private:
    platform::ProgramFolder& inner_;
};

// The real folder on disk, with every listed file deleted right after the
// listing: the file disappears between the listing and the open.
class VanishingFolder final : public platform::ProgramFolder {
public:
    explicit VanishingFolder(fs::path directory) : directory_(directory), inner_(directory.string()) {}
    std::optional<platform::FolderListing> list(std::string_view extension) override {
        auto listing = inner_.list(extension);
        if (listing) {
            for (const std::string& name : listing->names) fs::remove(directory_ / name);
        }
        return listing;
    }
    std::optional<std::string> read(std::string_view name) override { return inner_.read(name); }
    bool replace(std::string_view name, std::string_view bytes, std::string& reason) override {
        return inner_.replace(name, bytes, reason);
    }

private:
    fs::path directory_;
    platform::DirectoryFolder inner_;
};

// A fresh directory under the system's temporary folder, removed afterwards.
class TempDirectory {
public:
    TempDirectory() {
        path_ = fs::temp_directory_path() /
                ("indexcon-faults-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempDirectory() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(path_)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    fs::path path_;
};

void setProgram(FaultConsole& fc) {
    fc.setLine(1, "ACCL", "10", "", "SLOW START");
    fc.setLine(2, "NUM", "400");
    fc.setLine(3, "GO");
}

// Save: the folder takes no file. The old file stays whole, the operator
// reads why, a key brings the main screen back.
TEST(FileFaults, SaveOnAFullDiskKeepsTheOldFileAndSaysSo) {
    FaultConsole fc;
    shell::startUp(fc.console);
    setProgram(fc);
    const auto program = fc.lines(4);
    fc.f.folder.files["PROG.TX6"] = kOldFile;
    fc.f.folder.failWrites = true;

    fc.f.keys.answer("PROG");
    fc.whenWaitingForKey([&] {
        EXPECT_EQ(fc.f.row(20, 1, 29), "PROGRAM NOT SAVED: DISK FULL ") << fc.f.row(20);
        EXPECT_EQ(fc.f.row(24, 1, 25), "PRESS ANY KEY TO CONTINUE");
    });
    files::saveProgram(fc.console);

    EXPECT_EQ(fc.f.folder.files["PROG.TX6"], kOldFile);
    EXPECT_EQ(fc.lines(4), program);
    EXPECT_NE(fc.f.row(16).find("LINE:"), std::string::npos) << "the main screen is back";
    EXPECT_EQ(fc.addGoLineAndQuit(), 4);
}

// Load: the file is listed but cannot be read, or it has gone by the time
// it is opened (on the real folder). The load notice, and the program in
// memory is the one before the load.
TEST(FileFaults, LoadOfAFileThatCannotBeReadKeepsTheProgram) {
    TempDirectory dir;
    dir.write("PROG.TX6", kOldFile);
    testing_support::MemoryFolder memory;
    memory.files["PROG.TX6"] = kOldFile;
    UnreadableFolder unreadable(memory);
    VanishingFolder vanishing(dir.path());
    struct Case {
        const char* name;
        platform::ProgramFolder* folder;
    };
    for (const Case& fault : {Case{"open fails", &unreadable}, Case{"file vanished", &vanishing}}) {
        SCOPED_TRACE(fault.name);
        FaultConsole fc(fault.folder);
        shell::startUp(fc.console);
        setProgram(fc);
        fc.console.state.CurrentLine = 3;
        const auto program = fc.lines(4);

        fc.f.keys.answer("PROG");
        fc.whenWaitingForKey([&] {
            EXPECT_EQ(fc.f.row(20, 20, 41), "NO PROGRAM FILES FOUND");
            EXPECT_EQ(fc.f.row(21, 1, 24), "TYPE ANY KEY TO CONTINUE");
        });
        files::loadProgram(fc.console);

        EXPECT_EQ(fc.lines(4), program);
        EXPECT_EQ(fc.console.state.CurrentLine, 3);
        EXPECT_EQ(fc.addGoLineAndQuit(), 4);
    }
}

// The real folder: the new file cannot be renamed over the old name (a
// directory stands there). The save says so, and no temporary file is left
// behind in the directory.
TEST(FileFaults, SaveWhoseRenameFailsLeavesNoTemporaryFile) {
    TempDirectory dir;
    fs::create_directory(dir.path() / "PROG.TX6");
    dir.write("OTHER.TX6", kOldFile);
    platform::DirectoryFolder folder(dir.path().string());
    FaultConsole fc(&folder);
    shell::startUp(fc.console);
    setProgram(fc);
    const auto program = fc.lines(4);

    fc.f.keys.answer("PROG");
    fc.whenWaitingForKey([&] {
        EXPECT_EQ(fc.f.row(20, 1, 19), "PROGRAM NOT SAVED: ");
    });
    files::saveProgram(fc.console);

    EXPECT_EQ(dir.names(), (std::vector<std::string>{"OTHER.TX6", "PROG.TX6"}));
    EXPECT_TRUE(fs::is_directory(dir.path() / "PROG.TX6"));
    EXPECT_EQ(dir.read("OTHER.TX6"), kOldFile);
    EXPECT_EQ(fc.lines(4), program);
    EXPECT_EQ(fc.addGoLineAndQuit(), 4);
}

// The real folder: a program file of mode 444 is write-protected. The save
// is refused before anything is written, and the file keeps its content,
// owner and mode (the superuser is refused as well, since nobody may write
// such a file).
TEST(FileFaults, SaveOverAWriteProtectedFileIsRefused) {
    TempDirectory dir;
    dir.write("ROFILE.TX6", kOldFile);
    const fs::path file = dir.path() / "ROFILE.TX6";
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    platform::DirectoryFolder folder(dir.path().string());
    FaultConsole fc(&folder);
    shell::startUp(fc.console);
    setProgram(fc);

    fc.f.keys.answer("rofile");
    fc.whenWaitingForKey([&] {
        EXPECT_EQ(fc.f.row(20, 1, 42), "PROGRAM NOT SAVED: FILE IS WRITE-PROTECTED") << fc.f.row(20);
        EXPECT_EQ(fc.f.row(24, 1, 25), "PRESS ANY KEY TO CONTINUE");
    });
    files::saveProgram(fc.console);

    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(dir.read("ROFILE.TX6"), kOldFile);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a new one in its place";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_mode & 07777, 0444u);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"ROFILE.TX6"}));
    EXPECT_EQ(fc.addGoLineAndQuit(), 4);
}

// The real folder: a good save next to the fault cases, so the checks above
// are known to see a file when one is written.
TEST(FileFaults, SaveOnTheRealFolderWritesTheFile) {
    TempDirectory dir;
    platform::DirectoryFolder folder(dir.path().string());
    FaultConsole fc(&folder);
    shell::startUp(fc.console);
    setProgram(fc);
    fc.f.keys.answer("PROG");
    files::saveProgram(fc.console);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"PROG.TX6"}));
    EXPECT_EQ(dir.read("PROG.TX6"),
              "\"ACCL\",\"10\",\"\",\"SLOW START\",\"\"\r\n"
              "\"NUM\",\"400\",\"\",\"\",\"\"\r\n"
              "\"GO\",\"\",\"\",\"\",\"\"\r\n");
}

// The printer takes no job: the operator reads why; the program stays.
TEST(FileFaults, PrintoutToAFailedPrinter) {
    FaultConsole fc;
    shell::startUp(fc.console);
    setProgram(fc);
    const auto program = fc.lines(4);
    fc.f.printer.fail = true;
    fc.whenWaitingForKey([&] {
        EXPECT_EQ(fc.f.row(20, 1, 36), "PRINTER NOT READY: PRINTER NOT READY");
        EXPECT_EQ(fc.f.row(21, 1, 25), "PRESS ANY KEY TO CONTINUE");
    });
    EXPECT_EQ(files::printProgram(fc.console), console::Flow::MainMode);
    EXPECT_TRUE(fc.f.printer.jobs.empty());
    EXPECT_EQ(fc.lines(4), program);
    EXPECT_EQ(fc.addGoLineAndQuit(), 4);
}

}  // namespace
}  // namespace faults
