// What a wait on a card that cannot tell its next change (--card=ports)
// costs: a device behind the port interface that sets axis A's ready bit a
// given time after it was armed, waited for with the card link's WaitReady
// on the machine's clock. For each delay it prints the wait's real time
// (median and worst), the processor time it used, the status polls and the
// times the process slept.
// Usage: port_wait_bench [DELAY_SECONDS REPEATS]...   (default: 50e-6 200 1 3)
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "card/card_link.h"
#include "platform/linux/system_clock.h"

namespace {

constexpr int kBase = 0x300;

double seconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Axis A's ready bit reads clear until `delay` seconds after arm().
class DelayedReady final : public platform::PortIo {
public:
    void arm(double delay) { readyAt_ = seconds(CLOCK_MONOTONIC) + delay; }
    std::uint8_t in8(std::uint16_t port) override {
        if (port != kBase) return 0xFF;
        ++polls;
        return seconds(CLOCK_MONOTONIC) >= readyAt_ ? 0x0F : 0x0E;
    }
    void out8(std::uint16_t, std::uint8_t) override {}
    long polls = 0;

private:
    double readyAt_ = 0.0;
};

long voluntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

void measure(double delay, int repeats) {
    platform::SystemClock clock;
    DelayedReady device;
    card::CardLink link{device, clock};
    std::vector<double> took;
    double cpu = 0.0;
    const long switches0 = voluntarySwitches();
    for (int i = 0; i < repeats; ++i) {
        device.arm(delay);
        const double wall0 = seconds(CLOCK_MONOTONIC);
        const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        card::WaitReady(link, kBase, card::kAxisA, 10.0 + delay * 2);
        cpu += seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        took.push_back(seconds(CLOCK_MONOTONIC) - wall0);
    }
    const long sleeps = voluntarySwitches() - switches0;
    std::sort(took.begin(), took.end());
    double total = 0.0;
    for (double t : took) total += t;
    std::printf("wait of %9.6f s x%-4d real: median %.6f s, worst %.6f s; "
                "CPU %.2f %% of a core; %.1f polls and %.1f sleeps per wait\n",
                delay, repeats, took[took.size() / 2], took.back(), 100.0 * cpu / total,
                static_cast<double>(device.polls) / repeats, static_cast<double>(sleeps) / repeats);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc % 2 == 0) {
        std::fprintf(stderr, "usage: port_wait_bench [DELAY_SECONDS REPEATS]...\n");
        return 2;
    }
    if (argc == 1) {
        measure(50e-6, 200);
        measure(1.0, 3);
        return 0;
    }
    for (int i = 1; i + 1 < argc; i += 2) measure(std::atof(argv[i]), std::atoi(argv[i + 1]));
    return 0;
}
