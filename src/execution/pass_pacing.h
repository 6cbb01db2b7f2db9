// The pace of a host run that goes round without waiting for anything: a
// GOTO loop that sends nothing or the same settings again, an UNTL or INPT
// polling inputs that stay as they are. The console's run and `indexcon
// simulate` run the same interpreter, so this one rule paces both.
#pragma once

#include "platform/clock.h"

namespace execution {

// Passes in a row that wait for nothing before the run is paced: a poll
// that lasts a moment runs at full speed, one that lasts hours costs next
// to nothing.
inline constexpr long kIdlePassesBeforePacing = 1000;
// A paced pass that is not still (it sends the card what it sent before,
// or, under a virtual clock, did work in no time) waits this long at most,
// the time a pass is given on the PC, so that such a run still reaches
// later moments. A pass that lasted this long by itself waited enough.
inline constexpr double kPassSeconds = 0.001;
// On a card that cannot tell when it next changes (real ports), a paced
// still pass waits this long at most: shorter than the shortest input
// pulse a busy poll catches for sure (0.1 ms), so the run still sees it.
// Every pass keeps its own port reads.
inline constexpr double kPortPassSeconds = 50e-6;

// What one pass did, as the interpreter saw it.
struct PassFacts {
    // It changed nothing and the next one, on the same inputs, will change
    // nothing either.
    bool still = false;
    // It did what a loop is run for: changed the outputs, moved a loop
    // counter, waited for a move or a WAIT, or went another way than the
    // last pass from its line because the inputs changed. A pass that only
    // sends settings, jumps or reads inputs that lead the usual way does
    // not work.
    bool worked = false;
};

class PassPacer {
public:
    explicit PassPacer(platform::Clock& clock) : clock_(clock) {}
    // However the run ends, the card is seen at the clock's time again.
    ~PassPacer() { clock_.waits().seeCardNow(); }
    PassPacer(const PassPacer&) = delete;
    PassPacer& operator=(const PassPacer&) = delete;

    // Called after every pass of a run. A pass idles when it did not work,
    // or worked in no time at all (only a virtual clock stands still while
    // the card takes bytes), and lasted less than kPassSeconds. Once
    // kIdlePassesBeforePacing passes in a row have idled, each further idle
    // pass waits:
    //  * when the passes have been still as long: for a key or the card's
    //    next change; on the simulated card that is its forecast (an input
    //    set, a move ending), so a run waiting on an input costs nothing,
    //    and the pass it wakes reads the card as of that change; on a card
    //    that cannot tell, for kPortPassSeconds at most;
    //  * otherwise (a loop that sends the card the same settings again and
    //    again, or did work in no time) for a key, the card's next change
    //    or kPassSeconds, whichever comes first (kPortPassSeconds on a card
    //    that cannot tell).
    void afterPass(PassFacts pass);

private:
    platform::Clock& clock_;
    long stillPasses_ = 0;  // still passes in a row
    long idlePasses_ = 0;   // passes in a row that idled
    double lastPassEnd_ = -1.0;
};

}  // namespace execution
