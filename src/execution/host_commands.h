// The command steps of the host-driven run: what the PC does for one program
// line, and the keyboard as the run and the single step read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/line_facts.h"

namespace execution {

// Esc, F8 and "." stop a run.
bool isStopKey(platform::Key key);

// Ctrl-C, the break key: the one key a WAIT looks for.
inline constexpr std::uint8_t kBreakKey = 3;

// The keyboard of one run or single step. The waits (FNSH for a stop key,
// WAIT for the break key) look at the keyboard while they wait; since a look
// takes the key, every other key they find is put back into the console's
// keyboard buffer, so the interpreter's next reads and, once the run or step
// has ended, the key loop that follows get them in the order typed, as if
// they had stayed in the keyboard buffer (up to its 15 keys). A stop key
// found during FNSH comes first, so the stop takes effect at once.
class RunKeys {
public:
    explicit RunKeys(platform::TypeAhead& keyboard) : keyboard_(keyboard) {}

    // The interpreter's read, without waiting: the stop key found during a
    // wait, else the oldest key put back, else the keyboard's next key.
    platform::Key read();
    // One look during a wait: true once a stop key has been typed.
    bool stopTyped();
    // One look during a WAIT: true once the break key (Ctrl-C) has been
    // typed, which then reads as a stop key; every other key is put back.
    bool breakTyped();
    // A stop key found during a wait is waiting for read().
    bool stopPending() const { return stop_.has_value(); }
    // How often a wait has looked (stopTyped, breakTyped): a wait looks
    // once for every time it found that it must go on waiting, so a count
    // that moved tells that an FNSH or a WAIT truly waited.
    long waitLooks() const { return waitLooks_; }

private:
    platform::TypeAhead& keyboard_;
    std::optional<platform::Key> stop_;
    long waitLooks_ = 0;
};

// How one performed line leaves the interpreter.
enum class CommandOutcome {
    Next,          // CurrentLine has moved on; go on
    MissingAxis,   // AXIS named an axis the card lacks; the main screen is redrawn
    Stopped,       // FNSH was abandoned by a stop key; the stop key waits in RunKeys
    OutsideStore,  // the next line would lie outside lines 1..1000; CurrentLine stays
};

// Performs the line CurrentLine for runProgram and stepProgram (QUIT is
// theirs) by the host step of its row in the command table, and moves
// CurrentLine on. A line whose command is no mnemonic of the table is not
// performed and gives Next with CurrentLine unchanged. `facts` are the
// store's, as a run keeps them from one pass to the next.
CommandOutcome performCommand(console::Console& c, RunKeys& keys, console::StoreFacts& facts);
// The same for one line, its facts read for this step alone.
CommandOutcome performCommand(console::Console& c, RunKeys& keys);

// Whether the input pattern matches the card's inputs: character k stands for
// input 7 - k; "X" reads nothing, "1" fails on an inactive input, "0" on an
// active one, anything else (also a missing character) passes once read. The
// test stops at the first position that fails.
bool inputPatternMatches(console::Console& c, std::string_view pattern);

// A value as a whole number, halves to even; held within a range every
// counter and line number can take (NaN gives 0).
long wholeNumber(double value);

// How long the "Axis number ... is not available" message stays on the
// screen before the main screen is drawn over it.
inline constexpr double kMissingAxisNoticeSeconds = 2.0;

}  // namespace execution
