/*
 * Translates between the link's JSON lines and the program's view structs, in both directions. The
 * encode functions build one object each and end it with a newline. Incoming text first passes
 * parseStrictly(), which refuses broken JSON and repeated keys; requestFrom() then checks a
 * request, while messageFrom() picks a reader by "type" and lets Fields check the values. A
 * refusal travels as text: as the string alternative of Request, or beside an empty ServerMessage.
 * Field names and bit patterns must stay the same on the encoding and the parsing side.
 */
#include "simlink/protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>

#include "card/axes.h"
#include "card/port_map.h"
#include "card/speeds.h"

namespace simlink {

using nlohmann::json;
// Messages keep their fields in the documented order.
using ordered = nlohmann::ordered_json;

namespace {

constexpr int kPatternLength = 6;

// dump() without an indent writes no line breaks and escapes those inside strings, so the added
// "\n" is the only one and a reader can split the stream on it.
std::string line(const ordered& message) { return message.dump() + "\n"; }

ordered axisJson(const AxisView& axis) {
    // The nested braces become a JSON object because each inner pair starts with a string.
    // axisFrom() reads these same keys, and a key renamed only here would silently read as its
    // default there.
    return {{"name", axis.name},       {"fitted", axis.fitted},
            {"position", axis.position}, {"moving", axis.moving},
            {"homing", axis.homing},   {"running", axis.running},
            {"index", axis.index},     {"direction", axis.directionPlus ? "+" : "-"},
            {"base_hz", axis.baseHz},  {"max_hz", axis.maxHz}};
}

// A key a refusal quotes is cut to this many bytes.
constexpr std::size_t kLongestKeyQuoted = 32;

// Parses one JSON value, refusing an object that names a key twice (no
// "last one wins"): nullopt with `why` set when the text is no JSON or has
// such a key.
std::optional<json> parseStrictly(std::string_view text, std::string& why) {
    // A stack, so that only keys of the same object are compared: {"a":{"x":1},"b":{"x":2}}
    // passes, while {"x":1,"x":2} is refused.
    std::vector<std::vector<std::string>> keysSeen;  // per open object
    std::string repeated;
    // The check has to run during parsing, since the finished object holds one value per key and
    // no longer shows the repeat.
    const json::parser_callback_t noRepeats = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) keysSeen.emplace_back();
        if (event == json::parse_event_t::object_end && !keysSeen.empty()) keysSeen.pop_back();
        if (event == json::parse_event_t::key && !keysSeen.empty() && parsed.is_string()) {
            auto& keys = keysSeen.back();
            const std::string& key = parsed.get_ref<const std::string&>();
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
                if (repeated.empty()) repeated = key;
            } else {
                keys.push_back(key);
            }
        }
        // Returning false would drop the value from the result; repeats are only noted here and
        // refused after the parse.
        return true;
    };
    // The last argument turns exceptions off: a syntax error gives a discarded value, tested next.
    // Arrays and bare numbers are valid JSON and get through, so the callers test for an object
    // themselves.
    json j = json::parse(text, noRepeats, false);
    if (j.is_discarded()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    if (!repeated.empty()) {
        why = "the key \"" + repeated.substr(0, kLongestKeyQuoted) + "\" is given twice";
        return std::nullopt;
    }
    return j;
}

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Reads the fields of one server message, each checked for its type and
// range; a field left out takes its default (the card's value at power-on),
// unless require() asks for it. The first field that fails is named in
// fault().
class Fields {
public:
    // Keeps a reference, so the JSON object must outlive this reader. `where` is put before the
    // key in a fault: "axes.A." and "position" give "axes.A.position".
    explicit Fields(const json& object, std::string where = "") : object_(object), where_(std::move(where)) {}
    bool ok() const { return fault_.empty(); }
    const std::string& fault() const { return fault_; }

