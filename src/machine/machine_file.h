// The machine file: a TOML file that names what drives each wired input of
// the simulated card, and the switch an axis homes against. Its keys, where
// each goes and what it takes are kMachineKeys below: the reader takes those
// and no others, and a test holds the README's table of them and the manual
// page to it. Seconds are 0 or 1e-6..1e9; steps lie within +-1e12. A file
// that cannot be used is refused whole with "FILE:LINE: message".
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "card/port_map.h"
#include "platform/result.h"

namespace machine {

using card::kInputCount;
inline constexpr std::size_t kLongestName = 12;
// A machine file of six inputs and two axes, every key commented, takes a
// few KB; a file over this is refused unread.
inline constexpr std::size_t kLargestFileBytes = std::size_t{1} << 20;

// Where a key goes: the top of the file, every [[input]] table, the table
// of one kind of input, or an [axis.A] / [axis.B] table.
enum class KeyPlace { File, EveryInput, Position, Output, Pulse, AxisTable };

struct MachineKey {
    std::string_view name;
    KeyPlace place;
    bool optional;
    std::string_view value;  // what it takes, for the bench engineer
};

// Every key of the machine file, in the README's order.
inline constexpr std::array<MachineKey, 18> kMachineKeys{{
    {"input", KeyPlace::File, false, "one `[[input]]` table per wired input"},
    {"number", KeyPlace::EveryInput, false, "the input, 1 to 6, each once"},
    {"name", KeyPlace::EveryInput, false, "1 to 12 printable ASCII characters, shown by the panel"},
    {"kind", KeyPlace::EveryInput, false, "`position`, `output` or `pulse`"},
    {"bounce", KeyPlace::EveryInput, true,
     "seconds (0 or more) of chatter after each change: the input takes its new state, goes back "
     "and forth, each state held bounce/4 s, and holds the new state from then on; a change within "
     "the chatter starts it again. A pulse's is shorter than its `width` and than the gap after it"},
    {"fails_after", KeyPlace::EveryInput, true,
     "a whole number of changes (chatter not counted) the input follows; then it holds where it "
     "is, a sensor that died"},
    {"axis", KeyPlace::Position, false, "`A` or `B`, a fitted axis"},
    {"from", KeyPlace::Position, false, "the first step (true position) of the switch"},
    {"to", KeyPlace::Position, false, "the last step; `from` is not above `to`"},
    {"output", KeyPlace::Output, false, "the output followed, 1 to 6"},
    {"on_delay", KeyPlace::Output, true,
     "seconds (0 or more, default 0) from the output on to the input following"},
    {"off_delay", KeyPlace::Output, true, "the same from the output off"},
    {"invert", KeyPlace::Output, true, "`true`: active while the output is off"},
    {"start", KeyPlace::Pulse, true,
     "seconds (0 or more, default 0) from the card's power-on to the first rise (see the card's "
     "clock below)"},
    {"period", KeyPlace::Pulse, false,
     "seconds from one rise to the next, 0.001 or more (a card program looks at its inputs once a "
     "millisecond at most)"},
    {"width", KeyPlace::Pulse, false, "seconds active, above 0 and below `period`"},
    {"axis", KeyPlace::File, false, "`[axis.A]` or `[axis.B]`, a fitted axis"},
    {"home_input", KeyPlace::AxisTable, false, "a `position` input of that axis: HOME seeks it"},
}};

// Where a key goes, in words: "every input, optional", "`position`".
std::string placeText(const MachineKey& key);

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
using MachineRead = platform::Result<MachineFile>;

// Reads the TOML text of a machine file; `source` names it in messages.
MachineRead parseMachineFile(std::string_view text, const std::string& source, FittedAxes fitted);

}  // namespace machine
