#include "platform/linux/lp_printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/temp_folder.h"

namespace {

using platform::LpPrinter;

// A directory holding an `lp` stand-in, put first on PATH for the test.
class FakeLp {
public:
    explicit FakeLp(const std::string& body) {
        if (!body.empty()) {
            std::ofstream(folder_.path + "/lp") << "#!/bin/sh\n" << body << "\n";
            ::chmod((folder_.path + "/lp").c_str(), 0755);
        }
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
        ::setenv("PATH", (folder_.path + (body.empty() ? "" : ":" + savedPath_)).c_str(), 1);
    }
    ~FakeLp() { ::setenv("PATH", savedPath_.c_str(), 1); }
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

TEST(LpPrinter, HandsTheJobToLpOnStandardInputWithoutAShell) {
    FakeLp lp("cat > \"$(dirname \"$0\")/job\"\necho \"$#\" > \"$(dirname \"$0\")/args\"\necho request id is x");
    // Text that a shell would take as commands must reach lp as bytes.
    std::string job = " 1    GO\r\n; touch \"$HOME/x\" `id` $(id)\r\n" + std::string(1, '\0') + "\f\r\n";
    std::string reason;
    EXPECT_TRUE(LpPrinter().printJob(job, reason)) << reason;
    EXPECT_EQ(lp.read("job"), job);
    EXPECT_EQ(lp.read("args"), "0\n");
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
        FakeLp lp(c.body);
        std::string reason;
        EXPECT_FALSE(LpPrinter().printJob(bigJob, reason)) << c.body;
        EXPECT_EQ(reason, c.reason) << c.body;
    }
}

TEST(LpPrinter, AnLpThatNeverFinishesIsAbandoned) {
    FakeLp lp("exec sleep 30");
    auto start = std::chrono::steady_clock::now();
    std::string reason;
    EXPECT_FALSE(LpPrinter("lp", 0.3).printJob("job\f\r\n", reason));
    EXPECT_EQ(reason, "lp did not answer");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
