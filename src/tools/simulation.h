// The simulation of `indexcon simulate`: a program run as the console runs
// it (the host run from line 1, or a download and the card-side run) on the
// simulated card under the virtual clock, at machine speed, with no keys
// pressed, while the card's motion, inputs and outputs are watched.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cardsim/simulated_card.h"
#include "machine/machine_file.h"
#include "console/state.h"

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

struct SimulationSetup {
    double untilSeconds = 3600.0;  // simulated seconds before the run is ended
    int onCardAxis = 0;            // 0: the host run; 1 (A) or 2 (B): run it on the card
    // The axes active when the host run starts, as terminal mode's axis
    // select leaves them; a fresh console has axis A alone.
    std::array<bool, 2> active{true, false};
    cardsim::CardOptions card;
    std::vector<InputChange> inputs;  // the hand-switched inputs (a wired one is left out)
    std::optional<machine::MachineFile> machine;  // a bench machine behind the card's inputs
    std::ostream* trace = nullptr;    // every port access, as --trace writes it
};

// One moment of the motion, taken whenever a moving flag, a position at
// rest, the inputs or the outputs change, at the start and the end, and
// along each speed ramp (at its ends and often enough between them that the
// curve shows) when a sink is watching.
struct MotionSample {
    double time = 0.0;
    std::array<std::int64_t, 2> position{};  // position counters of A and B
    std::array<bool, 2> moving{};
    std::array<double, 2> speed{};  // steps per second
    std::uint8_t inputsOn = 0;
    std::uint8_t outputs = 0;
};

class MotionSink {
public:
    virtual ~MotionSink() = default;
    virtual void sample(const MotionSample& sample) = 0;
};

struct AxisReport {
    long moves = 0;
    std::int64_t steps = 0;     // steps travelled, either way
    std::int64_t position = 0;  // the position counter at the end
    long notTaken = 0;          // command bytes the axis did not take
    std::uint8_t firstNotTaken = 0;
    std::optional<int> notTakenLine;  // the program line of the first (the host run only)
};

struct SimulationReport {
    std::string ended;                 // "quit", "end", "stopped", "time limit"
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

struct SimulationOutcome {
    std::optional<SimulationReport> report;
    std::string refusal;  // why the program could not be run (a refused download)
};

// Runs the program held in `program` (lines 1.. of its store) as `setup`
// asks, reporting every change of the motion to `sink` when there is one.
SimulationOutcome simulate(const console::ProgramStore& program, const SimulationSetup& setup,
                           MotionSink* sink);

// The report for people: why and where it ended, the time, the lines, each
// axis, the output changes, an axis that never answered; one fact a line.
std::string reportText(const SimulationReport& report);
// The report as one JSON object on one line; `file` becomes its "file" key
// when it is not empty.
std::string reportJson(const SimulationReport& report, const std::string& file = {});

}  // namespace tools
