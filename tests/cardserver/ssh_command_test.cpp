// The command that reaches a card server through ssh: OpenSSH's options for
// ssh and whatever else INDEXCON_SSH names, plink's own for PuTTY's plink.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardserver/client.h"

namespace {

struct SshCase {
    std::string program;
    std::string user;
    int port;
    std::vector<std::string> expected;
};

TEST(SshCommand, EachSshClientGetsItsOwnOptions) {
    const std::vector<SshCase> cases = {
        {"ssh", "", 0, {"ssh", "-o", "BatchMode=yes", "--", "bench", "indexcon-card", "--stdio"}},
        {"/usr/bin/ssh", "ann", 2222,
         {"/usr/bin/ssh", "-o", "BatchMode=yes", "-p", "2222", "--", "ann@bench", "indexcon-card", "--stdio"}},
        {"plink", "ann", 0, {"plink", "-batch", "ann@bench", "indexcon-card", "--stdio"}},
        {R"(C:\Program Files\PuTTY\PLINK.EXE)", "", 2222,
         {R"(C:\Program Files\PuTTY\PLINK.EXE)", "-batch", "-P", "2222", "bench", "indexcon-card", "--stdio"}},
        {"TortoisePlink.exe", "", 0, {"TortoisePlink.exe", "-batch", "bench", "indexcon-card", "--stdio"}},
        // A name that merely holds "plink" is not plink.
        {"/opt/plinky/ssh", "", 0, {"/opt/plinky/ssh", "-o", "BatchMode=yes", "--", "bench", "indexcon-card", "--stdio"}},
        {"myplink", "", 0, {"myplink", "-o", "BatchMode=yes", "--", "bench", "indexcon-card", "--stdio"}},
    };
    for (const SshCase& c : cases) {
        EXPECT_EQ(cardserver::sshCommand(c.program, c.user, "bench", c.port), c.expected) << c.program;
    }
}

}  // namespace