    // Tests presence only; the type and range are left to the reader called for the same key.
    void require(const char* key) {
        if (ok() && object_.find(key) == object_.end()) fault_ = "\"" + where_ + key + "\" is missing";
    }
    std::int64_t whole(const char* key, std::int64_t lowest, std::int64_t highest,
                       std::int64_t fallback = 0) {
        const json* value = find(key);
        if (value == nullptr) return fallback;
        // The unsigned case comes first because is_number_integer() is also true for it. Comparing
        // before the cast matters: 18446744073709551615 cast to a signed number would be -1 and
        // could pass a range that allows negatives. A number written as 5.0 is a float and is
        // refused by both branches.
        if (value->is_number_unsigned()) {
            const auto number = value->get<std::uint64_t>();
            if (highest >= 0 && number <= static_cast<std::uint64_t>(highest) &&
                static_cast<std::int64_t>(number) >= lowest) {
                return static_cast<std::int64_t>(number);
            }
        } else if (value->is_number_integer()) {
            const auto number = value->get<std::int64_t>();
            if (number >= lowest && number <= highest) return number;
        }
        fail(key, "a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
        return fallback;
    }
    double number(const char* key, double lowest, double highest) {
        const json* value = find(key);
        // A missing number reads as the low end of its range, which is 0 for the times and rates
        // read in this code.
        if (value == nullptr) return lowest;
        if (value->is_number()) {
            const double number = value->get<double>();
            if (std::isfinite(number) && number >= lowest && number <= highest) return number;
        }
        fail(key, "a number from " + numberText(lowest) + " to " + numberText(highest));
        return lowest;
    }
    bool boolean(const char* key) {
        const json* value = find(key);
        if (value != nullptr && value->is_boolean()) return value->get<bool>();
        // Only a value that is present with the wrong type is a fault; a missing one reads as
        // false.
        if (value != nullptr) fail(key, "true or false");
        return false;
    }
    std::string text(const char* key, std::size_t longest, std::string fallback = {}) {
        const json* value = find(key);
        if (value == nullptr) return fallback;
        // The limit counts bytes, not characters, and an empty string passes, so callers that need
        // content test for it themselves.
        if (value->is_string() && value->get_ref<const std::string&>().size() <= longest) {
            return value->get<std::string>();
        }
        fail(key, "a text of at most " + std::to_string(longest) + " bytes");
        return fallback;
    }
    std::uint8_t pattern(const char* key) {
        const json* value = find(key);
        // A missing pattern reads as all six bits off.
        if (value == nullptr) return 0;
        if (value->is_string()) {
            if (const auto bits = parsePattern(value->get_ref<const std::string&>())) return *bits;
        }
        fail(key, "six characters 0 or 1");
        return 0;
    }
    // An array of at most `longest` elements.
    const json& array(const char* key, std::size_t longest) {
        // Static because a reference is returned: a local array would be gone by the time the
        // caller loops over it. Otherwise the reference points into the parsed message, which must
        // stay alive while it is used.
        static const json kNone = json::array();
        const json* value = find(key);
        if (value != nullptr && value->is_array() && value->size() <= longest) return *value;
        if (value != nullptr) fail(key, "an array of at most " + std::to_string(longest) + " values");
        return kNone;
    }

private:
    const json* find(const char* key) {
        // After the first fault nothing more is looked up and the readers return their defaults.
        // Callers can therefore read a whole group of fields and test ok() once, but must do so
        // before relying on the values. A key given as null is still found, and then fails its
        // type check.
        if (!ok()) return nullptr;
        const auto at = object_.find(key);
        return at == object_.end() ? nullptr : &*at;
    }
    void fail(const char* key, const std::string& wanted) {
        if (ok()) fault_ = "\"" + where_ + key + "\" is not " + wanted;
    }
    const json& object_;
    std::string where_;
    std::string fault_;
};

// Card times, positions and the like that no console sends: a message
// with such a number is refused rather than shown.
constexpr double kLatestTime = 1e9;                      // seconds, some 31 years
constexpr std::int64_t kFarthestPosition = 1'000'000'000'000;  // steps either way
constexpr std::int64_t kLargestCount = 1'000'000'000'000;
constexpr std::int64_t kLargestIndex = 0xFFFF;
constexpr std::size_t kLongestName = 64;  // bytes of a machine input's name or kind
constexpr std::size_t kLongestCommandText = 64;
constexpr std::size_t kMostOperands = 2;

// The fastest the card steps (the smallest divider, the highest rate).
double fastestStepRate() { return card::StepRate(1, 0xFF); }

// The name of the axis at `index` of a state's "axes": "A", then "B".
std::string axisNameAt(std::size_t index) {
    // Relies on the axis numbers being consecutive, with kAxisA for index 0 and the next number
    // for index 1.
    return std::string(1, card::axisLetter(card::kAxisA + static_cast<int>(index)));
}

std::optional<AxisView> axisFrom(const json& j, const std::string& name, std::string& why) {
    // `why` must be empty on entry, because an empty `why` at the end is what marks the axis as
    // good.
    if (!j.is_object()) {
        why = "an axis is not a JSON object";
        return std::nullopt;
    }
    Fields fields(j, "axes." + name + ".");
    AxisView axis;
    // A missing name takes the expected one; a different one, such as "B" in first place, is
    // refused below.
    axis.name = fields.text("name", 1, name);
    axis.fitted = fields.boolean("fitted");
    axis.position = fields.whole("position", -kFarthestPosition, kFarthestPosition);
    axis.moving = fields.boolean("moving");
    axis.homing = fields.boolean("homing");
    axis.running = fields.boolean("running");
    axis.index = static_cast<int>(fields.whole("index", 0, kLargestIndex));
    const std::string direction = fields.text("direction", 1, "+");
    axis.baseHz = fields.number("base_hz", 0.0, fastestStepRate());
    axis.maxHz = fields.number("max_hz", 0.0, fastestStepRate());
    if (fields.ok() && axis.name != name) why = "the axes are not A then B";
    if (fields.ok() && direction != "+" && direction != "-") why = "a direction is not + or -";
    // Comes last so that a field fault is the one reported. The two tests above are skipped after
    // a fault, since the values would only be defaults.
    if (!fields.ok()) why = fields.fault();
    if (!why.empty()) return std::nullopt;
    axis.directionPlus = direction == "+";
    return axis;
}

// The bit of a request's "input" number, or nullopt when it is none of 1..6.
std::optional<std::uint8_t> inputBit(const json& number) {
    // The range is tested as long long before the number is narrowed to int; otherwise 4294967297
    // could wrap to 1 and pass as input 1.
    if (!number.is_number_integer() || number.get<long long>() < 1 ||
        number.get<long long>() > card::kInputCount) {
        return std::nullopt;
    }
    // Input 1 is bit 0, so input 3 gives 1 << 2 = 4.
    return static_cast<std::uint8_t>(1u << (number.get<int>() - 1));
}

constexpr const char* kRequestForms =
    "send {\"inputs\":\"000000\"}, {\"input\":N,\"active\":true|false} or "
    "{\"input\":N,\"force\":false}";

// The request of one JSON object, or why it is refused.
Request requestFrom(const json& j) {
    if (!j.is_object()) return std::string("a request is a JSON object");
    // Unknown keys are refused before anything else is looked at, so a misspelt key gets an answer
    // instead of being ignored. Server messages are treated differently: Fields looks up known
    // keys only and passes over the rest.
    for (const auto& item : j.items()) {
        const std::string& key = item.key();
        if (key != "inputs" && key != "input" && key != "active" && key != "force") {
            return "unknown key \"" + key.substr(0, kLongestKeyQuoted) + "\" in a request: " +
                   kRequestForms;
        }
    }
    if (j.contains("inputs")) {
        // With a second key beside it the request could ask for two different things about one
        // input.
        if (j.size() != 1) return std::string("\"inputs\" sets all six inputs and goes alone");
        const json& text = j["inputs"];
        const auto bits = text.is_string() ? parsePattern(text.get<std::string>()) : std::nullopt;
        if (!bits) return std::string("\"inputs\" is six characters 0 or 1, the first for I6");
        // The first value marks the inputs the request is about, here all six bits; the second
        // holds those to be active. "000101" gives 0x3F and 5, so inputs 1 and 3 are on and the
        // other four off.
        return SetInputs{0x3F, *bits};
    }
    if (!j.contains("input")) return std::string("a request names \"inputs\" or \"input\": ") + kRequestForms;
    const auto bit = inputBit(j["input"]);
    if (!bit) return std::string("\"input\" is a whole number from 1 to 6");
    if (j.contains("active") && j.contains("force")) {
        return std::string("\"active\" and \"force\" do not go together: ") + kRequestForms;
    }
    if (j.contains("active")) {
        const json& active = j["active"];
        if (!active.is_boolean()) return std::string("\"active\" is true or false");
        // Same pair of values for a single input: input 3 gives 4 and 4 when active, 4 and 0 when
        // not, and the other inputs stay out of the first value.
        return SetInputs{*bit, active.get<bool>() ? *bit : std::uint8_t{0}};
    }
    if (j.contains("force")) {
        const json& force = j["force"];
        // Only false has a meaning here; true is refused with a pointer to "active", which is the
        // way to force an input.
        if (!force.is_boolean() || force.get<bool>()) {
            return std::string("\"force\" is false: it releases a forced input (set an input "
                               "with \"active\" to force it)");
        }
        return ReleaseInputs{*bit};
    }
    // Reached when "input" stands alone, without saying what to do with it.
    return std::string("\"input\" goes with \"active\" or \"force\": ") + kRequestForms;
}

}  // namespace

