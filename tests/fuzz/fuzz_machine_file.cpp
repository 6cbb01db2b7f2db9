// The machine file's reader fed arbitrary text, and a machine it accepts run
// behind the simulated card. A refusal names the file and a line; an accepted
// file wires each input once, names none longer than 12 characters; its
// machine, with an axis moving through it, never forecasts a change before
// the card's time and reaches the end of the run in a bounded number of
// changes (no forecast loops on one moment).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cardsim/simulated_card.h"
#include "fuzz/fuzz_check.h"
#include "machine/bench_machine.h"
#include "machine/machine_file.h"
#include "platform/clock.h"

namespace {

constexpr long kMostChanges = 200000;

void runBehindACard(const machine::MachineFile& file) {
    platform::VirtualClock clock;
    machine::BenchMachine bench(file);
    cardsim::SimulatedCard card(clock);
    card.setBench(&bench);
    FUZZ_CHECK((card.wiredInputs() & ~0x3F) == 0, "only inputs 1..6 are wired");
    // HOME, then a 2000-step move of axis A: a straight byte path, no handshake waits.
    for (const std::uint8_t byte : {std::uint8_t{'H'}, std::uint8_t{0}, std::uint8_t{'N'},
                                    std::uint8_t{0xD0}, std::uint8_t{0x07}, std::uint8_t{'G'}}) {
        card.out8(0x301, 6);
        card.out8(0x303, byte);
        card.out8(0x301, 4);
        card.out8(0x301, 7);
        clock.advance(0.001);
    }
    card.out8(0x307, 0x3F);  // every output on
    for (long changes = 0; clock.elapsed() < 20.0; ++changes) {
        FUZZ_CHECK(changes < kMostChanges, "the machine's changes come to an end");
        const double next = card.nextChange();
        FUZZ_CHECK(next >= clock.elapsed(), "no change is forecast in the past");
        if (next > 20.0) break;
        clock.advance(std::max(next - clock.elapsed(), 1e-7));
        if (changes == 500) card.out8(0x307, 0x00);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const machine::MachineRead read = machine::parseMachineFile(text, "fuzz.toml", {true, false});
    if (!read.ok()) {
        FUZZ_CHECK(read.error().rfind("fuzz.toml:", 0) == 0, "a refusal names the file");
        return 0;
    }
    const auto& file = read.value();
    unsigned seen = 0;
    for (const machine::WiredInput& input : file.inputs) {
        FUZZ_CHECK(input.number >= 1 && input.number <= 6, "an input is one of 1..6");
        FUZZ_CHECK((seen & (1u << input.number)) == 0, "an input is wired once");
        seen |= 1u << input.number;
        FUZZ_CHECK(input.name.size() <= machine::kLongestName, "a name fits the panel");
    }
    runBehindACard(file);
    return 0;
}
