// What the pace of a host run costs on a card that cannot tell its next
// change (--card=ports), and whether it still sees a short input pulse: a
// device behind the port interface whose input 1 is active for 100 us every
// 10 ms (at a phase that drifts from pulse to pulse), read by a poll loop
// that is paced as the host run's still passes are (PassPacer on the
// machine's clock), next to the same loop paced at 1 ms and a busy poll.
// For each it prints the pulses seen of those that came, the processor time
// used and the passes a second.
// Usage: port_pace_bench [SECONDS]   (default 2)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "card/port_map.h"
#include "execution/pass_pacing.h"
#include "platform/linux/system_clock.h"
#include "platform/port_io.h"

namespace {

constexpr std::uint16_t kInputPort = 0x300 + card::port::Input;
constexpr double kPeriod = 0.010;
constexpr double kWidth = 0.0001;
constexpr double kDrift = 0.0000137;  // each pulse comes this much later in its period

double seconds(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class PulsingInput final : public platform::PortIo {
public:
    explicit PulsingInput(platform::Clock& clock) : clock_(clock) {}
    std::uint8_t in8(std::uint16_t port) override {
        if (port != kInputPort) return 0xFF;
        lastPulse = pulseAt(clock_.elapsed());
        return lastPulse >= 0 ? 0x3E : 0x3F;
    }
    void out8(std::uint16_t, std::uint8_t) override {}
    // The number of the pulse active at `t`, or -1.
    long lastPulse = -1;  // the pulse the last read saw, or -1

    static long pulseAt(double t) {
        const long n = static_cast<long>(t / kPeriod);
        const auto k = static_cast<double>(n);
        const double rise = k * kPeriod + std::fmod(k * kDrift, kPeriod - kWidth);
        return t >= rise && t < rise + kWidth ? n : -1;
    }

private:
    platform::Clock& clock_;
};

enum class Pace { HostRun, OneMillisecond, Busy };

void measure(const char* name, Pace pace, double runSeconds) {
    platform::SystemClock clock;
    PulsingInput device(clock);
    execution::PassPacer pacer(clock);
    long seen = 0;
    long lastSeen = -1;
    long passes = 0;
    const double cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double start = clock.elapsed();
    while (clock.elapsed() - start < runSeconds) {
        ++passes;
        const bool active = (device.in8(kInputPort) & 0x01) == 0;
        const bool changed = active && device.lastPulse != lastSeen;
        if (changed) {
            ++seen;
            lastSeen = device.lastPulse;
        }
        switch (pace) {
            case Pace::HostRun: pacer.afterPass({!changed, changed}); break;
            case Pace::OneMillisecond:
                if (passes > execution::kIdlePassesBeforePacing) {
                    clock.idle(platform::WaitFor::until(clock.elapsed() + 0.001, true));
                }
                break;
            case Pace::Busy: break;
        }
    }
    const double took = clock.elapsed() - start;
    const double cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const long came = static_cast<long>((start + took) / kPeriod) - static_cast<long>(start / kPeriod);
    std::printf("%-28s saw %4ld of %4ld pulses of 100 us; CPU %5.1f %% of a core; %9.0f passes/s\n", name,
                seen, came, 100.0 * cpu / took, static_cast<double>(passes) / took);
}

}  // namespace

int main(int argc, char** argv) {
    const double runSeconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (!(runSeconds > 0)) {
        std::fprintf(stderr, "usage: port_pace_bench [SECONDS]\n");
        return 2;
    }
    measure("paced (host run, ports)", Pace::HostRun, runSeconds);
    measure("paced at 1 ms", Pace::OneMillisecond, runSeconds);
    measure("busy poll", Pace::Busy, runSeconds);
    return 0;
}