std::string patternText(std::uint8_t bits) {
    std::string text;
    // Writes the highest bit first, so input 6 is the leftmost character and input 1 the last: 5
    // becomes "000101". Bits 6 and 7 are left out.
    for (int bit = kPatternLength - 1; bit >= 0; --bit) text += (bits >> bit) & 1 ? '1' : '0';
    return text;
}

std::optional<std::uint8_t> parsePattern(std::string_view text) {
    // Anything but exactly six characters is refused, so the shifts below never push a bit out of
    // the byte.
    if (text.size() != kPatternLength) return std::nullopt;
    std::uint8_t bits = 0;
    for (char ch : text) {
        if (ch != '0' && ch != '1') return std::nullopt;
        // Each character moves the earlier ones up a place, which leaves the first at bit 5 and
        // the last at bit 0, the reverse of patternText(): "000101" gives 5.
        bits = static_cast<std::uint8_t>((bits << 1) | (ch == '1' ? 1 : 0));
    }
    return bits;
}

std::string encodeState(const CardView& view) {
    ordered axes = ordered::array();
    // The order in the array matters: stateFrom() expects A first and refuses a state whose names
    // come the other way round.
    for (const AxisView& axis : view.axes) axes.push_back(axisJson(axis));
    return line({{"type", "state"},
                 {"time", view.time},
                 {"axes", axes},
                 {"inputs", patternText(view.inputsOn)},
                 {"outputs", patternText(view.outputs)},
                 {"wired", patternText(view.wired)},
                 {"forced", patternText(view.forced)}});
}

