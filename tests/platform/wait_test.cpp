// The one wait between two polls: how long it sleeps for what it waits on,
// that the sources are looked after, and that a key or a signal ends a
// sleep on the real clock.
#include "platform/wait.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <thread>

#include "platform/clock.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/tty_signals.h"

namespace {

using platform::kNoDeadline;
using platform::WaitFor;
using platform::WaitHandle;

// A clock whose time the test sets; its idle runs the real clock's wait
// logic on a sleeper that only records what it was asked to do.
class ManualClock final : public platform::Clock, public platform::Sleeper {
public:
    double timeOfDay() override { return now; }
    double elapsed() override { return now; }
    void idle(const WaitFor& what) override { waits().wait(*this, what, *this); }
    void sleep(const std::vector<WaitHandle>& handles, double seconds) override {
        sleeps.push_back(seconds);
        lastHandles = handles;
    }

    double now = 100.0;
    std::vector<double> sleeps;
    std::vector<WaitHandle> lastHandles;
};

struct FixedForecast final : platform::ChangeForecast {
    double nextChange() override { return at; }
    double at = kNoDeadline;
};

struct CountingSource final : platform::WaitSource {
    void wakeHandles(std::vector<WaitHandle>& handles) override { handles.push_back(handle); }
    double nextDeadline(double) override { return deadline; }
    bool holdsInput() override { return held; }
    void service(double) override { ++services; }

    WaitHandle handle = 7;
    double deadline = kNoDeadline;
    bool held = false;
    int services = 0;
};

TEST(Wait, SleepsUntilTheFirstMomentThatCanChangeTheAnswer) {
    const double t = 100.0;
    struct Case {
        const char* what;
        WaitFor wait;
        double cardChange;    // the card's forecast; NaN: a card that cannot tell
        double sourceDeadline;
        bool keyHeld;
        double sleep;         // expected; 0: polls again without sleeping
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"a delay sleeps to its end", WaitFor::until(t + 2.5), nan, kNoDeadline, false, 2.5},
        {"card change before the deadline", WaitFor::card(t, t + 5.0), t + 1.2, kNoDeadline, false, 1.2},
        {"deadline before the card's change", WaitFor::card(t, t + 0.5), t + 1.2, kNoDeadline, false, 0.5},
        {"a card that changes by itself never", WaitFor::card(t, kNoDeadline), kNoDeadline, kNoDeadline, false, kNoDeadline},
        {"a card change already due", WaitFor::card(t, t + 5.0), t - 0.001, kNoDeadline, false, 0.0},
        {"a key loop sleeps without limit", WaitFor::key(), nan, kNoDeadline, false, kNoDeadline},
        {"a source's deadline ends it", WaitFor::key(), nan, t + 0.025, false, 0.025},
        {"a source still due after its service: looked at 1 ms on", WaitFor::until(t + 1.0), nan, t, false, 0.001},
        {"a key already held", WaitFor::key(), nan, kNoDeadline, true, 0.0},
        {"a held key does not end a wait that reads none", WaitFor::until(t + 1.0), nan, kNoDeadline, true, 1.0},
        {"the card's change does not end a delay", WaitFor::until(t + 1.0), t + 0.2, kNoDeadline, false, 1.0},
        {"ports, just begun: poll at once", WaitFor::card(t - 50e-6, t + 1.0), nan, kNoDeadline, false, 0.0},
        {"ports, 10 ms waited: a tenth of it", WaitFor::card(t - 0.010, t + 1.0), nan, kNoDeadline, false, 0.001},
        {"ports, 2 s waited: at most 10 ms", WaitFor::card(t - 2.0, kNoDeadline), nan, kNoDeadline, false, 0.010},
        {"ports, deadline before the paced poll", WaitFor::card(t - 2.0, t + 0.004), nan, kNoDeadline, false, 0.004},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        FixedForecast forecast;
        forecast.at = c.cardChange;
        if (!std::isnan(c.cardChange)) clock.waits().setCardForecast(&forecast);
        CountingSource source;
        source.deadline = c.sourceDeadline;
        source.held = c.keyHeld;
        clock.waits().add(source);
        clock.idle(c.wait);
        if (c.sleep == 0.0) {
            EXPECT_TRUE(clock.sleeps.empty()) << c.what;
        } else {
            ASSERT_EQ(clock.sleeps.size(), 1u) << c.what;
            if (c.sleep == kNoDeadline) {
                EXPECT_EQ(clock.sleeps[0], kNoDeadline) << c.what;
            } else {
                EXPECT_NEAR(clock.sleeps[0], c.sleep, 1e-9) << c.what;
            }
        }
        clock.waits().remove(source);
    }
}

