// Something the console's waits look after besides the time: the terminal
// (its keys and its paint), the simulated card's live link, the trace file.
// A wait services every source, then sleeps until the first of its own
// deadline, a source's deadline or input on a source's handle (wait.h).
// Sources are registered with the clock's WaitSet: clock.waits().add(source).
#pragma once

#include <limits>
#include <vector>

namespace platform {

inline constexpr double kNoDeadline = std::numeric_limits<double>::infinity();

// However busy the console is (a host run whose every pass talks to the card
// never waits), its polls service the sources at least this often, in
// seconds, so the screen and the live link never fall behind by more.
inline constexpr double kServiceInterval = 0.05;

#ifdef _WIN32
using WaitHandle = void*;  // a HANDLE that is signalled while input waits
#else
using WaitHandle = int;    // a file descriptor that polls readable while input waits
#endif

class WaitSource {
public:
    virtual ~WaitSource() = default;
    // Appends the handles whose input must end a wait at once.
    virtual void wakeHandles(std::vector<WaitHandle>& handles) { (void)handles; }
    // The earliest moment (Clock::elapsed() seconds) at which the source has
    // work of its own (a paint due, a message held back, a buffer to write);
    // kNoDeadline when it has none.
    virtual double nextDeadline(double now) {
        (void)now;
        return kNoDeadline;
    }
    // True while the source holds input taken from its handles that the
    // console has not read yet (a key decoded, waiting for the keyboard
    // poll): a wait that takes keys then does not sleep.
    virtual bool holdsInput() { return false; }
    // Does what is due at `now`: takes the input waiting on its handles,
    // paints, sends, writes. Never blocks. Registered sources are serviced
    // before every wait sleeps and, on the busy path, every kServiceInterval.
    virtual void service(double now) = 0;
};

}  // namespace platform
