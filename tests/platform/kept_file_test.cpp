// The file kept for the operator outside the program folder: where it goes,
// that it is written whole or not at all, and that a signal that ends the
// console writes the bytes held ready.
#include "platform/kept_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/linux/tty_signals.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using test_support::TempFolder;

// A file that cannot be opened also gives an empty string, so comparing with "" alone does not
// prove that the file exists.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets an environment variable for the scope of the guard (nullptr unsets it).
struct EnvGuard {
    EnvGuard(const char* name, const char* value) : name_(name) {
        // Copied before the variable is changed, because setenv and unsetenv may invalidate the
        // pointer getenv returned. An unset variable leaves saved_ empty, which differs from one
        // set to "", so the destructor can bring back either state.
        if (const char* old = std::getenv(name)) saved_ = old;
        if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    }
    ~EnvGuard() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1); else ::unsetenv(name_);
    }
    // The pointer is kept, not the text, so the name must outlive the guard; the tests pass
    // literals.
    const char* name_;
    std::optional<std::string> saved_;
};

// The state variable counts only when it holds an absolute path. Unset, empty and relative values
// all fall back to .local/state under the home folder, and with neither variable the path is
// empty.
TEST(KeptFile, LivesInTheUsersStateFolder) {
    const struct {
        const char* state;
        const char* home;
        const char* path;
    } cases[] = {
        {"/s/state", "/home/op", "/s/state/indexcon/unsaved.TX6"},
        {nullptr, "/home/op", "/home/op/.local/state/indexcon/unsaved.TX6"},
        {"", "/home/op", "/home/op/.local/state/indexcon/unsaved.TX6"},
        {"relative/state", "/home/op", "/home/op/.local/state/indexcon/unsaved.TX6"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // Both guards end with each round, so every case starts from the environment the test
        // program was given.
        EnvGuard state("XDG_STATE_HOME", c.state);
        EnvGuard home("HOME", c.home);
        EXPECT_EQ(platform::stateFilePath("unsaved.TX6"), c.path)
            << (c.state ? c.state : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(KeptFile, IsWrittenWholeInAPrivateFolderOrNotAtAll) {
    TempFolder folder;
    const std::string path = folder.path + "/state/indexcon/unsaved.TX6";
    // Neither state nor indexcon exists yet, so the first write has to make both folders.
    platform::KeptFile file(path);
    std::string reason;
    ASSERT_TRUE(file.write("first\r\n", reason)) << reason;
    EXPECT_EQ(contentOf(path), "first\r\n");
    // The mask perms::all also covers the set-id and sticky bits, so equality asks for exactly
    // 0700 here and exactly 0600 for the file below.
    EXPECT_EQ(fs::status(folder.path + "/state/indexcon").permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(file.write("second\r\n", reason)) << reason;
    EXPECT_EQ(contentOf(path), "second\r\n");

    // A write that cannot finish leaves the good file and no temporary.
    ::chmod((folder.path + "/state/indexcon").c_str(), 0500);
    // Mode 0500 lets the owner enter and list the folder but not create a name in it. The
    // superuser is not bound by the mode, so the write would succeed there and the checks are
    // skipped.
    if (::access((folder.path + "/state/indexcon").c_str(), W_OK) != 0) {  // not as root
        EXPECT_FALSE(file.write("third\r\n", reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(contentOf(path), "second\r\n");
    }
    ::chmod((folder.path + "/state/indexcon").c_str(), 0700);
    // A folder that cannot be made: a file stands in its place.
    std::ofstream(folder.path + "/blocked") << "a file\n";
    // A path that leads through a regular file fails for the superuser too, so this case needs no
    // check of who runs it.
    platform::KeptFile blocked(folder.path + "/blocked/indexcon/unsaved.TX6");
    EXPECT_FALSE(blocked.write("x", reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(contentOf(folder.path + "/blocked"), "a file\n");
    for (const auto& entry : fs::directory_iterator(folder.path + "/state/indexcon")) {
        EXPECT_EQ(entry.path().filename(), "unsaved.TX6") << "no temporary is left";
    }
}

// Another user who can write in the state folder's parent may plant links
// at the names the console writes: none is followed, and a folder that is a
// link or open to others is refused, naming it, with the victim untouched.
TEST(KeptFile, NeverWritesThroughALinkNorIntoAFolderOthersMayEnter) {
    TempFolder folder;
    const std::string victim = folder.path + "/precious";
    std::ofstream(victim) << "precious\n";
    const std::string kept = folder.path + "/state/indexcon";
    // The folder itself meets the rules, a real directory with mode 0700, so that only the links
    // inside it are on trial.
    ASSERT_TRUE(fs::create_directories(kept));
    ::chmod(kept.c_str(), 0700);
    // At the file's name and at the temporary's name of old (name.PID.partial).
    ASSERT_EQ(::symlink(victim.c_str(), (kept + "/unsaved.TX6").c_str()), 0);
    // The write runs in this same process, so its pid is the one such a temporary name would
    // carry.
    const std::string oldTemporary = kept + "/unsaved.TX6." + std::to_string(::getpid()) + ".partial";
    ASSERT_EQ(::symlink(victim.c_str(), oldTemporary.c_str()), 0);
    platform::KeptFile file(kept + "/unsaved.TX6");
    std::string reason;
    ASSERT_TRUE(file.write("program\r\n", reason)) << reason;
    EXPECT_EQ(contentOf(victim), "precious\n");
    // is_symlink looks at the name itself without following it, so this tells a replaced link from
    // one that was written through.
    EXPECT_FALSE(fs::is_symlink(kept + "/unsaved.TX6")) << "the link is replaced";
    EXPECT_EQ(contentOf(kept + "/unsaved.TX6"), "program\r\n");

    const struct {
        const char* why;
        // Run once the parent folder exists; it makes only the last component, in the state that
        // must be refused. The reason beside it is the text that follows the folder's path in the
        // message.
        std::function<void(const std::string&)> prepare;  // given the folder "indexcon"
        std::string reason;
    } refused[] = {
        {"open to others",
         [](const std::string& f) { fs::create_directories(f), ::chmod(f.c_str(), 0755); },
         " is open to other users (it must have mode 0700)"},
        {"group-writable",
         [](const std::string& f) { fs::create_directories(f), ::chmod(f.c_str(), 0770); },
         " is open to other users (it must have mode 0700)"},
        {"a link to a folder of the victim's",
         [&](const std::string& f) { fs::create_directories(folder.path + "/victims"), fs::create_directory_symlink(folder.path + "/victims", f); },
         " is a symbolic link, which is not followed"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        // The case's description doubles as its parent folder's name, which keeps the cases from
        // meeting each other's indexcon.
        const std::string state = folder.path + "/" + c.why;
        ASSERT_TRUE(fs::create_directories(state));
        c.prepare(state + "/indexcon");
        platform::KeptFile other(state + "/indexcon/unsaved.TX6");
        EXPECT_FALSE(other.write("program\r\n", reason));
        EXPECT_EQ(reason, "the folder " + state + "/indexcon" + c.reason);
        EXPECT_EQ(other.failureNotice(reason),
                  "indexcon: the program in memory was not saved and could not be kept in " + state +
                      "/indexcon/unsaved.TX6: " + reason + "\n");
        // exists follows links, so in the link case this also looks inside the victim's folder.
        EXPECT_FALSE(fs::exists(state + "/indexcon/unsaved.TX6"));
    }
    // The folder is made by the link case above; is_empty throws if it is not there, so this line
    // depends on that case having run.
    EXPECT_TRUE(fs::is_empty(folder.path + "/victims"));
    if (::geteuid() == 0) {  // only the superuser can give a folder away
        const std::string given = folder.path + "/given/indexcon";
        fs::create_directories(given);
        // The mode is 0700 as required, which leaves the owner as the only ground for refusal.
        ASSERT_EQ(::chown(given.c_str(), 65534, 65534), 0);
        ::chmod(given.c_str(), 0700);
        platform::KeptFile other(given + "/unsaved.TX6");
        EXPECT_FALSE(other.write("program\r\n", reason));
        EXPECT_EQ(reason, "the folder " + given + " belongs to another user");
    }
}

// The signal ends the process, so each case runs in a forked child, and the parent judges it by
// its exit status, the kept file and what it wrote to standard error. In the child the order
// matters: install the handlers, register the last words, hold the bytes, then raise.
TEST(KeptFile, ASignalThatEndsTheConsoleWritesTheBytesHeldReady) {
    enum Case { Held, NothingHeld, FolderRefused };
    for (const Case which : {Held, NothingHeld, FolderRefused}) {
        SCOPED_TRACE(which);
        // The refused folder also has bytes held, since only then is there a program to report as
        // lost.
        const bool held = which != NothingHeld;
        TempFolder folder;
        const std::string path = folder.path + "/indexcon/unsaved.TX6";
        if (which == FolderRefused) {
            fs::create_directories(folder.path + "/indexcon");
            ::chmod((folder.path + "/indexcon").c_str(), 0755);
        }
        const std::string errors = folder.path + "/stderr";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit on each path written here, so destructors and exit
        // handlers copied from the test program do not run in it. Statuses 90, 91 and 93 mark a
        // failed setup or a signal that did not end it, distinct from the expected 128 + 15 = 143.
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // A pseudo-terminal gives install a real terminal even where the tests run without
            // one. The master stays open for the child's whole life, because closing it would hang
            // up the side opened below.
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (quiet < 0 || errorFile < 0 || master < 0 || ::grantpt(master) != 0 ||
                ::unlockpt(master) != 0) {
                ::_exit(90);
            }
            const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(errorFile, STDERR_FILENO);
            if (terminal < 0 || !platform::tty_signals::install(terminal)) ::_exit(91);
            platform::KeptFile file(path);
            // The handler gets the address of file, a local that is still alive when the signal is
            // raised.
            platform::tty_signals::addLastWords(&platform::KeptFile::writeAfterSignal, &file);
            file.holdReady(std::string("old\r\n"));
            // The second call replaces the bytes of the first: the parent expects the "GO" line
            // alone, without "old".
            file.holdReady(std::string("\"GO\",\"\",\"\",\"\",\"\"\r\n"));
            // An empty optional withdraws what was held, so the signal then finds nothing to write
            // and nothing to say.
            if (!held) file.holdReady(std::nullopt);
            ::raise(SIGTERM);
            ::_exit(93);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFEXITED is required: the child must end by its own exit with 143, not be killed by the
        // signal, which the wait status would show differently.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
        if (which == FolderRefused) {
            // The program lost is named; the status is the signal's, not 0.
            EXPECT_FALSE(fs::exists(path));
            EXPECT_EQ(contentOf(errors), "indexcon: the program in memory was not saved and could not be kept in " +
                                             path + ": the folder " + folder.path +
                                             "/indexcon is open to other users (it must have mode 0700)\n");
        } else if (held) {
            EXPECT_EQ(contentOf(path), "\"GO\",\"\",\"\",\"\",\"\"\r\n");
            EXPECT_EQ(contentOf(errors),
                      "indexcon: the program in memory, not saved, is kept in " + path + "\n");
        } else {
            EXPECT_FALSE(fs::exists(path)) << "nothing held, nothing written";
            EXPECT_EQ(contentOf(errors), "");
        }
    }
}

}  // namespace
