// The random-key soak: the whole console in-process on the simulated card
// under the virtual clock, fed a long stream of random keys weighted toward
// the keys that matter. Keys go in one at a time: whenever the console asks
// for a key and none is waiting, the soak first checks the console's
// invariants and then hands over the next key. F9/F10 end the console; it is
// started again (a fresh start, the files on the folder kept) and the soak
// goes on.
//
// Usage: soak_console [--seed N] [--keys N] [--max-seconds S]
// A failing run prints the seed, the number of the key and the last keys,
// so it can be replayed with the same seed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "console/state.h"
#include "shell/shell.h"
#include "soak/key_mix.h"
#include "soak/soak_invariants.h"
#include "support/console_fixture.h"

namespace {

struct SoakDone {};

struct Options {
    std::uint64_t seed = 1;
    long keys = 300000;
    double maxSeconds = 0;  // wall-clock limit; 0 = none
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--seed") options.seed = std::strtoull(value, nullptr, 10);
        else if (name == "--keys") options.keys = std::strtol(value, nullptr, 10);
        else if (name == "--max-seconds") options.maxSeconds = std::strtod(value, nullptr);
        else {
            std::fprintf(stderr, "unknown option %s\n", name.c_str());
            std::exit(2);
        }
    }
    return options;
}

// Feeds the console and watches it. Lives on the stack of main while the
// console runs; the keyboard's and the clock's hooks call into it.
class Soak {
public:
    Soak(testing_support::ConsoleFixture& f, const Options& options)
        : f_(f), options_(options), random_(options.seed), wallStart_(Clock::now()) {}

    // The console asks for a key and none is waiting: the previous key has
    // been handled as far as it goes.
    void keyWanted() {
        const double now = f_.clock.elapsed();
        const std::string lastKeys = lastKeys_.describe();
        soak::checkConsole(f_, now - keyGivenAt_, lastKeys);
        // A save under an existing name keeps the name, so only a new file
        // can bring a new name.
        if (f_.folder.files.size() != filesChecked_) {
            soak::checkFolderNames(f_.folder, lastKeys);
            filesChecked_ = f_.folder.files.size();
        }
        if (given_ >= options_.keys || wallTimeUp()) throw SoakDone{};
        // The port log would grow for ever over a long soak.
        f_.ports.clear();
        maybeChangeAnInput();
        const platform::Key key = soak::randomKey(random_);
        lastKeys_.add(key);
        f_.keys.push(key);
        ++given_;
        keyGivenAt_ = now;
    }

    // Between two polls of a busy wait: no key's handling may run longer
    // than the bound, so a wait that would never end is caught here.
    void idled() {
        if (f_.clock.elapsed() - keyGivenAt_ > soak::kKeyTimeBound) {
            soak::fail("a key's handling has run for more than the bound without asking for a key",
                       lastKeys_.describe());
        }
    }

    void restarted() {
        ++restarts_;
        keyGivenAt_ = f_.clock.elapsed();
    }
    // Every fourth start begins with a program of 990 to 1000 lines, as a
    // load of a long file leaves it, so the keys also meet a full store.
    void maybeFillTheStore() {
        if (restarts_ % 4 != 0) return;
        static constexpr const char* kCommands[] = {"ACCL", "BASE", "DECL", "DIR+", "DIR-", "GO",
                                                    "MAX",  "NUM",  "OUT",  "POS",  "SETZ", "GOTO"};
        const int lines = 990 + static_cast<int>(random_() % 11);
        for (int k = 1; k <= lines; ++k) {
            console::ProgramLine& line = f_.console.state.Store.edit(k);
            line.command = kCommands[random_() % std::size(kCommands)];
            line.param1 = line.command == "OUT" ? "1X0X10" : std::to_string(1 + random_() % 1000);
            line.comment = "LINE " + std::to_string(k);
        }
    }
    long given() const { return given_; }
    long restarts() const { return restarts_; }

private:
    using Clock = std::chrono::steady_clock;

    bool wallTimeUp() const {
        if (options_.maxSeconds <= 0) return false;
        return std::chrono::duration<double>(Clock::now() - wallStart_).count() > options_.maxSeconds;
    }

    // Now and then an input of the card changes, so INPT and UNTL lines
    // take both ways.
    void maybeChangeAnInput() {
        if (random_() % 64 != 0) return;
        f_.card.setInput(1 + static_cast<int>(random_() % 6), random_() % 2 == 0);
    }

    testing_support::ConsoleFixture& f_;
    const Options& options_;
    std::mt19937_64 random_;
    Clock::time_point wallStart_;
    soak::RecentKeys lastKeys_;
    long given_ = 0;
    long restarts_ = 0;
    std::size_t filesChecked_ = 0;
    double keyGivenAt_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    std::printf("soak: seed %llu, %ld keys\n", static_cast<unsigned long long>(options.seed),
                options.keys);
    std::fflush(stdout);

    testing_support::ConsoleFixture f;
    Soak soak(f, options);
    f.keys.onEmpty([&soak] { soak.keyWanted(); });
    f.clock.onIdle([&soak] { soak.idled(); });
    try {
        for (;;) {
            // startUp begins with a fresh store and records, as the program
            // started again; the files on the folder remain.
            soak.restarted();
            shell::startUp(f.console);
            soak.maybeFillTheStore();
            shell::runLoops(f.console);
        }
    } catch (const SoakDone&) {
    } catch (const soak::SoakFailure& failure) {
        std::printf("soak FAILED after %ld keys (seed %llu): %s\n", soak.given(),
                    static_cast<unsigned long long>(options.seed), failure.what.c_str());
        std::printf("%s%s", soak::screenDump(f.screen).c_str(),
                    soak::programDump(f.console.state).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::printf("soak FAILED after %ld keys (seed %llu): the console threw %s\n", soak.given(),
                    static_cast<unsigned long long>(options.seed), e.what());
        return 1;
    }
    std::printf("soak: %ld keys survived, %ld starts, %zu files on the folder, %.0f virtual seconds\n",
                soak.given(), soak.restarts(), f.folder.files.size(), f.clock.elapsed());
    return 0;
}
