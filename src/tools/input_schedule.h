// The input schedule of `indexcon simulate --inputs`: the moments of
// simulated time at which the hand-switched inputs change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The inputs from a moment of simulated time on (bit n-1 set: input n active).
struct InputChange {
    double time = 0.0;
    std::uint8_t inputsOn = 0;
};

struct ScheduleParse {
    std::vector<InputChange> changes;  // in time order
    std::string error;                 // "LINE: reason" when the schedule is refused
};

// Reads an input schedule: lines "SECONDS PATTERN", the pattern six
// characters 0 or 1 (the first for I6, "1" active); "#" starts a comment;
// blank lines are skipped. The times must not go back.
ScheduleParse parseInputSchedule(std::string_view text);

}  // namespace tools
