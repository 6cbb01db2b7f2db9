// The scope's history and traces, without a terminal.
#include <gtest/gtest.h>

#include "panel/panel.h"
#include "panel/scope.h"

namespace {

using panel::ScopeHistory;
using panel::ScopeSample;

simlink::CardView stateAt(double time, std::int64_t positionA, std::uint8_t inputs = 0,
                          std::uint8_t forced = 0) {
    simlink::CardView card;
    card.time = time;
    card.axes[0] = {"A", true, positionA, false, false, false, 400, true, 402, 1019};
    card.axes[1] = {"B", false, 0, false, false, false, 0, true, 402, 1019};
    card.inputsOn = inputs;
    card.forced = forced;
    card.wired = forced;
    return card;
}

TEST(ScopeHistory, KeepsTheLongestSpanAndNoMoreThanItsBound) {
    ScopeHistory history;
    const double longest = panel::kScopeSpans.back();
    for (int i = 0; i <= 1000; ++i) history.add(stateAt(i, i));  // one a second
    const auto& samples = history.samples();
    // The oldest kept is the last one at or before the span's start: it
    // gives the trace's value there.
    EXPECT_EQ(samples.front().time, 1000 - longest);
    EXPECT_EQ(samples.back().time, 1000);

    // A minute of changes ten a millisecond, I1 on at every second one:
    // folded to a sample a millisecond, each showing I1 both on and off.
    for (int i = 1; i <= 600000; ++i) {
        history.add(stateAt(1000 + i * 1e-4, 0, i % 2 == 0 ? 0x01 : 0));
    }
    std::size_t recent = 0;
    for (const ScopeSample& sample : history.samples()) {
        if (sample.time <= 1000 || &sample == &history.samples().back()) continue;
        ++recent;
        ASSERT_TRUE(sample.folded) << sample.time;
        EXPECT_EQ(sample.folded->inputsAny, 0x01) << sample.time;
        EXPECT_EQ(sample.folded->inputsAll, 0x00) << sample.time;
    }
    EXPECT_GE(recent, 50000u);
    EXPECT_LE(recent, 60001u);
    EXPECT_LE(history.samples().size(), panel::kMostSamples);

    history.add(stateAt(0.5, 7));  // a new console's clock starts again
    ASSERT_EQ(history.samples().size(), 1u);
    EXPECT_EQ(history.samples().front().positions[0], 7);
}

// Ten columns of one second each, ending at 10 s.
TEST(ScopeTrace, EachColumnHoldsTheValuesOfItsTime) {
    std::deque<ScopeSample> samples;
    for (auto [time, position] : {std::pair{2.0, 5}, {2.5, 9}, {2.7, 1}, {6.0, 4}, {10.0, 8}}) {
        ScopeSample sample;
        sample.time = time;
        sample.positions[0] = position;
        samples.push_back(sample);
    }
    const auto columns = panel::scopeColumns(samples, 10.0, 10.0, 10);
    ASSERT_EQ(columns.size(), 10u);
    EXPECT_FALSE(columns[0]) << "before the first sample";
    const struct {
        std::size_t column;
        std::int64_t low, high;
    } expected[] = {{1, 5, 5}, {2, 1, 9}, {3, 1, 1}, {5, 1, 4}, {6, 4, 4}, {8, 4, 4}, {9, 4, 8}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.column);
        ASSERT_TRUE(columns[e.column]);
        EXPECT_EQ(columns[e.column]->lowest[0], e.low);
        EXPECT_EQ(columns[e.column]->highest[0], e.high);
    }

    // A shorter span starts from the value the trace had at its start.
    const auto recent = panel::scopeColumns(samples, 10.0, 4.5, 3);
    ASSERT_TRUE(recent[0] && recent[2]);
    EXPECT_EQ(recent[0]->lowest[0], 1);
    EXPECT_EQ(recent[0]->highest[0], 4);
    EXPECT_EQ(recent[2]->highest[0], 8);
}

