/*
 * Feeds argument lists to the command line and checks what comes back: options filled in, a
 * refusal with its status and message, or help text. A CommandLine parses the arguments into an
 * outcome whose run flag says whether to go on; the options are then read from the same object.
 * Where subcommands matter, a ToolCommands is built on line.app() before parse, and its run
 * reports through an optional status whether a subcommand took over from the console. The machine
 * file test skips the parser and calls the reading function directly. The tables build a fresh
 * CommandLine for each case, so no case sees options left by another.
 */
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/tool_commands.h"
#include "app/version.h"
#include "platform/file_reading.h"
#include "platform/printer.h"
#include "support/temp_folder.h"

namespace {

using app::Options;

// A case states its difference from a default Options, and all eight fields are compared, so an
// option that also disturbed an unrelated field would fail here. The empty functions show that
// --card=sim and --sim-axes=AB spell out the defaults. The base is read as hexadecimal with or
// without 0x, so "310" gives 0x310. The inputs are six binary digits with the leftmost as bit 5:
// "100000" gives 0x20 and "000001" gives 0x01.
TEST(CommandLine, EveryOptionValueSetsUpTheHardwareSide) {
    const struct {
        std::vector<std::string> args;
        std::function<void(Options&)> differs;  // from the defaults
    } cases[] = {
        {{}, [](Options&) {}},
        {{"--card=sim"}, [](Options&) {}},
        {{"--card=ports"}, [](Options& o) { o.card = Options::Card::Ports; }},
        {{"--trace=/tmp/t.log", "--card=ports"},
         [](Options& o) {
             o.traceFile = "/tmp/t.log";
             o.card = Options::Card::Ports;
         }},
        {{"--trace", "t.log"}, [](Options& o) { o.traceFile = "t.log"; }},
        {{"--sim-axes=AB"}, [](Options&) {}},
        {{"--sim-axes=A"}, [](Options& o) { o.simCard.axisB = false; }},
        {{"--sim-axes=B"}, [](Options& o) { o.simCard.axisA = false; }},
        {{"--sim-axes=none"},
         [](Options& o) {
             o.simCard.axisA = false;
             o.simCard.axisB = false;
         }},
        {{"--sim-base=310"}, [](Options& o) { o.simCard.base = 0x310; }},
        {{"--sim-base=0x3a0"}, [](Options& o) { o.simCard.base = 0x3A0; }},
        {{"--sim-base=FFFF"}, [](Options& o) { o.simCard.base = 0xFFFF; }},
        {{"--sim-inputs=100000"}, [](Options& o) { o.simCard.inputsOn = 0x20; }},
        {{"--sim-inputs=000001"}, [](Options& o) { o.simCard.inputsOn = 0x01; }},
        {{"--sim-inputs=111111"}, [](Options& o) { o.simCard.inputsOn = 0x3F; }},
        {{"--sim-socket=/tmp/s.sock"}, [](Options& o) { o.simSocket = "/tmp/s.sock"; }},
        {{"--sim-socket=off"}, [](Options& o) { o.simSocketOff = true; }},
    };
    for (const auto& c : cases) {
        // The case without arguments has no element 0 to index, so it gets a label of its own.
        const std::string name = c.args.empty() ? "(none)" : c.args[0];
        Options want;
        c.differs(want);
        app::CommandLine line;
        const app::ParseOutcome outcome = line.parse(c.args);
        // A refusal ends the test here, since comparing the options of a refused command line
        // would only add misleading failures.
        ASSERT_TRUE(outcome.run) << name << ": " << outcome.err;
        EXPECT_EQ(outcome.err, "") << name;
        const Options& o = line.options();
        EXPECT_EQ(o.card, want.card) << name;
        EXPECT_EQ(o.traceFile, want.traceFile) << name;
        EXPECT_EQ(o.simCard.axisA, want.simCard.axisA) << name;
        EXPECT_EQ(o.simCard.axisB, want.simCard.axisB) << name;
        EXPECT_EQ(o.simCard.base, want.simCard.base) << name;
        EXPECT_EQ(o.simCard.inputsOn, want.simCard.inputsOn) << name;
        EXPECT_EQ(o.simSocket, want.simSocket) << name;
        EXPECT_EQ(o.simSocketOff, want.simSocketOff) << name;
    }
}

// The rows sit close to the accepted forms: five hex digits where FFFF passes, five or seven input
// digits where six pass, and lower-case "ab" where "AB" passes. The two --card=ports rows hold
// values that are valid alone; the combination is refused, and the message has to name the
// simulator's option rather than --card.
TEST(CommandLine, RefusalsNameTheOptionAndEndWithStatusTwo) {
    const struct {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--card=serial"}, "--card"},
        {{"--trace="}, "--trace"},
        {{"--sim-axes=C"}, "--sim-axes"},
        {{"--sim-axes=ab"}, "--sim-axes"},
        {{"--sim-axes="}, "--sim-axes"},
        {{"--sim-base=3G0"}, "--sim-base"},
        {{"--sim-base=12345"}, "--sim-base"},
        {{"--sim-base="}, "--sim-base"},
        {{"--sim-base=0x"}, "--sim-base"},
        {{"--sim-inputs=10000"}, "--sim-inputs"},
        {{"--sim-inputs=1000000"}, "--sim-inputs"},
        {{"--sim-inputs=10200x"}, "--sim-inputs"},
        {{"--sim-socket="}, "--sim-socket"},
        {{"--card=ports", "--sim-axes=A"}, "--sim-axes"},
        {{"--card=ports", "--sim-socket=off"}, "--sim-socket"},
        {{"--frobnicate"}, "--frobnicate"},
        {{"extra"}, "extra"},
    };
    for (const auto& c : cases) {
        app::CommandLine line;
        const app::ParseOutcome outcome = line.parse(c.args);
        // The last argument labels the case because in the two-argument rows it is the one
        // refused.
        EXPECT_FALSE(outcome.run) << c.args.back();
        EXPECT_EQ(outcome.exitStatus, app::kUsageError) << c.args.back();
        EXPECT_EQ(outcome.out, "") << c.args.back();
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        // Searching backwards from position 0 can match only at the start, so this checks a
        // prefix: the program's name has to open the message.
        EXPECT_EQ(outcome.err.rfind("indexcon: ", 0), 0u) << outcome.err;
    }
}

// "--machine=" hands the option an empty value: the next argument is never
// taken in its place ("simulate --machine= W.TX6 W.TX6" read the program as
// the machine file).
TEST(CommandLine, AnEmptyFileValueIsRefusedNotFilledFromTheNextArgument) {
    // Each row needs one argument ending in "=" with another after it, because the loop looks for
    // that pair without checking for the end. W.TX6 stands twice so that, if the option swallowed
    // the first, a program would still be left and the parse could not fail merely for lack of
    // one.
    const std::vector<std::string> cases[] = {
        {"--sim-machine=", "bench.toml"},
        {"--trace=", "t.log"},
        {"--sim-socket=", "s.sock"},
        {"simulate", "--machine=", "W.TX6", "W.TX6"},
        {"simulate", "--inputs=", "W.TX6", "W.TX6"},
        {"simulate", "--csv=", "W.TX6", "W.TX6"},
        {"simulate", "--plot=", "W.TX6", "W.TX6"},
        {"simulate", "--trace=", "W.TX6", "W.TX6"},
        {"simulate", "--report=", "W.TX6", "W.TX6"},
    };
    for (const auto& args : cases) {
        const auto given = std::find_if(args.begin(), args.end(), [](const std::string& a) { return a.ends_with("="); });
        // Drops the "=", so "--machine=" is looked for in the message as "--machine:".
        const std::string option = given->substr(0, given->size() - 1);
        const std::string& next = *(given + 1);
        app::CommandLine line;
        // Adds the subcommands to the parser, which has to happen before parse for "simulate" to
        // be understood.
        app::ToolCommands tools(line.app());
        const app::ParseOutcome outcome = line.parse(args);
        EXPECT_FALSE(outcome.run) << option;
        EXPECT_EQ(outcome.exitStatus, app::kUsageError) << outcome.err;
        EXPECT_NE(outcome.err.find(option + ":"), std::string::npos) << outcome.err;
        // The following argument must not turn up in the message: if it did, it would have been
        // taken as the option's value.
        EXPECT_EQ(outcome.err.find(next), std::string::npos) << outcome.err;
    }
    // A flag given "=" is the parser's as ever; "--" ends the options.
    app::CommandLine line;
    app::ToolCommands tools(line.app());
    // After "--" the text "--machine=" is an ordinary argument and stands as the program's name,
    // so the parse succeeds. Nothing is opened, as the subcommand is not run.
    EXPECT_TRUE(line.parse({"simulate", "--", "--machine="}).run);
}

// Both requests end the program without running it, yet are no errors: run is false with status 0,
// and the text comes in out instead of err.
TEST(CommandLine, HelpAndVersionPrintAndEndWithStatusZero) {
    app::CommandLine help;
    const app::ParseOutcome h = help.parse({"--help"});
    EXPECT_FALSE(h.run);
    EXPECT_EQ(h.exitStatus, 0);
    for (const char* option : {"--card", "--trace", "--sim-axes", "--sim-base", "--sim-inputs",
                               "--sim-socket", "--help", "--version"}) {
        EXPECT_NE(h.out.find(option), std::string::npos) << option;
    }
    app::CommandLine version;
    const app::ParseOutcome v = version.parse({"--version"});
    EXPECT_FALSE(v.run);
    EXPECT_EQ(v.exitStatus, 0);
    EXPECT_EQ(v.out, std::string("indexcon ") + app::kVersion + "\n");
}

// Only a regular file of a sane size is read: a device never ends and a huge
// file would fill memory, so both are refused at once, as is a folder.
TEST(MachineFileOption, AFileThatCannotBeUsedWholeIsRefusedWithTheReason) {
    const test_support::TempFolder scratch;
    // With an empty path the names below would become relative and the files would land in the
    // working directory.
    ASSERT_FALSE(scratch.path.empty());
    const auto folder = std::filesystem::path(scratch.path) / "folder.toml";
    const auto huge = std::filesystem::path(scratch.path) / "huge.toml";
    std::filesystem::create_directories(folder);
    // The temporary stream creates the file and closes it at the end of this statement, so the
    // file exists when resize_file is called, which fails on a missing one.
    std::ofstream{huge};
    std::filesystem::resize_file(huge, machine::kLargestFileBytes + 1);  // sparse: nothing written
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {"/nonexistent/bench.toml", "No such file or directory"},
        {folder.string(), "is a directory"},
        {"/dev/zero", "not a regular file"},
        {huge.string(), "larger than 1 MiB"},  // a machine file takes a few KB
    };
    for (const auto& c : cases) {
        // The whole message is compared, path first, so a change to the wording of any of the four
        // reasons shows up here.
        const auto read = app::readMachineFor(c.path, {});
        ASSERT_FALSE(read.ok()) << c.path;
        EXPECT_EQ(read.error(), c.path + ": cannot read it: " + c.reason);
    }
}

