#include <gtest/gtest.h>

#include "app/options.h"

namespace {

using app::Options;

TEST(Options, ChooseTheHardwareSideOnly) {
    struct Case {
        std::vector<std::string> args;
        bool refused;
        Options::Card card;
        std::string trace;
    } cases[] = {
        {{}, false, Options::Card::Simulated, ""},
        {{"--card=sim"}, false, Options::Card::Simulated, ""},
        {{"--card=ports"}, false, Options::Card::Ports, ""},
        {{"--trace=/tmp/t.log", "--card=ports"}, false, Options::Card::Ports, "/tmp/t.log"},
        {{"--card=serial"}, true, Options::Card::Simulated, ""},
        {{"--trace="}, true, Options::Card::Simulated, ""},
        {{"extra"}, true, Options::Card::Simulated, ""},
    };
    for (const Case& c : cases) {
        app::ParsedOptions p = app::parseOptions(c.args);
        EXPECT_EQ(!p.error.empty(), c.refused) << (c.args.empty() ? "" : c.args[0]);
        if (c.refused) continue;
        EXPECT_EQ(p.options.card, c.card);
        EXPECT_EQ(p.options.traceFile, c.trace);
    }
    EXPECT_TRUE(app::parseOptions({"--help"}).options.help);
    EXPECT_TRUE(app::parseOptions({"--version"}).options.version);
}

}  // namespace