std::string encodeMachine(const MachineView& machine) {
    // Started as an array so that a machine without wired inputs sends [] and not null, which
    // machineFrom() would refuse.
    ordered inputs = ordered::array();
    for (const WiredInputView& input : machine.inputs) {
        inputs.push_back({{"number", input.number}, {"name", input.name}, {"kind", input.kind}});
    }
    return line({{"type", "machine"}, {"inputs", inputs}});
}

std::string encodeCommand(const CommandView& command) {
    return line({{"type", "command"},
                 {"time", command.time},
                 {"axis", command.axis},
                 {"letter", std::string(1, command.letter)},
                 {"operands", command.operands},
                 {"text", command.text}});
}

std::string encodeSkipped(long count, double time) {
    return line({{"type", "skipped"}, {"count", count}, {"time", time}});
}

std::string encodeIgnored(const IgnoredView& ignored) {
    return line({{"type", "ignored"}, {"axis", ignored.axis}, {"byte", ignored.byte}, {"time", ignored.time}});
}

std::string encodeIo(const IoView& io) {
    // Has no "wired" field and no axis details beyond the positions, so a reader must take those
    // from a state message.
    return line({{"type", "io"},
                 {"time", io.time},
                 {"inputs", patternText(io.inputsOn)},
                 {"outputs", patternText(io.outputs)},
                 {"forced", patternText(io.forced)},
                 {"positions", io.positions}});
}

std::string encodeLost(const LostView& lost) {
    return line({{"type", "lost"}, {"count", lost.count}, {"time", lost.time}});
}

std::string encodeError(std::string_view message, double time) {
    return line({{"type", "error"}, {"message", message}, {"time", time}});
}

Request parseRequest(std::string_view text) {
    std::string why;
    const std::optional<json> parsed = parseStrictly(text, why);
    // The reason becomes the string alternative of Request, the same form in which requestFrom()
    // returns its refusals.
    if (!parsed) return why;
    return requestFrom(*parsed);
}

