// The live link's messages: one JSON object per line, UTF-8, "\n" ended
// (docs/developers.md describes them whole).
//
// Server to client, in the order of their card time T:
//   {"type":"state","time":T,"axes":[{"name":"A","fitted":true,"position":P,
//     "moving":B,"homing":B,"running":B,"index":N,"direction":"+",
//     "base_hz":X,"max_hz":X},...],"inputs":"000000","outputs":"000000",
//     "wired":"000000","forced":"000000"}
//   {"type":"io","time":T,"inputs":"000000","outputs":"000000","forced":"000000",
//     "positions":[PA,PB]}         every change of the inputs, outputs or
//                                  forced inputs, with the positions then
//   {"type":"lost","count":N,"time":T}  changes this client was not sent
//   {"type":"machine","inputs":[{"number":1,"name":"CAM A","kind":"position"},...]}
//                                  the bench machine's wired inputs, once after
//                                  the first state; none without a machine
//   {"type":"command","time":T,"axis":"A","letter":"N","operands":[100,0],"text":"N 100"}
//   {"type":"skipped","count":N,"time":T}  commands left out of the log (too many at once)
//   {"type":"ignored","axis":"A","byte":72,"time":T}   a byte the axis did not
//     take (strobed in while it moved, naming no command, or given up on
//     by the console because the axis never got ready for it)
//   {"type":"error","message":"...","time":T}
// Client to server:
//   {"inputs":"100000"}            all six inputs (every wired one forced)
//   {"input":3,"active":true}      one input (I3); a wired input is forced
//                                  (held at that value) until released
//   {"input":3,"force":false}      releases a forced input to its machine
// Patterns are six characters "0"/"1" in the console's order: the first is
// input or output 6, the last 1; "1" = active / on / wired / forced.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace simlink {

// A client may send no longer line than this (bytes, without the "\n").
inline constexpr std::size_t kLongestLine = 4096;

struct AxisView {
    std::string name;  // "A" or "B"
    bool fitted = false;
    std::int64_t position = 0;  // the position counter
    bool moving = false;
    bool homing = false;
    bool running = false;  // a downloaded program runs
    int index = 0;         // the index number
    bool directionPlus = true;
    double baseHz = 0.0;
    double maxHz = 0.0;
    bool operator==(const AxisView&) const = default;
};

// What the card is, at `time`.
struct CardView {
    double time = 0.0;
    std::array<AxisView, 2> axes;
    std::uint8_t inputsOn = 0;  // bit n-1 = input n active
    std::uint8_t outputs = 0;   // bit n-1 = output n on
    std::uint8_t wired = 0;     // bit n-1 = input n is driven by the bench machine
    std::uint8_t forced = 0;    // bit n-1 = a client holds wired input n
    // Equal apart from the time: nothing on the card changed.
    bool sameCard(const CardView& other) const {
        return axes == other.axes && inputsOn == other.inputsOn && outputs == other.outputs &&
               wired == other.wired && forced == other.forced;
    }
};

// One input the bench machine drives.
struct WiredInputView {
    int number = 0;    // 1..6
    std::string name;  // at most 12 characters
    std::string kind;  // "position", "output", "pulse"
    bool operator==(const WiredInputView&) const = default;
};

// The bench machine behind the card: its wired inputs, by number.
struct MachineView {
    std::vector<WiredInputView> inputs;
    bool operator==(const MachineView&) const = default;
};

// A command an axis took, as the log shows it.
struct CommandView {
    double time = 0.0;
    std::string axis;  // "A" or "B"
    char letter = 0;
    std::vector<std::uint8_t> operands;
    std::string text;  // card::commandText: "N 100", "VN", "L 5,3"
};

// Six "0"/"1" characters for a register (first = bit 5).
std::string patternText(std::uint8_t bits);
// The register of such a pattern; nullopt unless exactly six "0"/"1".
std::optional<std::uint8_t> parsePattern(std::string_view text);

std::string encodeState(const CardView& view);
std::string encodeCommand(const CommandView& command);
std::string encodeMachine(const MachineView& machine);
std::string encodeSkipped(long count, double time);

// A byte an axis ignored (strobed in while it was busy, or no command).
struct IgnoredView {
    double time = 0.0;
    std::string axis;  // "A" or "B"
    std::uint8_t byte = 0;
    bool operator==(const IgnoredView&) const = default;
};
std::string encodeIgnored(const IgnoredView& ignored);
// The "ignored" message of a line; nullopt for any other line.
std::optional<IgnoredView> parseIgnored(std::string_view line);
// A refusal, at the card time it was made.
std::string encodeError(std::string_view message, double time);

// One change of the inputs, the outputs or the forced inputs, at the card
// time it happened, with where the axes' position counters were then.
struct IoView {
    double time = 0.0;
    std::uint8_t inputsOn = 0;
    std::uint8_t outputs = 0;
    std::uint8_t forced = 0;
    std::array<std::int64_t, 2> positions{};
    bool operator==(const IoView&) const = default;
};
std::string encodeIo(const IoView& io);
// Input and output changes a client was not sent (it did not keep up).
struct LostView {
    long count = 0;
    double time = 0.0;  // the card time of the last change lost
    bool operator==(const LostView&) const = default;
};
std::string encodeLost(const LostView& lost);

// --- client to server ------------------------------------------------------
// Sets the inputs of `mask` to the states in `active`.
struct SetInputs {
    std::uint8_t mask = 0;
    std::uint8_t active = 0;
};
// Gives the inputs of `mask` back to the bench machine.
struct ReleaseInputs {
    std::uint8_t mask = 0;
};
// A request, or the reason it is refused.
using Request = std::variant<SetInputs, ReleaseInputs, std::string>;
Request parseRequest(std::string_view line);

std::string encodeSetAllInputs(std::uint8_t active);
std::string encodeSetInput(int inputNumber, bool active);
std::string encodeReleaseInput(int inputNumber);

// --- server to client, for the panel ----------------------------------------
struct ErrorView {
    std::string message;
    double time = 0.0;
};
struct SkippedView {
    long count = 0;
    double time = 0.0;  // of the latest command left out
};
using ServerMessage = std::variant<std::monostate, CardView, CommandView, SkippedView,
                                   ErrorView, MachineView, IgnoredView, IoView, LostView>;
// monostate for a line that is no message the client knows. A message of
// a known type is taken only whole: every field there, of its type and in
// its range (a time from 0 to 1e9 s, a position within 10^12 steps either
// way, an index from 0 to 65535, a speed the card can step at, no key
// twice); else it is monostate too and `refusal`, when given, says why
// (empty for a line of an unknown type, which a later console may send).
ServerMessage parseServerMessage(std::string_view line, std::string* refusal = nullptr);

}  // namespace simlink