// The subcommands as parsed beside the console's options: the one given
// runs instead of the console (each names itself in its messages), none
// leaves the console to run, and a console option before a subcommand is
// refused by name.
TEST(ToolCommands, TheSubcommandGivenRunsAndAConsoleOptionBeforeItIsRefused) {
    // Stands in for the printer that run requires. It refuses every job with a reason, so a case
    // that did reach printing could not put anything on paper.
    class NoPrinter final : public platform::Printer {
    public:
        bool printJob(const platform::PrintJob&, std::string& reason) override {
            reason = "no printer";
            return false;
        }
    } printer;
    const std::string missing = "/nonexistent/P.TX6";
    const struct {
        std::vector<std::string> args;
        std::optional<int> status;  // nullopt: the console runs
        std::string said;
    } cases[] = {
        {{"--sim-axes=A"}, std::nullopt, ""},
        {{"check", missing}, 2, "indexcon check: " + missing + ": cannot read it: "},
        {{"list", missing}, 2, "indexcon list: " + missing + ": cannot read it: "},
        {{"simulate", missing}, 2, "indexcon simulate: " + missing + ": cannot read it: "},
        {{"decode", missing}, 2, "indexcon decode: " + missing + ": cannot read it: "},
        {{"--sim-axes=A", "simulate", missing}, app::kUsageError,
         "indexcon simulate: --sim-axes is an option of the console, not of simulate\n"},
    };
    for (const auto& c : cases) {
        const std::string given = c.args.front() + " " + c.args.back();
        app::CommandLine line;
        app::ToolCommands tools(line.app());
        // The parse succeeds even for the row with a console option before the subcommand. That
        // refusal comes from run, which is why its message opens with "indexcon simulate: ".
        ASSERT_TRUE(line.parse(c.args).run) << given;
        // Capturing starts after the parse and ends right after run, so the text holds what run
        // wrote and nothing else.
        testing::internal::CaptureStderr();
        const std::optional<int> status = tools.run(printer);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << given;
        // An empty expectation needs its own check, because the prefix comparison below would
        // accept any text for a prefix of length zero.
        if (c.said.empty()) {
            EXPECT_EQ(said, "") << given;
        } else {
            // Only the beginning is compared: for a missing file the system's own reason follows.
            // substr stops at the end of a shorter message, so too little output fails the
            // comparison instead of throwing.
            EXPECT_EQ(said.substr(0, c.said.size()), c.said) << given;
        }
    }
}

}  // namespace