std::string encodeSetAllInputs(std::uint8_t active) {
    return line({{"inputs", patternText(active)}});
}

// The number is not checked here; one outside 1 to 6 is refused by parseRequest() at the other
// end.
std::string encodeSetInput(int inputNumber, bool active) {
    return line({{"input", inputNumber}, {"active", active}});
}

std::string encodeReleaseInput(int inputNumber) {
    return line({{"input", inputNumber}, {"force", false}});
}

namespace {

using Parsed = std::pair<ServerMessage, std::string>;  // the message, or why it is refused

// The text must not be empty: an empty message with an empty text is how messageFrom() reports an
// unknown type, which is no refusal.
Parsed refused(std::string why) { return {std::monostate{}, std::move(why)}; }

Parsed stateFrom(const json& j) {
    Fields fields(j);
    CardView view;
    view.time = fields.number("time", 0.0, kLatestTime);
    // Only "axes" must be present; the time and the patterns fall back to 0 when left out.
    fields.require("axes");
    const json& axes = fields.array("axes", 2);
    view.inputsOn = fields.pattern("inputs");
    view.outputs = fields.pattern("outputs");
    view.wired = fields.pattern("wired");
    view.forced = fields.pattern("forced");
    if (!fields.ok()) return refused(fields.fault());
    std::string why;
    // The names are set beforehand because "axes" may hold fewer than two entries; an axis that
    // was not sent then keeps its name and default values.
    view.axes[0].name = axisNameAt(0);
    view.axes[1].name = axisNameAt(1);
    for (std::size_t i = 0; i < axes.size(); ++i) {
        const auto axis = axisFrom(axes[i], axisNameAt(i), why);
        if (!axis) return refused(why);
        view.axes[i] = *axis;
    }
    return {view, ""};
}

Parsed ioFrom(const json& j) {
    Fields fields(j);
    IoView io;
    // Unlike in a state, a missing field is refused here and not read as 0.
    for (const char* key : {"time", "inputs", "outputs", "forced", "positions"}) fields.require(key);
    io.time = fields.number("time", 0.0, kLatestTime);
    io.inputsOn = fields.pattern("inputs");
    io.outputs = fields.pattern("outputs");
    io.forced = fields.pattern("forced");
    const json& positions = fields.array("positions", 2);
    if (!fields.ok()) return refused(fields.fault());
    // The array reader only sets an upper limit of two, so an empty or one-element array has to be
    // caught here.
    if (positions.size() != io.positions.size()) return refused("\"positions\" is not two positions");
    for (std::size_t i = 0; i < io.positions.size(); ++i) {
        // Fields looks values up by key, so each bare array element is wrapped in a small object
        // to get the same type and range check. A fault is then named "positions.position".
        const json one = {{"position", positions[i]}};
        Fields position(one, "positions.");
        position.require("position");
        io.positions[i] = position.whole("position", -kFarthestPosition, kFarthestPosition);
        if (!position.ok()) return refused(position.fault());
    }
    return {io, ""};
}

Parsed machineFrom(const json& j) {
    Fields fields(j);
    fields.require("inputs");
    const json& inputs = fields.array("inputs", card::kInputCount);
    if (!fields.ok()) return refused(fields.fault());
    MachineView machine;
    for (const json& input : inputs) {
        if (!input.is_object()) return refused("a machine input is not a JSON object");
        Fields one(input, "inputs.");
        // Only the number is needed; a missing name or kind becomes an empty text.
        one.require("number");
        WiredInputView view;
        view.number = static_cast<int>(one.whole("number", 1, card::kInputCount));
        view.name = one.text("name", kLongestName);
        view.kind = one.text("kind", kLongestName);
        if (!one.ok()) return refused(one.fault());
        machine.inputs.push_back(std::move(view));
    }
    return {machine, ""};
}

Parsed commandFrom(const json& j) {
    Fields fields(j);
    CommandView command;
    command.time = fields.number("time", 0.0, kLatestTime);
    command.axis = fields.text("axis", 1);
    const std::string letter = fields.text("letter", 1);
    const json& operands = fields.array("operands", kMostOperands);
    command.text = fields.text("text", kLongestCommandText);
    if (!fields.ok()) return refused(fields.fault());
    if (card::axisOfName(command.axis) == 0) return refused("\"axis\" is not A or B");
    // Also refuses a missing letter, which reads as an empty string, and has to test the size
    // before looking at letter[0]. The accepted range runs from '!' to '~', so space, control
    // characters and bytes above 127 fail.
    if (letter.size() != 1 || letter[0] <= ' ' || letter[0] > '~') {
        return refused("\"letter\" is not one printable character");
    }
    command.letter = letter[0];
    for (const json& operand : operands) {
        const json one = {{"operand", operand}};
        Fields byte(one, "operands.");
        byte.require("operand");
        // A bad operand is stored as 0 for a moment, but the test on the next line then refuses
        // the whole command.
        command.operands.push_back(static_cast<std::uint8_t>(byte.whole("operand", 0, 0xFF)));
        if (!byte.ok()) return refused(byte.fault());
    }
    return {command, ""};
}

Parsed ignoredFrom(const json& j) {
    Fields fields(j);
    IgnoredView ignored;
    // All three are required, since a missing byte would otherwise read as 0, which is a valid
    // byte value.
    for (const char* key : {"time", "axis", "byte"}) fields.require(key);
    ignored.time = fields.number("time", 0.0, kLatestTime);
    ignored.axis = fields.text("axis", 1);
    ignored.byte = static_cast<std::uint8_t>(fields.whole("byte", 0, 0xFF));
    if (!fields.ok()) return refused(fields.fault());
    if (card::axisOfName(ignored.axis) == 0) return refused("\"axis\" is not A or B");
    return {ignored, ""};
}

Parsed countFrom(const json& j, bool lost) {
    Fields fields(j);
    fields.require("count");
    // A "lost" message must carry its time; a "skipped" one without it gets time 0.
    if (lost) fields.require("time");
    // Zero is out of range, so a message that reports nothing lost or skipped is refused.
    const long count = static_cast<long>(fields.whole("count", 1, kLargestCount, 1));
    const double time = fields.number("time", 0.0, kLatestTime);
    if (!fields.ok()) return refused(fields.fault());
    if (lost) return {LostView{count, time}, ""};
    return {SkippedView{count, time}, ""};
}

Parsed errorFrom(const json& j) {
    Fields fields(j);
    // Both fields are optional: without a "message" the result is an error with an empty text, not
    // a refusal.
    ErrorView error{fields.text("message", kLongestLine), fields.number("time", 0.0, kLatestTime)};
    if (!fields.ok()) return refused(fields.fault());
    return {error, ""};
}

Parsed messageFrom(std::string_view text) {
    std::string why;
    const std::optional<json> parsed = parseStrictly(text, why);
    if (!parsed) return refused(why);
    const json& j = *parsed;
    // Valid JSON that is an array or a number gets this far, and the lookup of "type" needs an
    // object.
    if (!j.is_object()) return refused("not a JSON object");
    const auto type = j.find("type");
    if (type == j.end() || !type->is_string()) return refused("no \"type\"");
    const std::string& name = type->get_ref<const std::string&>();
    if (name == "state") return stateFrom(j);
    if (name == "io") return ioFrom(j);
    if (name == "command") return commandFrom(j);
    if (name == "ignored") return ignoredFrom(j);
    if (name == "machine") return machineFrom(j);
    if (name == "skipped") return countFrom(j, false);
    if (name == "lost") return countFrom(j, true);
    if (name == "error") return errorFrom(j);
    return {std::monostate{}, ""};  // a message of a later console: left alone
}

}  // namespace

ServerMessage parseServerMessage(std::string_view text, std::string* refusal) {
    Parsed parsed = messageFrom(text);
    // Overwritten on success as well, so a text from an earlier call does not linger. An empty
    // message with an empty refusal means the type is unknown; with a text it means the line was
    // refused.
    if (refusal != nullptr) *refusal = std::move(parsed.second);
    return std::move(parsed.first);
}

std::optional<IgnoredView> parseIgnored(std::string_view text) {
    const ServerMessage message = parseServerMessage(text);
    // A refused line and a valid message of another type both end in nullopt, so the caller cannot
    // tell them apart.
    if (const auto* ignored = std::get_if<IgnoredView>(&message)) return *ignored;
    return std::nullopt;
}

}  // namespace simlink
