#include "platform/linux/lp_printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "support/temp_folder.h"

namespace {

using platform::LpPrinter;

// What the spooler's programs do: lp, lpoptions, lpstat as shell bodies. A
// program left out is not there; lpoptions and lpstat fail unless given, so
// that no spooler of the machine answers.
struct Spooler {
    std::string lp;
    std::string lpoptions = "exit 1";
    std::string lpstat = "exit 1";
};

// A directory holding stand-ins for the spooler's programs, put first on
// PATH for the test.
class FakeSpooler {
public:
    explicit FakeSpooler(const Spooler& programs) {
        const std::map<std::string, std::string> bodies = {
            {"lp", programs.lp}, {"lpoptions", programs.lpoptions}, {"lpstat", programs.lpstat}};
        for (const auto& [name, body] : bodies) {
            if (body.empty()) continue;
            std::ofstream(file(name)) << "#!/bin/sh\ndir=\"$(dirname \"$0\")\"\n" << body << "\n";
            ::chmod(file(name).c_str(), 0755);
        }
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        // Without an lp, PATH holds only the folder: no lp of the machine is found.
        ::setenv("PATH", (folder_.path + (programs.lp.empty() ? "" : ":" + savedPath_)).c_str(), 1);
    }
    ~FakeSpooler() { ::setenv("PATH", savedPath_.c_str(), 1); }
    std::string file(const std::string& name) const { return folder_.path + "/" + name; }
    std::string read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    test_support::TempFolder folder_{"indexcon-lp"};
    std::string savedPath_;
};

// lp that keeps the job and its arguments (one a line) and queues it.
const char* kKeepingLp =
    "cat > \"$dir/job\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/args\"\n"
    "echo 'request id is text-7 (1 file(s))'";

TEST(LpPrinter, HandsTheJobToLpOnStandardInputNamedWithoutAShell) {
    FakeSpooler spooler({kKeepingLp});
    // Text that a shell would take as commands must reach lp as bytes, and
    // a name as one argument, its control characters blanked.
    std::string job = " 1    GO\r\n; touch \"$HOME/x\" `id` $(id)\r\n" + std::string(1, '\0') + "\f\r\n";
    std::string reason;
    EXPECT_TRUE(LpPrinter().printJob({"$(id) `x`;\tDEMO.TX6\n", job}, reason)) << reason;
    EXPECT_EQ(spooler.read("job"), job);
    EXPECT_EQ(spooler.read("args"), "-t\n$(id) `x`; DEMO.TX6 \n");
}

TEST(LpPrinter, ATextQueueGetsNoLineEndAfterTheLastFormFeed) {
    const std::string job = " 1    GO\r\n\f\r\n";
    const struct {
        const char* lpoptions;
        std::string received;
    } cases[] = {
        // CUPS's text filter would print the line end on a page of its own.
        {"echo \"copies=1 printer-make-and-model='Generic Text' printer-state=3\"", " 1    GO\r\n\f"},
        {"echo \"copies=1 printer-make-and-model='Local Raw Printer' printer-state=3\"", job},
        {"echo \"copies=1 printer-make-and-model='Generic Text' raw\"", job},  // raw by default
        {"echo 'lpoptions: No destinations added.' >&2; exit 1", job},          // lp will tell
        {"", job},                                                              // no lpoptions
    };
    for (const auto& c : cases) {
        FakeSpooler spooler({kKeepingLp, c.lpoptions});
        std::string reason;
        EXPECT_TRUE(LpPrinter().printJob({"indexcon", job}, reason)) << reason;
        EXPECT_EQ(spooler.read("job"), c.received) << c.lpoptions;
    }
}

TEST(LpPrinter, ReportsWhyNoPrinterTookTheJob) {
    const struct {
        const char* body;  // empty: no lp on PATH at all
        const char* reason;
    } cases[] = {
        {"", "lp is not installed (Debian package cups-client)"},
        {"cat >/dev/null\necho 'lp: Error - no default destination available.' >&2\nexit 1",
         "lp: Error - no default destination available."},
        {"cat >/dev/null\nexit 1", "lp failed with status 1"},
        {"kill -9 $$", "lp ended by signal 9"},
        {"exit 0", "lp did not take the whole job"},  // gone before reading it
    };
    std::string bigJob(4 << 20, 'x');
    for (const auto& c : cases) {
        FakeSpooler spooler({c.body});
        std::string reason;
        EXPECT_FALSE(LpPrinter().printJob({"indexcon", bigJob}, reason)) << c.body;
        EXPECT_EQ(reason, c.reason) << c.body;
    }
}

TEST(LpPrinter, AQueuedJobThatCannotPrintIsReported) {
    const struct {
        const char* lpstat;
        const char* reason;  // empty: the job is taken
    } cases[] = {
        {"case \"$*\" in '-p text') printf 'printer text disabled since Sun -\\n\\tpaper jam\\n';; esac",
         "text is stopped: paper jam"},
        {"case \"$*\" in '-a text') printf 'text not accepting requests since Sun -\\n\\tfull\\n';; esac",
         "text refuses jobs: full"},
        {"case \"$*\" in '-l -o text') printf 'text-7  root  1024  Sun\\n\\tStatus: x\\n"
         "\\tAlerts: job-stopped\\n';; esac",
         "job text-7 is stopped"},
        // Printing: listed, nothing wrong, until the watch is over.
        {"case \"$*\" in '-l -o text') printf 'text-7  root  1024  Sun\\n\\tAlerts: job-printing\\n';;"
         " '-p text') echo 'printer text now printing text-7.  enabled since Sun';; esac",
         ""},
        // Printed: no longer listed.
        {"case \"$*\" in '-p text') echo 'printer text is idle.  enabled since Sun';; esac", ""},
    };
    for (const auto& c : cases) {
        FakeSpooler spooler({kKeepingLp, "exit 1", c.lpstat});
        std::string reason;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(LpPrinter("lp", 30, 1).printJob({"indexcon", "job\f\r\n"}, reason),
                  std::string(c.reason).empty())
            << c.lpstat;
        EXPECT_EQ(reason, c.reason) << c.lpstat;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST(LpPrinter, ASpoolerThatNeverAnswersIsAbandoned) {
    const Spooler stuck[] = {
        {"exec sleep 30"},
        {"cat >/dev/null", "exec sleep 30"},  // lpoptions asks the stuck spooler too
    };
    for (const Spooler& spooler : stuck) {
        FakeSpooler fake(spooler);
        auto start = std::chrono::steady_clock::now();
        std::string reason;
        EXPECT_FALSE(LpPrinter("lp", 0.3).printJob({"indexcon", "job\f\r\n"}, reason));
        EXPECT_EQ(reason, "lp did not answer");
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

}  // namespace
