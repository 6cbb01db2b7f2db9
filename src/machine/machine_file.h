// The machine file: a TOML file that names what drives each wired input of
// the simulated card, and the switch an axis homes against.
//
//   [[input]]                 one table per wired input
//   number = 1                1..6, each once
//   name = "CAM A"            1 to 12 printable characters
//   kind = "position"         "position", "output" or "pulse"
//   bounce = 0.002            optional: seconds of chatter after each change
//   fails_after = 10          optional: it follows that many changes, then holds
//
//   kind "position": axis = "A" (a fitted axis), from = 1000, to = 1100
//     (whole steps of the true position, from <= to); active within from..to.
//   kind "output": output = 1 (1..6), on_delay = 0.25, off_delay = 0.1
//     (seconds >= 0, optional, default 0), invert = false (optional).
//   kind "pulse": start = 1.0 (seconds >= 0, optional, default 0), period
//     = 5.0 (>= 0.001), width = 0.5 (> 0 and < period); active for `width`
//     seconds every `period` seconds from `start`, counted on the card's
//     clock from its power-on (when the machine is put behind it).
//
//   [axis.A]
//   home_input = 1            a position input of this axis: HOME seeks it
//
// Seconds are 0 or 1e-6..1e9; steps lie within +-1e12. A file that cannot
// be used is refused whole with "FILE:LINE: message".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "card/port_map.h"

namespace machine {

using card::kInputCount;
inline constexpr std::size_t kLongestName = 12;
// A machine file of six inputs and two axes, every key commented, takes a
// few KB; a file over this is refused unread.
inline constexpr std::size_t kLargestFileBytes = std::size_t{1} << 20;

struct PositionSwitch {
    int axisNumber = 1;  // 1 = A, 2 = B
    std::int64_t from = 0;
    std::int64_t to = 0;
};

struct OutputFollower {
    int output = 1;          // 1..6
    double onDelay = 0.0;    // seconds from the output on to the input following
    double offDelay = 0.0;   // ... from the output off
    bool invert = false;     // active while the output is off
};

struct Pulse {
    double start = 0.0;
    double period = 1.0;
    double width = 0.5;
};

struct WiredInput {
    int number = 1;
    std::string name;
    std::variant<PositionSwitch, OutputFollower, Pulse> drive;
    double bounce = 0.0;
    std::optional<long long> failsAfter;
};

// The kind's name as the file spells it: "position", "output", "pulse".
std::string_view kindName(const WiredInput& input);

struct MachineFile {
    std::vector<WiredInput> inputs;  // in the file's order
    // The input number each axis (A, B) homes against, if any.
    std::array<std::optional<int>, 2> homeInput{};
};

// The axes the machine may use.
struct FittedAxes {
    bool a = true;
    bool b = true;
};

// The machine file, or why it is refused ("SOURCE:LINE: message").
using MachineRead = std::variant<MachineFile, std::string>;

// Reads the TOML text of a machine file; `source` names it in messages.
MachineRead parseMachineFile(std::string_view text, const std::string& source, FittedAxes fitted);

}  // namespace machine