TEST(Wait, ServicesTheSourcesBeforeItSleepsAndWakesOnTheirHandles) {
    ManualClock clock;
    CountingSource terminal;
    terminal.handle = 3;
    CountingSource link;
    link.handle = 9;
    clock.waits().add(terminal);
    {
        platform::WaitRegistration registered(clock.waits(), link);
        clock.idle(WaitFor::key());
        EXPECT_EQ(terminal.services, 1);
        EXPECT_EQ(link.services, 1);
        EXPECT_EQ(clock.lastHandles, (std::vector<WaitHandle>{3, 9}));
    }
    clock.idle(WaitFor::key());
    EXPECT_EQ(link.services, 1) << "a registration ends with its holder";
    EXPECT_EQ(clock.lastHandles, (std::vector<WaitHandle>{3}));
}

TEST(Wait, ABusyConsoleServicesItsSourcesEveryServiceInterval) {
    ManualClock clock;
    CountingSource terminal;
    clock.waits().add(terminal);
    // A run whose waits are all handshakes on ports, each answered before
    // it would sleep: every idle takes the busy path.
    for (int i = 0; i < 1000; ++i) {
        clock.idle(WaitFor::card(clock.now, clock.now + 1.0));
        clock.now += 0.001;
    }
    EXPECT_TRUE(clock.sleeps.empty());
    // One second of busy polls: serviced at once, then every 50 ms.
    EXPECT_EQ(terminal.services, 20);
}

// A source with work every 20 ms, as the live link has while an axis moves.
struct PeriodicSource final : platform::WaitSource {
    double nextDeadline(double) override { return due; }
    void service(double now) override {
        if (now >= due) {
            ++runs;
            due = now + 0.020;
        }
    }
    double due = 0.0;
    int runs = 0;
};

TEST(Wait, ASourceFallingDueIsServicedAndTheWaitSleepsOn) {
    ManualClock clock;
    PeriodicSource link;
    link.due = clock.now;
    clock.waits().add(link);
    // A key loop (or a wait on a long move) while the source falls due
    // every 20 ms: every idle that wakes for it does its work and sleeps
    // again until its next moment, never polling without sleeping.
    for (int i = 0; i < 50; ++i) {
        const std::size_t sleepsBefore = clock.sleeps.size();
        clock.idle(WaitFor::key());
        ASSERT_EQ(clock.sleeps.size(), sleepsBefore + 1) << "idle " << i;
        EXPECT_NEAR(clock.sleeps.back(), 0.020, 1e-9) << "idle " << i;
        clock.now += clock.sleeps.back();
    }
    EXPECT_EQ(link.runs, 50);
    // A caller whose own answer may change at once still only polls.
    const std::size_t sleeps = clock.sleeps.size();
    clock.idle(WaitFor::until(clock.now));
    EXPECT_EQ(clock.sleeps.size(), sleeps);
    clock.waits().remove(link);
}

// A watcher of the card (as the live link is): its service runs the card up
// to the clock's time, and a card that has made its change forecasts
// nothing more.
struct CardWatcher final : platform::WaitSource {
    CardWatcher(ManualClock& clock, FixedForecast& card) : clock_(clock), card_(card) {}
    double nextDeadline(double) override { return deadline; }
    void service(double) override {
        clock_.now += serviceSeconds;
        if (card_.at <= clock_.now) card_.at = kNoDeadline;
    }
    double serviceSeconds = 0.0;
    double deadline = kNoDeadline;

private:
    ManualClock& clock_;
    FixedForecast& card_;
};

TEST(Wait, AChangeASourceRanDuringItsServiceEndsTheWait) {
    struct Case {
        const char* name;
        double serviceSeconds;
        std::vector<double> sleeps;  // what the wait then sleeps, none: it returns
    };
    // The move ends 2 ms after the wait begins; the link's next state is
    // due 20 ms on and the wait gives up 100 ms on.
    const Case cases[] = {
        {"the service ends before the change: sleep until it", 0.0005, {0.0015}},
        {"the service passed the change: poll again at once", 0.003, {}},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        FixedForecast card;
        card.at = clock.now + 0.002;
        CardWatcher link(clock, card);
        link.serviceSeconds = c.serviceSeconds;
        link.deadline = clock.now + 0.020;
        clock.waits().setCardForecast(&card);
        platform::WaitRegistration registered(clock.waits(), link);
        clock.idle(WaitFor::card(clock.now, clock.now + 0.1));
        ASSERT_EQ(clock.sleeps.size(), c.sleeps.size()) << c.name;
        for (std::size_t i = 0; i < c.sleeps.size(); ++i) {
            EXPECT_NEAR(clock.sleeps[i], c.sleeps[i], 1e-9) << c.name;
        }
        clock.waits().removeCardForecast(card);
    }
}

