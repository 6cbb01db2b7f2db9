// The pace of a host run that goes round without waiting for anything: a
// GOTO loop that sends nothing, an UNTL or INPT polling inputs that stay as
// they are. The console's run and `indexcon simulate` run the same
// interpreter, so this one rule paces both.
#pragma once

#include "platform/clock.h"

namespace execution {

// Passes in a row that wait for nothing before the run is paced: a poll
// that lasts a moment runs at full speed, one that lasts hours costs next
// to nothing.
inline constexpr long kIdlePassesBeforePacing = 1000;
// On a card that cannot tell when it next changes (real ports), a paced
// pass waits this long at most, so the run still sees an input change
// within it; every pass keeps its own port reads.
inline constexpr double kPassSeconds = 0.001;

class PassPacer {
public:
    // Called after every pass of a run; `still` when the pass changed
    // nothing and the next one, on the same inputs, will change nothing
    // either. Once kIdlePassesBeforePacing passes in a row have been still,
    // or have done work in no time at all, each further one waits:
    //  * a still pass for a key or the card's next change; on the simulated
    //    card that is its forecast (an input set, a move ending), so a run
    //    waiting on an input costs nothing; on a card that cannot tell, for
    //    kPassSeconds at most;
    //  * a pass that did work in no time (only a virtual clock stands still
    //    while the card takes bytes) for kPassSeconds, the time a pass is
    //    given on the PC, so that such a run still reaches later moments.
    void afterPass(platform::Clock& clock, bool still);

private:
    long stillPasses_ = 0;     // still passes in a row
    long timelessPasses_ = 0;  // passes in a row that worked in no time
    double lastPassEnd_ = -1.0;
};

}  // namespace execution
