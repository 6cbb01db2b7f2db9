// The machine file: what it accepts, and every refusal naming its line and key.
#include <gtest/gtest.h>

#include <string>

#include "machine/machine_file.h"

namespace {

using machine::MachineFile;
using machine::parseMachineFile;

// The position input and the [axis.A] table depend on each other: home_input = 1 is only accepted
// because input 1 is of kind "position" on axis A. Changing input 1's kind, axis or number here
// also means changing home_input, or the whole text is refused.
constexpr const char* kBench = R"(# a clamp, its sensor, a cam and a part sensor
[[input]]
number = 1
name = "CAM A"
kind = "position"
axis = "A"
from = 1000
to = 1100

[[input]]
number = 2
name = "CLAMP CLOSED"
kind = "output"
output = 1
on_delay = 0.25
off_delay = 0.1
invert = false

[[input]]
number = 3
name = "PART"
kind = "pulse"
start = 1.0
period = 5
width = 0.5
bounce = 0.004
fails_after = 10

[axis.A]
home_input = 1
)";

TEST(MachineFile, ReadsEveryKindWithItsKeys) {
    // The empty third argument still lets axis A be used, which the cam and [axis.A] both need.
    const machine::MachineRead read = parseMachineFile(kBench, "bench.toml", {});
    ASSERT_TRUE(read.ok()) << read.error();
    const MachineFile& file = read.value();
    // ASSERT rather than EXPECT, because the lines below index inputs 0 to 2 and must not run on a
    // shorter list.
    ASSERT_EQ(file.inputs.size(), 3u);

    // std::get by type throws when the drive holds another kind, so this line also checks that
    // kind = "position" chose the right alternative.
    const auto& cam = std::get<machine::PositionSwitch>(file.inputs[0].drive);
    EXPECT_EQ(file.inputs[0].name, "CAM A");
    // Axis numbers count from 1 here, so "A" is 1, while homeInput below is indexed from 0.
    EXPECT_EQ(cam.axisNumber, 1);
    EXPECT_EQ(cam.from, 1000);
    EXPECT_EQ(cam.to, 1100);

    const auto& clamp = std::get<machine::OutputFollower>(file.inputs[1].drive);
    EXPECT_EQ(file.inputs[1].number, 2);
    EXPECT_EQ(clamp.output, 1);
    EXPECT_DOUBLE_EQ(clamp.onDelay, 0.25);
    EXPECT_DOUBLE_EQ(clamp.offDelay, 0.1);
    EXPECT_FALSE(clamp.invert);

    const auto& part = std::get<machine::Pulse>(file.inputs[2].drive);
    EXPECT_EQ(machine::kindName(file.inputs[2]), "pulse");
    EXPECT_DOUBLE_EQ(part.start, 1.0);
    EXPECT_DOUBLE_EQ(part.period, 5.0);  // an integer is whole seconds
    EXPECT_DOUBLE_EQ(part.width, 0.5);
    EXPECT_DOUBLE_EQ(file.inputs[2].bounce, 0.004);
    EXPECT_EQ(file.inputs[2].failsAfter, 10);

    // Index 0 is axis A and the value is an input number: home_input = 1 is stored as 1, not as an
    // index into inputs.
    EXPECT_EQ(file.homeInput[0], 1);
    // Axis B has no table in the text, so its entry is empty rather than some number that could
    // pass for an input.
    EXPECT_FALSE(file.homeInput[1].has_value());
}

TEST(MachineFile, AnEmptyFileWiresNothingAndOptionalKeysHaveTheirDefaults) {
    const auto empty = parseMachineFile("# nothing wired\n", "m.toml", {});
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().inputs.empty());

    const auto plain = parseMachineFile(
        "[[input]]\nnumber=4\nname=\"X\"\nkind=\"output\"\noutput=6\n"
        "[[input]]\nnumber=5\nname=\"TICK\"\nkind=\"pulse\"\nperiod=2\nwidth=1\n",
        "m.toml", {});
    ASSERT_TRUE(plain.ok()) << plain.error();
    const MachineFile& file = plain.value();
    // The index is a place in the list, not the input number: input 4 is at index 0 and input 5 at
    // index 1.
    const auto& follower = std::get<machine::OutputFollower>(file.inputs[0].drive);
    EXPECT_EQ(follower.onDelay, 0.0);
    EXPECT_EQ(follower.offDelay, 0.0);
    EXPECT_FALSE(follower.invert);
    EXPECT_EQ(file.inputs[0].bounce, 0.0);
    // Without fails_after the value is absent, not zero, so code that uses it must test for it
    // first.
    EXPECT_FALSE(file.inputs[0].failsAfter.has_value());
    EXPECT_EQ(std::get<machine::Pulse>(file.inputs[1].drive).start, 0.0);
}