TEST(Wait, PacesThePollsOfACardThatCannotTell) {
    EXPECT_EQ(platform::cardPollPause(0.0), 0.0);
    EXPECT_EQ(platform::cardPollPause(99e-6), 0.0);
    for (double waited : {150e-6, 1e-3, 0.05, 0.099}) {
        EXPECT_NEAR(platform::cardPollPause(waited), waited / 10, 1e-12) << waited;
    }
    for (double waited : {0.1, 1.0, 3600.0}) EXPECT_EQ(platform::cardPollPause(waited), 0.010);
}

// --- the real clock and its ppoll() sleeper ---------------------------------

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A source standing in for the terminal: one descriptor that wakes the wait.
struct DescriptorSource final : platform::WaitSource {
    explicit DescriptorSource(int descriptor) : fd(descriptor) {}
    void wakeHandles(std::vector<WaitHandle>& handles) override { handles.push_back(fd); }
    void service(double) override {}
    int fd;
};

TEST(SystemClockWait, AKeyArrivingDuringALongCardWaitEndsItAtOnce) {
    int keys[2];
    ASSERT_EQ(pipe(keys), 0);
    platform::SystemClock clock;
    DescriptorSource terminal(keys[0]);
    platform::WaitRegistration registered(clock.waits(), terminal);
    FixedForecast card;
    card.at = clock.elapsed() + 30.0;  // the move ends in 30 s
    clock.waits().setCardForecast(&card);

    // The clock starts before the thread, so a busy machine cannot shorten its 20 ms.
    const auto start = std::chrono::steady_clock::now();
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const char key = 'x';
        EXPECT_EQ(write(keys[1], &key, 1), 1);
    });
    const double since = clock.elapsed();
    clock.idle(WaitFor::card(since, since + 60.0, true));
    const double took = secondsSince(start);
    typist.join();
    EXPECT_LT(took, 10.0) << "the key ended the wait, not the card";
    EXPECT_GE(took, 0.015) << "nothing else ended it before the key";
    clock.waits().removeCardForecast(card);
    close(keys[0]);
    close(keys[1]);
}

TEST(SystemClockWait, AWindowResizeEndsAWaitForAKeyAlsoWhenItCameFirst) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_TRUE(platform::tty_signals::install(slave));
    platform::SystemClock clock;
    DescriptorSource resize(platform::tty_signals::resizeWakeFd());
    platform::WaitRegistration registered(clock.waits(), resize);
    const WaitFor keyOrTenSeconds = WaitFor::until(clock.elapsed() + 10.0, true);

    // A signal between the caller's last look and the sleep must not be lost.
    std::raise(SIGWINCH);
    auto start = std::chrono::steady_clock::now();
    clock.idle(keyOrTenSeconds);
    EXPECT_LT(secondsSince(start), 5.0);
    EXPECT_TRUE(platform::tty_signals::takeResize());

    // One that comes while the wait sleeps. The clock starts before the
    // thread does, so a busy machine cannot make its 20 ms look shorter.
    start = std::chrono::steady_clock::now();
    std::thread resizer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        kill(getpid(), SIGWINCH);
    });
    clock.idle(keyOrTenSeconds);
    const double took = secondsSince(start);
    resizer.join();
    EXPECT_LT(took, 5.0);
    EXPECT_GE(took, 0.015) << "the first resize was taken: its wake-up is gone";
    EXPECT_TRUE(platform::tty_signals::takeResize());

    platform::tty_signals::uninstall();
    close(master);
    close(slave);
}

TEST(SystemClockWait, ADelayEndsNotEarlyAndSleepsInsteadOfPolling) {
    platform::SystemClock clock;
    for (double seconds : {0.0003, 0.02}) {
        const double start = clock.elapsed();
        const WaitFor what = WaitFor::until(start + seconds);
        int idles = 0;
        while (clock.elapsed() - start < seconds) {
            clock.idle(what);
            ++idles;
        }
        EXPECT_GE(clock.elapsed() - start, seconds);
        // A delay sleeps once or twice; a 1 ms poll would idle 20 times.
        EXPECT_LE(idles, 5) << seconds;
    }
}

}  // namespace
