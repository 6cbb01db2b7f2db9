// The machine file's keys are written once, in kMachineKeys: the reader
// takes those and no others, and the README's table and the manual page
// give the same keys, so the three cannot disagree.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "machine/machine_file.h"

namespace {

std::string sourceText(const std::string& path) {
    std::ifstream in(std::string(INDEXCON_SOURCE_DIR) + "/" + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MachineKeys, TheReadmeTableIsTheReadersTable) {
    const std::string readme = sourceText("README.md");
    const std::size_t header = readme.find("| key | in | value |\n|---|---|---|\n");
    ASSERT_NE(header, std::string::npos);
    std::istringstream rows(readme.substr(readme.find("|---|---|---|\n", header) + 14));
    std::vector<std::string> documented;
    for (std::string row; std::getline(rows, row) && row.starts_with("| ");) documented.push_back(row);
    std::vector<std::string> read;
    for (const machine::MachineKey& key : machine::kMachineKeys) {
        read.push_back("| `" + std::string(key.name) + "` | " + machine::placeText(key) + " | " +
                       std::string(key.value) + " |");
    }
    EXPECT_EQ(documented, read);
}

TEST(MachineKeys, TheManualNamesEveryKeyAndNoOther) {
    const std::string page = sourceText("docs/man/indexcon.1.scd");
    const std::size_t from = page.find("# MACHINE FILE");
    ASSERT_NE(from, std::string::npos);
    const std::string section = page.substr(from, page.find("\n# ", from + 1) - from);
    // Keys stand in bold, alone or as "*key = value*", tables as "*[[input]]*".
    const std::regex bold(R"(\*\[*([a-z_]+)\]*( =[^*]*)?\*)");
    std::set<std::string> named;
    for (std::sregex_iterator it(section.begin(), section.end(), bold), end; it != end; ++it) {
        named.insert((*it)[1]);
    }
    std::set<std::string> keys;
    for (const machine::MachineKey& key : machine::kMachineKeys) keys.insert(std::string(key.name));
    EXPECT_EQ(named, keys);
}

// Each kind's table takes its own keys and those of every input, and no
// other kind's.
TEST(MachineKeys, EachTableTakesTheKeysTheTablePutsThere) {
    const std::string head = "[[input]]\nnumber = 1\nname = \"S\"\n";
    const std::string kinds[] = {
        "kind = \"position\"\naxis = \"A\"\nfrom = 1\nto = 2\n",
        "kind = \"output\"\noutput = 1\non_delay = 0\noff_delay = 0\ninvert = false\n",
        "kind = \"pulse\"\nstart = 0\nperiod = 1\nwidth = 0.5\n",
    };
    for (const std::string& kind : kinds) {
        const std::string whole = head + kind + "bounce = 0.001\nfails_after = 3\n[axis.A]\n";
        EXPECT_TRUE(machine::parseMachineFile(whole, "m", {}).ok()) << kind;
        for (const char* stranger : {"from = 1\n", "output = 1\n", "period = 1\n", "home_input = 1\n"}) {
            if (kind.find(std::string(stranger).substr(0, 4)) != std::string::npos) continue;
            const auto read = machine::parseMachineFile(head + kind + stranger, "m", {});
            EXPECT_FALSE(read.ok()) << kind << stranger;
        }
    }
}

}  // namespace
