// Prints how long the simulated card's motion of a host run takes: COUNT
// moves of STEPS steps each, at the speeds the console's start-up leaves on
// axis A. scripts/bench-run.sh sets a run's real time against it.
// Usage: motion_time STEPS COUNT
#include <cstdio>
#include <cstdlib>

#include "card/commands.h"
#include "card/detection.h"
#include "cardsim/simulated_card.h"
#include "platform/clock.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: motion_time STEPS COUNT\n");
        return 2;
    }
    const double steps = std::atof(argv[1]);
    const long count = std::atol(argv[2]);
    constexpr int kBase = 0x300;
    platform::VirtualClock clock;
    cardsim::SimulatedCard sim(clock);
    card::CardLink link{sim, clock};
    if (card::InitAxis(link, kBase, card::kAxisA) != card::kDone ||
        card::SetIndexNumber(link, kBase, card::kAxisA, steps) != card::kDone ||
        card::GoIndex(link, kBase, card::kAxisA) != card::kDone) {
        std::fprintf(stderr, "motion_time: the simulated card did not take the move\n");
        return 1;
    }
    const double oneMove = sim.nextChange() - clock.elapsed();
    std::printf("%.6f\n", oneMove * static_cast<double>(count));
    return 0;
}
