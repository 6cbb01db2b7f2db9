// The live link's messages: requests accepted and refused, state and
// command lines as a client reads them back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "simlink/server/card_view.h"
#include "simlink/protocol.h"

namespace {

using simlink::Request;
using simlink::SetInputs;

// The patterns are written with input 6 first, so the leftmost character is bit 5: "100000" gives
// 0x20 and "000001" gives 0x01. "inputs" speaks for all six, hence the mask 0x3F; "input" counts
// from 1 and gives the bit 1 << (n - 1), so 3 is 0x04 and 6 is 0x20. The last case switches input
// 6 off: its bit stays in the mask while active is 0. Spaces and the order of the keys make no
// difference.
TEST(Request, SetsAllInputsOrOne) {
    const struct {
        const char* line;
        std::uint8_t mask;
        std::uint8_t active;
    } cases[] = {
        {R"({"inputs":"100000"})", 0x3F, 0x20},
        {R"({"inputs":"000001"})", 0x3F, 0x01},
        {R"( {"inputs" : "111111"} )", 0x3F, 0x3F},
        {R"({"input":3,"active":true})", 0x04, 0x04},
        {R"({"active":false,"input":6})", 0x20, 0x00},
    };
    for (const auto& c : cases) {
        const Request request = simlink::parseRequest(c.line);
        const auto* set = std::get_if<SetInputs>(&request);
        // The streamed text is evaluated only when the assertion fails, so std::get on the refusal
        // is not reached for a request that was accepted.
        ASSERT_NE(set, nullptr) << c.line << ": " << std::get<std::string>(request);
        EXPECT_EQ(set->mask, c.mask) << c.line;
        EXPECT_EQ(set->active, c.active) << c.line;
    }
}

// Input 4 is bit 3, so the mask is 0x08. The second half passes the encoder's own line, line end
// included, through the parser; the two have to agree on the numbering from 1, and input 6 comes
// back as 0x20.
TEST(Request, ReleasesAForcedInput) {
    const Request request = simlink::parseRequest(R"({"input":4,"force":false})");
    const auto* release = std::get_if<simlink::ReleaseInputs>(&request);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->mask, 0x08);
    const Request back = simlink::parseRequest(simlink::encodeReleaseInput(6));
    ASSERT_TRUE(std::holds_alternative<simlink::ReleaseInputs>(back));
    EXPECT_EQ(std::get<simlink::ReleaseInputs>(back).mask, 0x20);
}

// The cases go from text that is no JSON, through JSON that is no object, to objects with a wrong
// type, length, range or mix of keys. An X is allowed in a command's pattern but not here, where
// every input must be given as 0 or 1. "force" is a request only with false: an input is forced by
// setting it. The last line holds bytes that are not valid UTF-8, which the JSON library does not
// accept inside a string.
TEST(Request, RefusesWhatIsNoRequestWithAReason) {
    for (const char* line : {
             "", "hello", "{", "[]", "42", R"("inputs")", "{}",
             R"({"inputs":"10000"})", R"({"inputs":"1000000"})", R"({"inputs":"10X000"})",
             R"({"inputs":100000})", R"({"inputs":"100000","input":1})",
             R"({"input":0,"active":true})", R"({"input":7,"active":true})",
             R"({"input":2.5,"active":true})", R"({"input":"3","active":true})",
             R"({"input":3,"active":1})", R"({"input":3})", R"({"outputs":"000000"})",
             R"({"input":3,"force":true})", R"({"input":3,"force":0})",
             R"({"input":9,"force":false})", R"({"input":3,"force":false,"active":true})",
             "{\"inputs\":\"\xff\xfe\"}",
         }) {
        const Request request = simlink::parseRequest(line);
        const auto* refusal = std::get_if<std::string>(&request);
        ASSERT_NE(refusal, nullptr) << line;
        EXPECT_FALSE(refusal->empty()) << line;
    }
}

