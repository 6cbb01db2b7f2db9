#include "simlink/protocol.h"

#include <nlohmann/json.hpp>

#include "card/port_map.h"

namespace simlink {

using nlohmann::json;
// Messages keep their fields in the documented order.
using ordered = nlohmann::ordered_json;

namespace {

constexpr int kPatternLength = 6;

std::string line(const ordered& message) { return message.dump() + "\n"; }

ordered axisJson(const AxisView& axis) {
    return {{"name", axis.name},       {"fitted", axis.fitted},
            {"position", axis.position}, {"moving", axis.moving},
            {"homing", axis.homing},   {"running", axis.running},
            {"index", axis.index},     {"direction", axis.directionPlus ? "+" : "-"},
            {"base_hz", axis.baseHz},  {"max_hz", axis.maxHz}};
}

AxisView axisFrom(const json& j) {
    AxisView axis;
    axis.name = j.value("name", "");
    axis.fitted = j.value("fitted", false);
    axis.position = j.value("position", std::int64_t{0});
    axis.moving = j.value("moving", false);
    axis.homing = j.value("homing", false);
    axis.running = j.value("running", false);
    axis.index = j.value("index", 0);
    axis.directionPlus = j.value("direction", "+") != "-";
    axis.baseHz = j.value("base_hz", 0.0);
    axis.maxHz = j.value("max_hz", 0.0);
    return axis;
}

// The bit of a request's "input" number, or nullopt when it is none of 1..6.
std::optional<std::uint8_t> inputBit(const json& number) {
    if (!number.is_number_integer() || number.get<long long>() < 1 ||
        number.get<long long>() > card::kInputCount) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(1u << (number.get<int>() - 1));
}

// The request of one JSON object, or why it is refused.
Request requestFrom(const json& j) {
    if (!j.is_object()) return std::string("a request is a JSON object");
    if (j.size() == 1 && j.contains("inputs")) {
        const json& text = j["inputs"];
        const auto bits = text.is_string() ? parsePattern(text.get<std::string>()) : std::nullopt;
        if (!bits) return std::string("\"inputs\" is six characters 0 or 1, the first for I6");
        return SetInputs{0x3F, *bits};
    }
    if (j.size() == 2 && j.contains("input") && j.contains("active")) {
        const json& active = j["active"];
        const auto bit = inputBit(j["input"]);
        if (!bit) return std::string("\"input\" is a number from 1 to 6");
        if (!active.is_boolean()) return std::string("\"active\" is true or false");
        return SetInputs{*bit, active.get<bool>() ? *bit : std::uint8_t{0}};
    }
    if (j.size() == 2 && j.contains("input") && j.contains("force")) {
        const auto bit = inputBit(j["input"]);
        if (!bit) return std::string("\"input\" is a number from 1 to 6");
        const json& force = j["force"];
        if (!force.is_boolean() || force.get<bool>()) {
            return std::string("\"force\" is false: it releases a forced input (set an input "
                               "with \"active\" to force it)");
        }
        return ReleaseInputs{*bit};
    }
    return std::string(
        "unknown request: send {\"inputs\":\"000000\"}, {\"input\":N,\"active\":true|false} "
        "or {\"input\":N,\"force\":false}");
}

}  // namespace

std::string patternText(std::uint8_t bits) {
    std::string text;
    for (int bit = kPatternLength - 1; bit >= 0; --bit) text += (bits >> bit) & 1 ? '1' : '0';
    return text;
}

std::optional<std::uint8_t> parsePattern(std::string_view text) {
    if (text.size() != kPatternLength) return std::nullopt;
    std::uint8_t bits = 0;
    for (char ch : text) {
        if (ch != '0' && ch != '1') return std::nullopt;
        bits = static_cast<std::uint8_t>((bits << 1) | (ch == '1' ? 1 : 0));
    }
    return bits;
}

std::string encodeState(const CardView& view) {
    ordered axes = ordered::array();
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

std::string encodeSkipped(long count) { return line({{"type", "skipped"}, {"count", count}}); }

std::string encodeIgnored(const IgnoredView& ignored) {
    return line({{"type", "ignored"}, {"axis", ignored.axis}, {"byte", ignored.byte}, {"time", ignored.time}});
}

std::optional<IgnoredView> parseIgnored(std::string_view text) {
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || j.value("type", "") != "ignored") return std::nullopt;
    const json byte = j.value("byte", json());
    const std::string axis = j.value("axis", "");
    if (!byte.is_number_unsigned() || byte.get<unsigned>() > 0xFF || (axis != "A" && axis != "B")) {
        return std::nullopt;
    }
    const json time = j.value("time", json());
    if (!time.is_number()) return std::nullopt;
    return IgnoredView{time.get<double>(), axis, static_cast<std::uint8_t>(byte.get<unsigned>())};
}

std::string encodeError(std::string_view message) {
    return line({{"type", "error"}, {"message", message}});
}

Request parseRequest(std::string_view text) {
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return std::string("not a JSON object");
    return requestFrom(j);
}

std::string encodeSetAllInputs(std::uint8_t active) {
    return line({{"inputs", patternText(active)}});
}

std::string encodeSetInput(int inputNumber, bool active) {
    return line({{"input", inputNumber}, {"active", active}});
}

std::string encodeReleaseInput(int inputNumber) {
    return line({{"input", inputNumber}, {"force", false}});
}

ServerMessage parseServerMessage(std::string_view text) {
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("type")) return {};
    try {
        const std::string type = j.value("type", "");
        if (type == "state") {
            CardView view;
            view.time = j.value("time", 0.0);
            const json& axes = j.at("axes");
            for (std::size_t i = 0; i < view.axes.size() && i < axes.size(); ++i) {
                view.axes[i] = axisFrom(axes[i]);
            }
            view.inputsOn = parsePattern(j.value("inputs", "")).value_or(0);
            view.outputs = parsePattern(j.value("outputs", "")).value_or(0);
            view.wired = parsePattern(j.value("wired", "")).value_or(0);
            view.forced = parsePattern(j.value("forced", "")).value_or(0);
            return view;
        }
        if (type == "ignored") {
            if (auto ignored = parseIgnored(text)) return *ignored;
            return {};
        }
        if (type == "machine") {
            MachineView machine;
            for (const json& input : j.at("inputs")) {
                machine.inputs.push_back({input.value("number", 0), input.value("name", ""),
                                          input.value("kind", "")});
            }
            return machine;
        }
        if (type == "command") {
            CommandView command;
            command.time = j.value("time", 0.0);
            command.axis = j.value("axis", "");
            const std::string letter = j.value("letter", "");
            command.letter = letter.empty() ? 0 : letter[0];
            command.operands = j.value("operands", std::vector<std::uint8_t>{});
            command.text = j.value("text", "");
            return command;
        }
        if (type == "skipped") return SkippedView{j.value("count", 0L)};
        if (type == "error") return ErrorView{j.value("message", "")};
    } catch (const json::exception&) {
        // A field of the wrong type: no message this client knows.
    }
    return {};
}

}  // namespace simlink
