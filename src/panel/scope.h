// The panel's scope: the recent past of the card as traces over time, each
// axis's position and the six outputs and inputs, drawn with half-block
// characters (two dots a cell, one above the other) on the panel's screen.
// The traces move on with the card's time of the states that come, not with
// the wall clock, so a card at rest costs the panel nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen.h"
#include "simlink/protocol.h"

namespace panel {

// The spans the keys step through, in seconds.
inline constexpr std::array<double, 9> kScopeSpans = {1, 2, 5, 10, 20, 30, 60, 120, 300};
inline constexpr std::size_t kDefaultSpan = 3;  // 10 s
// States kept: the longest span at the link's 50 states a second, with room.
inline constexpr std::size_t kMostSamples = 20000;

// What the scope keeps of one state.
struct ScopeSample {
    double time = 0.0;
    std::array<std::int64_t, 2> positions{};
    std::uint8_t inputs = 0;
    std::uint8_t outputs = 0;
    std::uint8_t forced = 0;
};

// The states of the last kScopeSpans.back() seconds of card time, oldest
// first, never more than kMostSamples.
class ScopeHistory {
public:
    void add(const simlink::CardView& card);
    void clear() { samples_.clear(); }
    const std::deque<ScopeSample>& samples() const { return samples_; }

private:
    std::deque<ScopeSample> samples_;
};

// The lowest and highest value of a trace within one column of the scope.
struct ColumnRange {
    std::int64_t low;
    std::int64_t high;
};
// A trace cut into `width` columns of equal time ending at `end`: each holds
// the values the trace had during its time (the one it had at its start
// included); none before the first sample.
template <typename ValueOf>
std::vector<std::optional<ColumnRange>> traceColumns(const std::deque<ScopeSample>& samples,
                                                     double end, double span, int width,
                                                     ValueOf valueOf);

// What the scope draws beside each input's trace.
struct InputLabel {
    std::string name;  // the machine's name; empty for a hand-switched input
    bool wired = false;
};

// Draws the traces of `history` over the last `span` seconds in rows
// `top`..`bottom` of the screen (the time scale on the last of them).
void drawScope(platform::Screen& screen, int top, int bottom, const ScopeHistory& history,
               double span, const simlink::CardView& card,
               const std::array<InputLabel, 6>& inputs);

template <typename ValueOf>
std::vector<std::optional<ColumnRange>> traceColumns(const std::deque<ScopeSample>& samples,
                                                     double end, double span, int width,
                                                     ValueOf valueOf) {
    std::vector<std::optional<ColumnRange>> columns(static_cast<std::size_t>(width));
    const double step = span / width;
    std::size_t next = 0;  // the first sample after the column's start
    std::optional<std::int64_t> carried;
    for (int c = 0; c < width; ++c) {
        const double from = end - span + c * step;
        const double to = c == width - 1 ? end : from + step;
        while (next < samples.size() && samples[next].time <= from) {
            carried = valueOf(samples[next]);
            ++next;
        }
        std::optional<ColumnRange> range;
        if (carried) range = ColumnRange{*carried, *carried};
        for (; next < samples.size() && samples[next].time <= to; ++next) {
            const std::int64_t value = valueOf(samples[next]);
            if (!range) range = ColumnRange{value, value};
            range->low = std::min(range->low, value);
            range->high = std::max(range->high, value);
            carried = value;
        }
        columns[static_cast<std::size_t>(c)] = range;
    }
    return columns;
}

}  // namespace panel
