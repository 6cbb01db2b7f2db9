// Faults the fuzzers and the soak found, each shown by the input that
// exposed it.
#include <gtest/gtest.h>

#include "execution/host_commands.h"
#include "execution/host_run.h"
#include "faults/fault_console.h"
#include "platform/key_decoder.h"

namespace faults {
namespace {

using platform::Key;
namespace scan = platform::scan;

std::vector<Key> decode(std::string_view bytes) {
    platform::KeyDecoder decoder;
    for (unsigned char b : bytes) decoder.feed(b);
    decoder.timeout();
    std::vector<Key> keys;
    while (std::optional<Key> key = decoder.next()) keys.push_back(*key);
    return keys;
}

// A key sequence whose number has more digits than any key's: its value
// used to overflow (undefined behaviour), and 4294967307 wrapped round to
// 11, the number of F1.
TEST(FoundFaults, KeySequenceWithAnOverlongNumberIsNoKey) {
    for (std::string_view sequence : {"\x1b[4294967307~", "\x1b[8888888888A", "\x1b[99999999999;5~"}) {
        SCOPED_TRACE(std::string(sequence.substr(1)));
        const std::vector<Key> keys = decode(std::string(sequence) + "x");
        ASSERT_EQ(keys.size(), 1u) << "only the character after the sequence";
        EXPECT_EQ(keys[0], Key::ch('x'));
    }
    // Numbers of ordinary length still name their keys.
    EXPECT_EQ(decode("\x1b[11~"), std::vector<Key>{Key::ext(scan::F1)});
    EXPECT_EQ(decode("\x1b[1;5A"), std::vector<Key>{Key::ext(scan::Up)});
}

// A WAIT whose time no run could sit out (the editor takes any value from
// 0 up; "7D3" is 7000 s, "1E30" for ever) held the console with no key to
// end it. The stop keys still act only once a wait is over, but the break
// key (Ctrl-C) ends the wait and the run at once.
TEST(FoundFaults, BreakKeyEndsAWaitNoRunCouldSitOut) {
    for (const char* seconds : {"1E30", "7D3"}) {
        SCOPED_TRACE(seconds);
        FaultConsole fc;
        shell::startUp(fc.console);
        fc.setLine(1, "WAIT", seconds);
        fc.setLine(2, "ACCL", "9");
        fc.f.keys.onEmpty([] {});
        const double start = fc.f.clock.elapsed();
        fc.f.clock.onIdle([&] {
            if (fc.f.clock.elapsed() - start > 30 && fc.f.keys.empty()) {
                fc.f.keys.push(Key::ch(execution::kBreakKey));
            }
            if (fc.f.clock.elapsed() > FaultConsole::kHangBound) throw FaultConsole::Hung{};
        });
        EXPECT_EQ(execution::runProgram(fc.console), console::Flow::MainMode);
        EXPECT_LT(fc.f.clock.elapsed() - start, 31.0);
        EXPECT_EQ(fc.console.state.CurrentLine, 1) << "a stopped run goes back to line 1";
    }
}

// A single step on a QUIT line before any run gives CurrentLine the start
// line of a run that never was: 0. Cursor up then went on to -1, -2, ...,
// and insert mode, finding no slot there, refused with "PROGRAM IS FULL
// (1000 LINES)" on a program of two lines. Line 0 now counts as the line
// before line 1 for the listing keys and the editor.
TEST(FoundFaults, LineZeroAfterAStepOnQuitIsTheLineBeforeLineOne) {
    FaultConsole fc;
    shell::startUp(fc.console);
    fc.setLine(1, "GO");
    fc.setLine(2, "QUIT");
    fc.console.state.CurrentLine = 2;
    fc.f.keys.push(Key::ext(scan::F6));  // the option menu
    fc.f.keys.push(Key::ext(scan::F2));  // a single step on the QUIT line
    fc.f.keys.push(Key::ext(scan::F1));  // insert in front of line 0, that is line 1
    fc.f.keys.type("N");
    fc.f.keys.answer("400");
    fc.f.keys.answer("");  // no comment
    fc.f.keys.push(Key::ch(platform::kEsc));
    fc.f.keys.push(Key::ext(scan::F9));
    ASSERT_NO_THROW(shell::runLoops(fc.console));
    EXPECT_EQ(fc.console.state.Store.at(1).command, "NUM");
    EXPECT_EQ(fc.console.state.Store.at(2).command, "GO");
    EXPECT_EQ(fc.console.state.Store.at(3).command, "QUIT");
    EXPECT_EQ(fc.console.state.Store.at(0).command, "") << "slot 0 is never written";

    fc.console.state.CurrentLine = 3;
    fc.f.keys.push(Key::ext(scan::F6));
    fc.f.keys.push(Key::ext(scan::F2));  // line 0 again
    fc.f.keys.push(Key::ext(scan::Up));
    fc.f.keys.push(Key::ext(scan::Up));
    fc.f.keys.push(Key::ext(scan::F3));  // nothing to delete before line 1: deletes line 1
    fc.f.keys.push(Key::ext(scan::F9));
    ASSERT_NO_THROW(shell::runLoops(fc.console));
    EXPECT_EQ(fc.console.state.CurrentLine, 1);
    EXPECT_EQ(fc.console.state.ListingRow, 1);
    EXPECT_EQ(fc.console.state.Store.at(1).command, "GO");
    EXPECT_EQ(fc.console.state.Store.at(2).command, "QUIT");
}

}  // namespace
}  // namespace faults
