// A whole console in terminal mode on the simulated card, with the axis
// records as start-up leaves them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "card/card_link.h"
#include "console/state.h"
#include "support/console_fixture.h"
#include "terminal/terminal_mode.h"

namespace terminal_test {

inline constexpr std::uint16_t kCommandPortA = 0x303;
inline constexpr std::uint16_t kCommandPortB = 0x305;
inline constexpr std::uint16_t kOutputPort = 0x307;

// Code-page-437 box characters as one-byte texts.
inline const std::string TL = "\xDA", TR = "\xBF", BL = "\xC0", BR = "\xD9", V = "\xB3",
                         TD = "\xC2", TU = "\xC1", PM = "\xF1";
inline std::string rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
inline std::string hline(int n) { return rep('\xC4', n); }

struct TerminalFixture : testing_support::ConsoleFixture {
    TerminalFixture() { console::setStartupAxisStates(console.state); }

    console::AxisState& axisA() { return console.state.axis(card::kAxisA); }
    console::AxisState& axisB() { return console.state.axis(card::kAxisB); }
    void activate(bool a, bool b) {
        axisA().active = a ? 1.0f : 0.0f;
        axisB().active = b ? 1.0f : 0.0f;
    }

    // Runs terminal mode on the keys typed so far; it stops where the
    // console next waits for a key the script does not hold.
    void runUntilScriptEnds() {
        EXPECT_THROW(terminal::runTerminalMode(console), testing_support::ScriptEnded);
    }

    // Whether every cell of row r from `from` to `to` has the colours "f/b".
    ::testing::AssertionResult coloursAre(int r, int from, int to, const std::string& fb) const {
        for (int col = from; col <= to; ++col) {
            if (colours(r, col) != fb) {
                return ::testing::AssertionFailure()
                       << "row " << r << " column " << col << " is " << colours(r, col)
                       << ", expected " << fb;
            }
        }
        return ::testing::AssertionSuccess();
    }
};

}  // namespace terminal_test