TEST(MachineFile, RefusesWhatCannotBeUsedNamingTheLineAndTheKey) {
    const std::string head = "[[input]]\nnumber = 1\nname = \"S\"\n";  // lines 1-3
    const std::string cam = head + "kind = \"position\"\naxis = \"A\"\nfrom = 10\nto = 20\n";
    const struct {
        std::string text;
        const char* where;  // "FILE:LINE: " and what the message must name
        const char* names;
    } cases[] = {
        {head + "kind = \"switch\"\n", "m.toml:4: ", "\"kind\" \"switch\" is unknown"},
        {cam + "colour = \"red\"\n", "m.toml:8: ", "unknown key \"colour\""},
        {"[[input]]\nnumber = 0\nname = \"S\"\nkind = \"pulse\"\nperiod = 1\nwidth = 0.5\n",
         "m.toml:2: ", "\"number\" must be an input number from 1 to 6"},
        {"[[input]]\nnumber = 7\n", "m.toml:2: ", "\"number\""},
        {"[[input]]\nnumber = 1.0\n", "m.toml:2: ", "\"number\""},
        {cam + cam, "m.toml:9: ", "\"number\" 1 is wired twice (first at line 1)"},
        {head + "kind = \"position\"\naxis = \"B\"\nfrom = 1\nto = 2\n", "m.toml:5: ",
         "\"axis\" names axis B, which is not fitted"},
        {head + "kind = \"position\"\naxis = \"C\"\nfrom = 1\nto = 2\n", "m.toml:5: ", "\"axis\""},
        {head + "kind = \"output\"\noutput = 1\non_delay = -0.5\n", "m.toml:6: ",
         "\"on_delay\" must be 0 seconds or more"},
        {head + "kind = \"output\"\noutput = 1\noff_delay = nan\n", "m.toml:6: ", "\"off_delay\""},
        {head + "kind = \"output\"\noutput = 9\n", "m.toml:5: ", "\"output\""},
        {head + "kind = \"position\"\naxis = \"A\"\nfrom = 20\nto = 10\n", "m.toml:7: ",
         "\"from\" 20 is above \"to\" 10"},
        {head + "kind = \"position\"\naxis = \"A\"\nfrom = 1.5\nto = 10\n", "m.toml:6: ", "\"from\""},
        {head + "kind = \"position\"\naxis = \"A\"\nfrom = -9223372036854775808\nto = 10\n",
         "m.toml:6: ", "\"from\" must be a whole number of steps from"},
        {head + "kind = \"pulse\"\nperiod = 1e-9\nwidth = 1e-10\n", "m.toml:5: ",
         "\"period\" must be 0 or from 0.000001 to 1000000000 seconds"},
        {head + "kind = \"output\"\noutput = 1\non_delay = 1e300\n", "m.toml:6: ", "\"on_delay\""},
        {"[[input]]\nnumber = 1\nname = \"THIRTEEN CHAR\"\n", "m.toml:3: ",
         "\"name\" \"THIRTEEN CHAR\" is longer than 12 characters"},
        {head + "kind = \"pulse\"\nperiod = 0\nwidth = 0\n", "m.toml:5: ", "\"period\""},
        // A millionth of a second passes the time limits but would give two
        // thousand million changes in an hour's run.
        {head + "kind = \"pulse\"\nperiod = 0.000001\nwidth = 0.0000005\n", "m.toml:5: ",
         "\"period\" must be 0.001 seconds or more"},
        {head + "kind = \"pulse\"\nperiod = 1\nwidth = 1\n", "m.toml:6: ",
         "\"width\" must be less than \"period\""},
        {head + "kind = \"pulse\"\nperiod = 1\n", "m.toml:1: ", "has no \"width\""},
        {cam + "bounce = -1\n", "m.toml:8: ", "\"bounce\""},
        {cam + "fails_after = -1\n", "m.toml:8: ", "\"fails_after\""},
        {"[[input]]\nname = \"S\"\n", "m.toml:1: ", "has no \"number\""},
        {cam + "[axis.A]\nhome_input = 2\n", "m.toml:9: ",
         "\"home_input\" 2 is no input of kind \"position\" on axis A"},
        {cam + "[axis.A]\nspeed = 2\n", "m.toml:9: ", "unknown key \"speed\" in [axis.A]"},
        {cam + "[axis.B]\nhome_input = 1\n", "m.toml:8: ", "axis B, which is not fitted"},
        {"inputs = 3\n", "m.toml:1: ", "unknown key \"inputs\""},
        {"input = 3\n", "m.toml:1: ", "\"input\" must be [[input]] tables"},
        {"[[input]\n", "m.toml:1: ", ""},  // the TOML reader's own message
        {"[[input]]\nnumber = 1\nname = \"\"\n", "m.toml:3: ", "\"name\" is empty"},
        // A megabyte name is quoted by its first characters only.
        {"[[input]]\nnumber = 1\nname = \"" + std::string(100000, 'N') + "\"\n", "m.toml:3: ",
         "\"name\" \"NNNNNNNNNNNNNNNNNNNNNNNN...\" (100000 characters) is longer than 12"},
        // The chatter must settle before the pulse's next edge.
        {head + "kind = \"pulse\"\nperiod = 1\nwidth = 0.1\nbounce = 0.1\n", "m.toml:7: ",
         "\"bounce\" must be shorter than the pulse's \"width\" and the gap"},
        {head + "kind = \"pulse\"\nperiod = 1\nwidth = 0.75\nbounce = 0.25\n", "m.toml:7: ",
         "\"bounce\""},
        {head + "kind = \"pulse\"\nperiod = 0.01\nwidth = 0.001\nbounce = 0.5\n", "m.toml:7: ",
         "\"bounce\""},
    };
    for (const auto& c : cases) {
        // Axis A is fitted and B is not; the cases that expect "not fitted" rest on this pair.
        const auto read = parseMachineFile(c.text, "m.toml", {true, false});
        // An accepted file has no error to read, so the test ends here, and the cases after it do
        // not run.
        ASSERT_FALSE(read.ok()) << c.text;
        const std::string& refusal = read.error();
        // rfind from position 0 can only match at the very start, so the message must begin with
        // the file and line, not merely contain them.
        EXPECT_EQ(refusal.rfind(c.where, 0), 0u) << refusal << "\n--\n" << c.text;
        // An empty names is found in any string, so the case with the TOML reader's own message is
        // checked for its line only.
        EXPECT_NE(refusal.find(c.names), std::string::npos) << refusal;
    }
}

