// The panel's scope: the recent past of the card as traces over time, each
// axis's position and the six outputs and inputs, drawn with half-block
// characters (two dots a cell, one above the other) on the panel's screen.
// The traces move on with the card's time of the states that come, not with
// the wall clock, so a card at rest costs the panel nothing.
#pragma once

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
// Changes closer together than this are kept as one sample that still
// shows each of them (the narrowest column of the shortest span on the
// widest terminal is wider): a fast signal costs at most one sample a
// millisecond.
inline constexpr double kScopeResolution = 0.001;
// Samples kept: the longest span at one a millisecond, at the most.
inline constexpr std::size_t kMostSamples = 300000;

struct ScopeSample;

// What every trace did within a stretch of time (a column of the scope):
// each axis's lowest and highest position, and per register the bits that
// were 1 at some moment (any) and those that were 1 throughout (all).
struct ScopeColumn {
    std::array<std::int64_t, 2> lowest{};
    std::array<std::int64_t, 2> highest{};
    std::uint8_t inputsAny = 0, inputsAll = 0;
    std::uint8_t outputsAny = 0, outputsAll = 0;
    std::uint8_t forcedAny = 0;
    // The stretch of a sample's own values alone.
    static ScopeColumn of(const ScopeSample& sample);
    // Adds what `sample` holds, the changes folded into it included.
    void take(const ScopeSample& sample);
    void take(const ScopeColumn& other);
};

// What the scope keeps of one state or change: the values from `time` on.
struct ScopeSample {
    double time = 0.0;
    std::array<std::int64_t, 2> positions{};
    std::uint8_t inputs = 0;
    std::uint8_t outputs = 0;
    std::uint8_t forced = 0;
    // When later changes within kScopeResolution were folded into this
    // sample (the values above are then the last of them): all they did
    // from `time` on. None for a sample of one change.
    std::optional<ScopeColumn> folded;
};

// The states and changes of the last kScopeSpans.back() seconds of card
// time, oldest first, never more than kMostSamples.
class ScopeHistory {
public:
    void add(const simlink::CardView& card);
    void add(const simlink::IoView& change);
    void add(ScopeSample sample);
    void clear() { samples_.clear(); }
    const std::deque<ScopeSample>& samples() const { return samples_; }

private:
    std::deque<ScopeSample> samples_;
};

// The span of `span` seconds ending at `end` cut into `width` columns of
// equal time: each holds the values of its time, the one in force at its
// start included; none before the first sample. One pass over the samples
// of the span.
std::vector<std::optional<ScopeColumn>> scopeColumns(const std::deque<ScopeSample>& samples,
                                                     double end, double span, int width);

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

}  // namespace panel