TEST(Messages, StateIsOneJsonLineThatReadsBack) {
    simlink::CardView view;
    view.time = 12.5;
    // The values are given by place, so a field added in the middle of the axis view would shift
    // the ones after it. The two axes differ in many fields, so that a mix-up between them shows.
    view.axes[0] = {"A", true, -1234, true, false, false, 400, false, 402.05, 1018.5};
    view.axes[1] = {"B", false, 0, false, false, true, 0, true, 0, 0};
    view.inputsOn = 0x21;
    view.outputs = 0x24;
    view.wired = 0x03;
    view.forced = 0x02;
    const std::string line = simlink::encodeState(view);
    ASSERT_EQ(line.back(), '\n');
    // The line end is what separates messages on the stream, so a second one inside the text would
    // make a client see two broken lines.
    EXPECT_EQ(line.find('\n'), line.size() - 1);

    const nlohmann::json j = nlohmann::json::parse(line);
    EXPECT_EQ(j["type"], "state");
    // Bit 5 is written first: 0x21 is 10 0001, and 0x24 below is 10 0100.
    EXPECT_EQ(j["inputs"], "100001");
    EXPECT_EQ(j["outputs"], "100100");
    EXPECT_EQ(j["wired"], "000011");
    EXPECT_EQ(j["forced"], "000010");
    EXPECT_EQ(j["axes"][0]["direction"], "-");
    EXPECT_EQ(j["axes"][0]["position"], -1234);
    EXPECT_EQ(j["axes"][1]["fitted"], false);

    // The line end is cut off here and left on in the machine test; the parser takes both.
    const auto back = simlink::parseServerMessage(line.substr(0, line.size() - 1));
    const auto* state = std::get_if<simlink::CardView>(&back);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->sameCard(view));
    // The time has a check of its own, so the test does not rest on whether sameCard looks at it.
    EXPECT_DOUBLE_EQ(state->time, 12.5);
    // Two views that differ only in which inputs are forced must count as different, or a release
    // that leaves the levels alone would not be told as a new state.
    simlink::CardView released = view;
    released.forced = 0;
    EXPECT_FALSE(released.sameCard(view));
}

TEST(Messages, MachineListsTheWiredInputsAndReadsBack) {
    const simlink::MachineView machine{{{1, "CAM A", "position"}, {3, "PART", "pulse"}}};
    const std::string line = simlink::encodeMachine(machine);
    // Both sides are parsed before they are compared, so spacing and the order of the keys do not
    // matter, while the order of the inputs in the list does.
    EXPECT_EQ(nlohmann::json::parse(line),
              nlohmann::json::parse(R"({"type":"machine","inputs":[)"
                                    R"({"number":1,"name":"CAM A","kind":"position"},)"
                                    R"({"number":3,"name":"PART","kind":"pulse"}]})"));
    const auto back = simlink::parseServerMessage(line);
    ASSERT_TRUE(std::holds_alternative<simlink::MachineView>(back));
    EXPECT_EQ(std::get<simlink::MachineView>(back), machine);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        simlink::parseServerMessage(R"({"type":"machine","inputs":3})")));
}

// The log names a command with the card's one text, as `indexcon decode` does:
// patterns as their characters, a loop's operands with the separator's comma.
TEST(Messages, TheLogNamesCommandsByTheCardsText) {
    // In the two operands with bit 7 set, one input is shown and the other five are X: 0xA0 is
    // 0x80 + 0x20, so input 6 is the 1, and 0x81 is 0x80 + 0x01, so input 1 is. For O the second
    // byte is the first one inverted in six bits, 0x3F - 0x20 = 0x1F, and does not appear in the
    // text. V shows its operand as a character, with no space before it.
    const struct {
        char letter;
        std::vector<std::uint8_t> operands;
        const char* text;
    } cases[] = {
        {'O', {0x20, 0x1F}, "O 100000"}, {'L', {3, 8}, "L 3,8"}, {'I', {0xA0, 7}, "I 1XXXXX,7"},
        {'U', {0x81}, "U XXXXX1"},       {'E', {0, 5}, "E 0 5"},  {'V', {'N'}, "VN"},
    };
    for (const auto& c : cases) {
        // Axis number 2 gives "B", whereas B has index 1 in CardView::axes; the two countings must
        // not be mixed.
        const simlink::CommandView view =
            simlink::viewOf(cardsim::TakenCommand{2, c.letter, c.operands, 1.0});
        EXPECT_EQ(view.text, c.text);
        EXPECT_EQ(view.axis, "B");
    }
}

TEST(Messages, CommandMessageCarriesItsFieldsInOrder) {
    // The operands are the raw bytes, low byte first: 100 + 0 * 256 is the 100 in the text.
    const std::string line = simlink::encodeCommand({1.5, "B", 'N', {100, 0}, "N 100"});
    const nlohmann::json j = nlohmann::json::parse(line);
    EXPECT_EQ(j, nlohmann::json::parse(
                     R"({"type":"command","time":1.5,"axis":"B","letter":"N","operands":[100,0],"text":"N 100"})"));
}

TEST(Messages, AClientKnowsOnlyWellFormedMessages) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(simlink::parseServerMessage("garbage")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        simlink::parseServerMessage(R"({"type":"state","axes":7})")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(
        simlink::parseServerMessage(R"({"type":"weather"})")));
    // This error carries no "time" and is still read, although the server sends one with its
    // errors.
    const auto error = simlink::parseServerMessage(R"({"type":"error","message":"no"})");
    ASSERT_TRUE(std::holds_alternative<simlink::ErrorView>(error));
    EXPECT_EQ(std::get<simlink::ErrorView>(error).message, "no");
}