// The TOML reader recurses on nested arrays and tables and on the parts of a
// dotted key: tens of thousands of them overflow its stack. They are refused
// with their line before it reads them.
TEST(MachineFile, RefusesKeysAndNestingTooDeepForTheReaderWithTheirLine) {
    // Gives a key of that many parts joined by dots: dotted(3) is "a.a.a". dotted(33) is thus the
    // shortest key over the limit of 32.
    auto dotted = [](int parts) {
        std::string key = "a";
        for (int k = 1; k < parts; ++k) key += ".a";
        return key;
    };
    const struct {
        std::string text;
        const char* where;
        const char* names;
    } cases[] = {
        {"# a key\n\n" + dotted(35000) + " = 1\n", "m.toml:3: ", "a dotted key of more than 32 parts"},
        {"[" + dotted(60000) + "]\n", "m.toml:1: ", "a dotted key of more than 32 parts"},
        {"x = 1\n[[" + dotted(33) + "]]\n", "m.toml:2: ", "a dotted key"},
        {"x = " + std::string(100000, '[') + "\n", "m.toml:1: ", "nested more than 32 deep"},
        {"x = \"\"\"\n\n\"\"\"\ny = " + std::string(50000, '{') + "\n", "m.toml:4: ", "nested"},
    };
    for (const auto& c : cases) {
        const auto read = parseMachineFile(c.text, "m.toml", {});
        // Shows the expected place instead of the text, which can exceed 100000 characters.
        ASSERT_FALSE(read.ok()) << c.where;
        const std::string& refusal = read.error();
        EXPECT_EQ(refusal.rfind(c.where, 0), 0u) << refusal;
        EXPECT_NE(refusal.find(c.names), std::string::npos) << refusal;
    }
    // Dots and brackets in comments and strings are no keys and no nesting.
    const std::string quiet = "# " + std::string(40, '[') + std::string(40, '.') + "\n" +
                              "[[input]]\nnumber = 1\nname = \"A.B.C.D.E.F.\"\nkind = \"pulse\"\n"
                              "period = 1.5\nwidth = 0.5  # " + dotted(40) + "\n";
    // The comments hold 40 brackets and a 40-part key, both over 32, so counting inside comments
    // would refuse this text. The name is exactly 12 characters, the longest allowed.
    EXPECT_TRUE(parseMachineFile(quiet, "m.toml", {}).ok());
    const auto read = parseMachineFile(quiet + "'quoted.key' = 1\n", "m.toml", {});
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "m.toml:8: unknown key \"quoted.key\" in an input of kind \"pulse\"");
}

TEST(MachineFile, AFileOverTheCapIsRefusedUnreadNamingTheCap) {
    // One byte over the cap, and otherwise a single valid comment line, so size is the only ground
    // for refusing it.
    const std::string huge(machine::kLargestFileBytes + 1, '#');
    const auto read = parseMachineFile(huge, "m.toml", {});
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), "m.toml:1: larger than 1 MiB");
}

}  // namespace
