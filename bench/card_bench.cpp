// Throughput of the card link's byte handshake in-process, and the cost of
// an axis start-up under the virtual clock, against the simulated card and
// against a bare device that only answers the handshake (the link's own cost).
#include <benchmark/benchmark.h>

#include "card/commands.h"
#include "card/detection.h"
#include "cardsim/simulated_card.h"
#include "platform/clock.h"

namespace {

constexpr int kBase = 0x300;

// Answers the handshake of both axes and nothing else: the ready bits clear
// on a strobe and set again on the idle control value.
class HandshakeOnly final : public platform::PortIo {
public:
    std::uint8_t in8(std::uint16_t port) override { return port == kBase ? status_ : 0xFF; }
    void out8(std::uint16_t port, std::uint8_t value) override {
        if (port != kBase + card::port::Control) return;
        if (value == card::control::StrobeA) status_ &= ~3;
        if (value == card::control::StrobeB) status_ &= ~12;
        if (value == card::control::Idle) status_ = 0x0F;
    }

private:
    std::uint8_t status_ = 0x0F;
};

void handshakeBytesSimulatedCard(benchmark::State& state) {
    platform::VirtualClock clock;
    cardsim::SimulatedCard sim(clock);
    card::CardLink link{sim, clock};
    for (auto _ : state) {
        // "N" and two bytes: three handshaked bytes.
        benchmark::DoNotOptimize(card::SetIndexNumber(link, kBase, card::kAxisA, 400));
    }
    state.SetBytesProcessed(state.iterations() * 3);
}
BENCHMARK(handshakeBytesSimulatedCard);

void handshakeBytesBareDevice(benchmark::State& state) {
    platform::VirtualClock clock;
    HandshakeOnly device;
    card::CardLink link{device, clock};
    for (auto _ : state) {
        benchmark::DoNotOptimize(card::SetIndexNumber(link, kBase, card::kAxisA, 400));
    }
    state.SetBytesProcessed(state.iterations() * 3);
}
BENCHMARK(handshakeBytesBareDevice);

void initAxisSimulatedCard(benchmark::State& state) {
    platform::VirtualClock clock;  // 1 ms per idle: the 1.2 s of settling is 1200 idles
    cardsim::SimulatedCard sim(clock);
    card::CardLink link{sim, clock};
    for (auto _ : state) {
        benchmark::DoNotOptimize(card::InitAxis(link, kBase, card::kAxisA));
    }
}
BENCHMARK(initAxisSimulatedCard)->Unit(benchmark::kMicrosecond);

void probeBoardSimulatedCard(benchmark::State& state) {
    platform::VirtualClock clock;
    cardsim::SimulatedCard sim(clock);
    card::CardLink link{sim, clock};
    for (auto _ : state) benchmark::DoNotOptimize(card::ProbeBoard(link, kBase));
}
BENCHMARK(probeBoardSimulatedCard)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