// A move from 0 to 1000 over the span and I2 switched on half-way: the
// position rises from the band's bottom to its top, I2 is low, then a full
// cell where it changed, then high; the keys change the span the title says.
TEST(ScopeScreen, DrawsPositionAndInputsOverTheSpan) {
    panel::PanelModel model;
    model.connected = true;
    model.take(simlink::MachineView{{{2, "CLAMP CLOSED", "output"}}});
    for (int i = 0; i <= 100; ++i) {
        const double time = i * 0.1;
        model.take(stateAt(time, i * 10, time >= 5.0 ? 0x02 : 0, time >= 5.0 ? 0x02 : 0));
    }
    model.view = panel::View::Scope;
    platform::Screen screen;
    panel::draw(model, screen);
    EXPECT_NE(screen.rowText(2).find("SCOPE   LAST 10 s"), std::string::npos) << screen.rowText(2);

    // Axis A alone: its band fills rows 3 to 11, the signals rows 12 to 23.
    const int traceLeft = 18, traceRight = 79;
    EXPECT_NE(screen.rowText(3).find("1000"), std::string::npos) << screen.rowText(3);
    EXPECT_EQ(screen.cell(11, traceLeft).code, 220) << "0 is the band's lowest dot";
    EXPECT_EQ(screen.cell(3, traceRight).code, 223) << "1000 its highest";
    for (int row = 4; row <= 11; ++row) EXPECT_EQ(screen.cell(row, traceRight).code, ' ') << row;

    const int i2 = 12 + 6 + 1;
    EXPECT_EQ(screen.rowText(i2, 1, 16), " I2 CLAMP CLOSED");
    EXPECT_EQ(screen.cell(i2, 17).code, 'F') << "forced now";
    EXPECT_EQ(screen.cell(i2, traceLeft).code, 220);
    EXPECT_EQ(screen.cell(i2, traceRight).code, 223);
    EXPECT_EQ(screen.cell(i2, traceRight).fg, 14) << "forced: yellow";
    int edges = 0;
    for (int col = traceLeft; col <= traceRight; ++col) edges += screen.cell(i2, col).code == 219;
    EXPECT_EQ(edges, 1);
    EXPECT_EQ(screen.cell(i2 - 1, traceRight).code, 220) << "I1 stays low";
    EXPECT_NE(screen.rowText(24).find("-10 s"), std::string::npos);

    for (int press = 0; press < 20; ++press) panel::apply({panel::KeyAction::Kind::LongerSpan}, model);
    panel::draw(model, screen);
    EXPECT_NE(screen.rowText(2).find("LAST 300 s"), std::string::npos) << screen.rowText(2);
    EXPECT_EQ(screen.cell(i2, traceLeft).code, ' ') << "no history so far back";
    for (int press = 0; press < 20; ++press) panel::apply({panel::KeyAction::Kind::ShorterSpan}, model);
    panel::draw(model, screen);
    EXPECT_NE(screen.rowText(2).find("LAST 1 s"), std::string::npos) << screen.rowText(2);
}

// A pulse of 100 us on I1 and of 300 us on O2, told as io changes between
// states a second apart: each is a full cell in its column, low elsewhere.
TEST(ScopeScreen, DrawsAnEdgeShorterThanAColumn) {
    panel::PanelModel model;
    model.connected = true;
    for (int i = 0; i <= 10; ++i) {
        model.take(stateAt(i, 0));
        if (i == 5) {
            model.take(simlink::IoView{5.2, 0x01, 0, 0, {0, 0}});
            model.take(simlink::IoView{5.2001, 0, 0, 0, {0, 0}});
        }
        if (i == 7) {
            model.take(simlink::IoView{7.5, 0, 0x02, 0, {0, 0}});
            model.take(simlink::IoView{7.5003, 0, 0, 0, {0, 0}});
        }
    }
    model.view = panel::View::Scope;
    platform::Screen screen;
    panel::draw(model, screen);
    const int traceLeft = 18, traceRight = 79;
    const int o2 = 12 + 1, i1 = 12 + 6;
    for (const int row : {o2, i1}) {
        SCOPED_TRACE(row);
        int full = 0, low = 0;
        for (int col = traceLeft; col <= traceRight; ++col) {
            full += screen.cell(row, col).code == 219;
            low += screen.cell(row, col).code == 220;
        }
        EXPECT_EQ(full, 1);
        EXPECT_EQ(low, traceRight - traceLeft);
    }
}

}  // namespace