// A request names what is wrong with it: the key it does not know, the
// key it gives twice, a number that is not whole.
TEST(Request, RefusalsNameWhatIsWrong) {
    // 3.0 is refused although its value is whole, because a number with a decimal point is a
    // floating-point one to the JSON library. A plain parse with that library keeps one value of a
    // repeated key without complaint, so the request parser has to notice the repetition itself.
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {R"({"input":3.0,"active":true})", "\"input\" is a whole number from 1 to 6"},
        {R"({"input":3,"active":true,"colour":"red"})", "unknown key \"colour\""},
        {R"({"outputs":"000000"})", "unknown key \"outputs\""},
        {R"({"input":3,"active":true,"active":false})", "the key \"active\" is given twice"},
        {R"({"inputs":"000000","inputs":"111111"})", "the key \"inputs\" is given twice"},
        {R"({"input":3,"active":true,"force":false})", "\"active\" and \"force\" do not go together"},
        {R"({"input":3})", "\"input\" goes with \"active\" or \"force\""},
    };
    for (const auto& c : cases) {
        const Request request = simlink::parseRequest(c.line);
        const auto* refusal = std::get_if<std::string>(&request);
        ASSERT_NE(refusal, nullptr) << c.line;
        // The expected words are looked for anywhere in the refusal, so the text around them may
        // change without breaking the test.
        EXPECT_NE(refusal->find(c.says), std::string::npos) << c.line << ": " << *refusal;
    }
}

// The fields of a well-formed state, each replaced in turn by a value no
// console sends: every such state is refused, naming the field, and never
// read as some other number.
TEST(Messages, AStateWithANumberOutOfRangeIsRefused) {
    // The starting state sits on limits that must still be accepted: index 65535 on axis A and
    // position -10^12 on axis B. The cases then step over such limits, with index 65536 and
    // position 10^12 + 1.
    simlink::CardView view;
    view.time = 5.0;
    view.axes[0] = {"A", true, 1000, false, false, false, 65535, true, 5.3, 24444.4};
    view.axes[1] = {"B", true, -1000000000000, false, false, false, 0, false, 0, 0};
    const std::string good = simlink::encodeState(view);
    std::string refusal;
    // The unaltered state must pass first; otherwise a case below could be refused for a reason
    // that has nothing to do with its own field.
    ASSERT_TRUE(std::holds_alternative<simlink::CardView>(simlink::parseServerMessage(good, &refusal)))
        << refusal;
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, so a careless
    // conversion would turn it negative; 1e20 is a floating-point number beyond that range too.
    // Fields of an axis are named by the axis letter, not by the index in the pointer, and that
    // holds even when the name itself is the bad value.
    const struct {
        const char* pointer;  // a JSON pointer into the state
        const char* value;    // JSON text
        const char* named;    // in the refusal
    } cases[] = {
        {"/axes/0/position", "1e20", "axes.A.position"},
        {"/axes/0/position", "9223372036854775808", "axes.A.position"},
        {"/axes/0/position", "-9223372036854775808", "axes.A.position"},
        {"/axes/1/position", "1000000000001", "axes.B.position"},
        {"/axes/0/position", "2.5", "axes.A.position"},
        {"/axes/0/index", "-2147483648", "axes.A.index"},
        {"/axes/0/index", "65536", "axes.A.index"},
        {"/axes/0/base_hz", "1e308", "axes.A.base_hz"},
        {"/axes/0/max_hz", "-1", "axes.A.max_hz"},
        {"/axes/0/max_hz", "30000", "axes.A.max_hz"},
        {"/axes/0/fitted", "1", "axes.A.fitted"},
        {"/axes/0/name", "\"AXIS\"", "axes.A.name"},
        {"/axes/0/direction", "\"up\"", "direction"},
        {"/time", "-1", "time"},
        {"/time", "1e300", "time"},
        {"/inputs", "\"12\"", "inputs"},
        {"/forced", "63", "forced"},
        {"/axes", "[1,2,3]", "axes"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case leaves exactly one field wrong at a time.
        nlohmann::json j = nlohmann::json::parse(good);
        j[nlohmann::json::json_pointer(c.pointer)] = nlohmann::json::parse(c.value);
        // Without this, the text of the case before could satisfy the search for the field's name.
        refusal.clear();
        const auto message = simlink::parseServerMessage(j.dump(), &refusal);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(message)) << c.pointer << " = " << c.value;
        EXPECT_NE(refusal.find(c.named), std::string::npos) << c.pointer << ": " << refusal;
    }
    // A field left out takes its power-on value, as a short server's does.
    nlohmann::json shorter = nlohmann::json::parse(good);
    shorter["axes"][1].erase("index");
    shorter.erase("forced");
    const auto taken = simlink::parseServerMessage(shorter.dump(), &refusal);
    ASSERT_TRUE(std::holds_alternative<simlink::CardView>(taken)) << refusal;
    EXPECT_EQ(std::get<simlink::CardView>(taken).axes[1].index, 0);
    // Leaving out the index must not disturb the other fields of the same axis.
    EXPECT_EQ(std::get<simlink::CardView>(taken).axes[1].position, -1000000000000);
    refusal.clear();
    simlink::parseServerMessage(R"({"type":"skipped","count":1,"count":2})", &refusal);
    EXPECT_NE(refusal.find("given twice"), std::string::npos) << refusal;
    // The text put in beforehand shows that the parser empties the refusal itself. A caller can
    // thus tell two kinds of std::monostate apart: with a reason the message was malformed,
    // without one its type is simply not known.
    refusal = "unchanged";
    simlink::parseServerMessage(R"({"type":"weather"})", &refusal);
    EXPECT_EQ(refusal, "") << "a later console's message is no fault";
}

