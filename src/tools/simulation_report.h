// What `indexcon simulate` reports of a run, and its two forms: text for
// people and one JSON object.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct AxisReport {
    long moves = 0;
    std::int64_t steps = 0;     // steps travelled, either way
    std::int64_t position = 0;  // the position counter at the end
    long notTaken = 0;          // command bytes the axis did not take
    std::uint8_t firstNotTaken = 0;
    std::optional<int> notTakenLine;  // the program line of the first (the host run only)
};

// How a simulated run ended.
enum class RunEnd : std::uint8_t {
    Quit,       // on QUIT
    End,        // at the program's end
    Stopped,    // a fault stopped it, or it never started
    TimeLimit,  // --until's time ran out first
};

// The end as both reports write it: "quit", "end", "stopped", "time limit".
std::string_view endText(RunEnd end);

struct SimulationReport {
    RunEnd ended = RunEnd::Stopped;
    std::optional<int> line;           // the line it ended on (the host run only)
    std::string why;                   // what stopped it, for "stopped"
    double simulatedSeconds = 0.0;
    std::optional<long> linesPerformed;  // the host run only
    std::array<AxisReport, 2> axes{};
    long outputChanges = 0;
    // Axes that were sent commands and never answered (absent from the
    // card): "A", "B"; a run with one is a fault.
    std::vector<std::string> unanswered;
};

// The report for people: why and where it ended, the time, the lines, each
// axis, the output changes, an axis that never answered; one fact a line.
std::string reportText(const SimulationReport& report);
// The report as one JSON object on one line; `file` becomes its "file" key
// when it is not empty.
std::string reportJson(const SimulationReport& report, const std::string& file = {});

}  // namespace tools
