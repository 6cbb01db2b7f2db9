// The card stops answering in the middle of an exchange: the console gives
// up on it within a bounded time, says what it says in those cases, and
// goes on handling keys with the program in memory intact.
#include <gtest/gtest.h>

#include "card/card_link.h"
#include "console/line_input.h"
#include "execution/download.h"
#include "faults/fault_console.h"
#include "shell/shell.h"

namespace faults {
namespace {

using platform::Key;
namespace scan = platform::scan;

constexpr std::uint16_t kCommandA = 0x303;

// Once the probe has begun talking to axis A, the card stops answering on
// both axes.
TEST(CardFaults, ProbeThatLosesTheCardEndsInTheAddressDialogue) {
    FaultConsole fc;
    fc.ports.strikeWhen([&] { return fc.f.ports.writesTo(kCommandA).size() >= 2; },
                  [&] {
                      fc.f.card.setAnswering(1, false);
                      fc.f.card.setAnswering(2, false);
                  });
    fc.f.keys.answer("0");  // go on without a card
    shell::startUp(fc.console);

    EXPECT_EQ(fc.console.state.DetectedAxes, 0);
    EXPECT_LT(fc.f.clock.elapsed(), 60.0) << "the probe of a silent card must give up";
    // The main screen stands again after the dialogue.
    EXPECT_NE(fc.f.row(16).find("LINE:"), std::string::npos);
    EXPECT_EQ(fc.addGoLineAndQuit(), 1);
}

TEST(CardFaults, ProbeOfACardThatStaysBusyGivesUp) {
    FaultConsole fc;
    fc.f.card.holdBusy(1, true);
    fc.f.card.holdBusy(2, true);
    fc.f.keys.answer("0");
    shell::startUp(fc.console);
    EXPECT_EQ(fc.console.state.DetectedAxes, 0);
    EXPECT_LT(fc.f.clock.elapsed(), 60.0);
    EXPECT_EQ(fc.addGoLineAndQuit(), 1);
}

// A program of a few lines; the card stops answering after the download
// has sent some bytes. The download ends, says it sent the program (card
// failures are silent), and the program in memory keeps every field but
// the card addresses it has just written.
TEST(CardFaults, DownloadToACardThatStopsAnswering) {
    for (int axis : {1, 2}) {
        SCOPED_TRACE("axis " + std::to_string(axis));
        FaultConsole fc;
        shell::startUp(fc.console);
        fc.setLine(1, "ACCL", "10");
        fc.setLine(2, "NUM", "400");
        fc.setLine(3, "GO");
        fc.setLine(4, "LOOP", "1", "3", "AGAIN");
        fc.setLine(5, "QUIT");
        const auto before = fc.lines(6);

        // About half way through the download (counted in port accesses).
        fc.f.ports.clear();
        bool struck = false;
        fc.ports.strikeWhen([&] { return fc.f.ports.accesses().size() >= 40; },
                            [&] {
                                fc.f.card.setAnswering(axis, false);
                                struck = true;
                            });
        fc.f.keys.answer(axis == 1 ? "A" : "B");
        fc.f.keys.push(Key::ch(' '));  // for the notice that the program was not sent
        const double start = fc.f.clock.elapsed();
        execution::sendProgram(fc.console);

        ASSERT_TRUE(struck) << fc.f.ports.accesses().size() << " accesses";
        EXPECT_LT(fc.f.clock.elapsed() - start, 120.0);
        EXPECT_EQ(fc.console.state.LastCardStatus, 1) << "the time-out is kept as the last card status";
        const auto after = fc.lines(6);
        for (int k = 0; k < 6; ++k) {
            console::ProgramLine expected = before[k];
            expected.cardAddress = after[k].cardAddress;
            EXPECT_EQ(after[k], expected) << "line " << k + 1;
        }
        EXPECT_TRUE(after[5].cardAddress.empty()) << "nothing past the program is written";
        EXPECT_NE(fc.f.row(20).find("F1-TERMINAL"), std::string::npos) << "the option menu is back";
        // From the option menu, F6 goes back to main mode.
        fc.f.keys.push(Key::ext(scan::F6));
        fc.f.keys.push(Key::ext(scan::F9));
        shell::runLoops(fc.console);
        EXPECT_EQ(fc.addGoLineAndQuit(), 6);
    }
}

// A host run whose card stops answering, and one whose axis stays busy in
// a FNSH: in both the run keeps reading the keyboard, so Esc stops it.
TEST(CardFaults, HostRunOnACardThatStopsAnsweringStopsOnEsc) {
    struct Case {
        const char* name;
        bool hold;  // the axis stays busy instead of falling silent
    };
    for (const Case& fault : {Case{"silent", false}, Case{"busy", true}}) {
        SCOPED_TRACE(fault.name);
        FaultConsole fc;
        shell::startUp(fc.console);
        fc.setLine(1, "NUM", "400");
        fc.setLine(2, "GO");
        fc.setLine(3, "FNSH");
        fc.setLine(4, "GOTO", "1");
        const auto before = fc.lines(5);

        // The run reads the keyboard once a pass; an empty keyboard is no
        // longer the end of the scenario.
        fc.f.keys.onEmpty([] {});
        double struckAt = -1;
        fc.f.ports.clear();
        fc.f.keys.push(Key::ext(scan::F7));
        // The fault strikes once the run has sent some bytes; Esc comes 30 s
        // after it, and the run must still take it.
        fc.ports.strikeWhen([&] { return fc.f.ports.accesses().size() >= 400; },
                            [&] {
                                if (fault.hold) fc.f.card.holdBusy(1, true);
                                else fc.f.card.setAnswering(1, false);
                                struckAt = fc.f.clock.elapsed();
                            });
        fc.f.clock.onIdle([&] {
            if (struckAt >= 0 && fc.f.clock.elapsed() > struckAt + 30 && fc.f.keys.empty()) {
                fc.f.keys.push(Key::ch(platform::kEsc));
                fc.f.keys.push(Key::ext(scan::F9));
            }
            if (fc.f.clock.elapsed() > FaultConsole::kHangBound) throw FaultConsole::Hung{};
        });
        EXPECT_NO_THROW(shell::runLoops(fc.console));
        ASSERT_GE(struckAt, 0.0) << "the fault struck during the run";
        EXPECT_LT(fc.f.clock.elapsed() - struckAt, 60.0) << "Esc is taken within a pass";
        EXPECT_EQ(fc.lines(5), before);
        EXPECT_EQ(fc.console.state.CurrentLine, 1) << "a stopped run goes back to line 1";
    }
}

// Terminal mode: the card stops answering in the middle of "N" (the index
// number's two bytes) and stays silent for the GO after it. Each command
// gives up within its handshake bounds, the console's records take the
// values as told, and the next keys are still handled.
TEST(CardFaults, TerminalCommandsToACardThatStopsAnswering) {
    FaultConsole fc;
    shell::startUp(fc.console);
    fc.f.ports.clear();
    bool struck = false;
    fc.ports.strikeWhen([&] { return fc.f.ports.writesTo(kCommandA).size() >= 2; },
                        [&] {
                            fc.f.card.setAnswering(1, false);
                            struck = true;
                        });
    fc.f.keys.push(Key::ext(scan::F6));
    fc.f.keys.push(Key::ext(scan::F1));  // terminal mode
    fc.f.keys.type("N");
    fc.f.keys.answer("4000");
    fc.f.keys.type("G");
    fc.f.keys.push(Key::ch(platform::kEsc));
    fc.f.keys.push(Key::ext(scan::F9));
    const double start = fc.f.clock.elapsed();
    ASSERT_NO_THROW(shell::runLoops(fc.console));

    EXPECT_TRUE(struck);
    EXPECT_LT(fc.f.clock.elapsed() - start, 30.0);
    EXPECT_EQ(fc.console.state.LastCardStatus, 1);
    const console::AxisState& a = fc.console.state.axis(card::kAxisA);
    EXPECT_EQ(a.indexNumber, 4000);
    EXPECT_EQ(a.position, 4000) << "the console counts the move it told the axis";
    EXPECT_TRUE(fc.f.keys.empty()) << "every key was handled";
}

}  // namespace
}  // namespace faults
