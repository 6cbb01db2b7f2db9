// `indexcon simulate` of arbitrary program files, as the host run and as the
// card's own run. Whatever the program does, the simulation ends by its time
// limit: a loop that moves neither the card nor the clock is paced, so the
// virtual clock reaches the limit, and it does so in a wall-clock time far
// above what the limit needs (a run that outlives it has hung).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/program_file_format.h"
#include "fuzz/fuzz_check.h"
#include "tools/simulation.h"

namespace {

// Simulated seconds a run may take; paced, that is at most some 1000 free
// passes and a few hundred paced ones, milliseconds of real time.
constexpr double kUntilSeconds = 0.05;
// The wall-clock time a run must end within, also under the sanitizers.
constexpr double kWallSeconds = 5.0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const files::ReadResult read = files::readProgramFile(bytes);
    console::ProgramStore store;
    for (std::size_t k = 0; k < read.lines.size(); ++k) {
        store.edit(static_cast<int>(k) + 1) = read.lines[k];
    }
    for (int onCard : {0, 1}) {  // the host run, then the card's run on axis A
        tools::SimulationSetup setup;
        setup.untilSeconds = kUntilSeconds;
        setup.onCardAxis = onCard;
        const auto start = std::chrono::steady_clock::now();
        const tools::SimulationOutcome outcome = tools::simulate(store, setup, nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        FUZZ_CHECK(took.count() < kWallSeconds, "a simulation ends by its --until");
        if (outcome.report) {
            FUZZ_CHECK(outcome.report->simulatedSeconds <= kUntilSeconds + 1e-9,
                       "no simulation runs past its --until");
        } else {
            FUZZ_CHECK(onCard != 0 && !outcome.refusal.empty(), "only a download is refused, saying why");
        }
    }
    return 0;
}