// The limits checked here are an operand from 0 to 255 and at most two of them, axis A or B, a
// printable letter, an input number up to 6, and one position per axis. A "lost" message needs a
// time and a count above 0. An io message must have its "forced" pattern, whereas a state may
// leave it out; a state with nothing but a time is refused.
TEST(Messages, EveryOtherMessageChecksItsNumbersToo) {
    for (const char* line : {
             R"({"type":"command","time":1,"axis":"A","letter":"N","operands":[300,0],"text":"N"})",
             R"({"type":"command","time":1,"axis":"A","letter":"N","operands":[1e20],"text":"N"})",
             R"({"type":"command","time":1,"axis":"A","letter":"N","operands":[1,2,3],"text":"N"})",
             R"({"type":"command","time":1,"axis":"C","letter":"N","operands":[],"text":"N"})",
             R"({"type":"command","time":1,"axis":"A","letter":"\n","operands":[],"text":"N"})",
             R"({"type":"machine","inputs":[{"number":7,"name":"X","kind":"pulse"}]})",
             R"({"type":"machine","inputs":[{"number":1e20,"name":"X","kind":"pulse"}]})",
             R"({"type":"skipped","count":-5})",
             R"({"type":"skipped","count":1e20})",
             R"({"type":"ignored","axis":"A","byte":256,"time":1})",
             R"({"type":"ignored","axis":"A","byte":72,"time":-1})",
             R"({"type":"io","time":1,"inputs":"000000","outputs":"000000","forced":"000000","positions":[1e20,0]})",
             R"({"type":"io","time":1,"inputs":"000000","outputs":"000000","forced":"000000","positions":[0]})",
             R"({"type":"lost","count":0,"time":1})",
             R"({"type":"error","message":7})",
             R"({"type":"io","time":1,"inputs":"000000","outputs":"000000","positions":[0,0]})",
             R"({"type":"lost","count":3})",
             R"({"type":"state","time":1})",
         }) {
        std::string refusal;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(simlink::parseServerMessage(line, &refusal)))
            << line;
        EXPECT_FALSE(refusal.empty()) << line;
    }
}

TEST(Messages, IoAndLostReadBack) {
    // The members have different values, so two fields swapped in the encoder or the parser would
    // show up. 0x21 becomes "100001" and 0x04 becomes "000100".
    const simlink::IoView io{2.5, 0x21, 0x04, 0x01, {2000, -3}};
    const std::string line = simlink::encodeIo(io);
    EXPECT_EQ(nlohmann::json::parse(line),
              nlohmann::json::parse(R"({"type":"io","time":2.5,"inputs":"100001","outputs":"000100",)"
                                    R"("forced":"000001","positions":[2000,-3]})"));
    const auto back = simlink::parseServerMessage(line);
    ASSERT_TRUE(std::holds_alternative<simlink::IoView>(back));
    EXPECT_EQ(std::get<simlink::IoView>(back), io);
    // LostView has its count first and its time second, the other way round from IoView, which
    // starts with the time.
    const auto lost = simlink::parseServerMessage(simlink::encodeLost({12, 3.5}));
    ASSERT_TRUE(std::holds_alternative<simlink::LostView>(lost));
    EXPECT_EQ(std::get<simlink::LostView>(lost), (simlink::LostView{12, 3.5}));
}

}  // namespace
