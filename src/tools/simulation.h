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
#include <vector>

#include "cardsim/simulated_card.h"
#include "machine/machine_file.h"
#include "console/state.h"
#include "tools/input_schedule.h"
#include "tools/simulation_report.h"

namespace tools {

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

struct SimulationOutcome {
    std::optional<SimulationReport> report;
    std::string refusal;  // why the program could not be run (a refused download)
};

// Runs the program held in `program` (lines 1.. of its store) as `setup`
// asks, reporting every change of the motion to `sink` when there is one.
SimulationOutcome simulate(const console::ProgramStore& program, const SimulationSetup& setup,
                           MotionSink* sink);

}  // namespace tools
