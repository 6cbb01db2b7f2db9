/*
 * Keeps a timed history of a card's inputs, outputs and axis positions and draws it as traces on a
 * text screen. Each state or change becomes a sample in ScopeHistory, which folds together samples
 * that lie too close in time and drops old ones. To draw, scopeColumns reduces the samples to one
 * optional ScopeColumn per screen column, and the band and signal helpers turn those into
 * half-block cells. The right edge is the newest sample's time, so the picture stands still while
 * no sample arrives. Samples must stay in time order, because scopeColumns finds its start by
 * binary search.
 */
#include "panel/scope.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "panel/cells.h"

namespace panel {

namespace {

using namespace cells;
using platform::Screen;

constexpr int kLabelWidth = 16;  // " I1 CLAMP CLOSED", then the forced mark
// The column between the labels and the traces, 17, holds the forced mark, so traces start at 18.
constexpr int kTraceLeft = kLabelWidth + 2;
constexpr int kSignals = 12;     // O1..O6, I1..I6
constexpr std::array<int, 2> kAxisColours = {kYellow, kLightCyan};

std::string seconds(double value) { return format("%g s", value); }

std::string rightAligned(const std::string& text, int width) {
    const auto most = static_cast<std::size_t>(width);
    if (text.size() >= most) return text.substr(0, most);
    return std::string(most - text.size(), ' ') + text;
}

// A cell of two dots, the upper and the lower one.
std::uint8_t dotsCell(bool upper, bool lower) {
    if (upper && lower) return kFullBlock;
    if (upper) return kUpperHalf;
    return lower ? kLowerHalf : ' ';
}

using Columns = std::vector<std::optional<ScopeColumn>>;

// An axis's position in `rows` rows from `top`: two dots a row, scaled to
// the lowest and highest position the columns show.
void drawPositionBand(Screen& screen, int top, int rows, const Columns& columns,
                      const simlink::AxisView& axis, std::size_t axisIndex) {
    // The zeros are placeholders: `any` makes the first filled column set both bounds. Otherwise
    // positions 500 to 900 would be scaled from 0.
    std::int64_t low = 0, high = 0;
    bool any = false;
    for (const auto& column : columns) {
        if (!column) continue;
        low = any ? std::min(low, column->lowest[axisIndex]) : column->lowest[axisIndex];
        high = any ? std::max(high, column->highest[axisIndex]) : column->highest[axisIndex];
        any = true;
    }
    const int colour = kAxisColours[axisIndex];
    put(screen, top, 2, axis.name, colour);
    if (!any) return;
    put(screen, top, 4, rightAligned(std::to_string(high), kLabelWidth - 3), kGrey);
    // The lowest value is left out when a single row would make it overwrite the highest, or when
    // both are equal.
    if (rows > 1 && low != high) {
        put(screen, top + rows - 1, 4, rightAligned(std::to_string(low), kLabelWidth - 3), kGrey);
    }

    const int dots = 2 * rows;
    // Dots count from 0 at the bottom, and the added half rounds to the nearest. With 4 rows (8
    // dots) and positions 0 to 700, 300 gives 3 and 700 gives 7. A flat trace sits at dot 4, which
    // also avoids dividing by zero.
    const auto dotOf = [&](std::int64_t value) {
        if (high == low) return dots / 2;
        return static_cast<int>(static_cast<long double>(value - low) * (dots - 1) /
                                    static_cast<long double>(high - low) +
                                0.5L);
    };
    screen.setColours(colour, kBlack);
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto& column = columns[c];
        if (!column) continue;
        const int from = dotOf(column->lowest[axisIndex]), to = dotOf(column->highest[axisIndex]);
        for (int r = 0; r < rows; ++r) {
            // Row 0 is the top one, so it holds the highest dots. With 4 rows and a column
            // spanning dots 3 to 6, row 0 shows its lower half, row 1 is full, row 2 shows its
            // upper half and row 3 stays untouched.
            const int lowerDot = 2 * (rows - 1 - r);
            const bool lower = lowerDot >= from && lowerDot <= to;
            const bool upper = lowerDot + 1 >= from && lowerDot + 1 <= to;
            if (!lower && !upper) continue;
            screen.locate(top + r, kTraceLeft + static_cast<int>(c));
            screen.putChar(dotsCell(upper, lower));
        }
    }
}

// One output or input as a logic trace: high in the upper half of its row,
// low in the lower half, a full cell where it changed within the column;
// yellow while a client forced it.
void drawSignal(Screen& screen, int row, const Columns& columns, bool output, int number,
                int colour) {
    const auto bit = static_cast<std::uint8_t>(1u << (number - 1));
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto& column = columns[c];
        if (!column) continue;
        const bool high = ((output ? column->outputsAny : column->inputsAny) & bit) != 0;
        // A bit missing from the "all" mask was off at least once in the column. With the "any"
        // bit also set, the signal was both on and off, which draws the full cell.
        const bool low = ((output ? column->outputsAll : column->inputsAll) & bit) == 0;
        const bool forced = !output && (column->forcedAny & bit) != 0;
        screen.setColours(forced ? kYellow : (high ? colour : kDarkGrey), kBlack);
        screen.locate(row, kTraceLeft + static_cast<int>(c));
        screen.putChar(high && low ? kFullBlock : (high ? kUpperHalf : kLowerHalf));
    }
}

void drawSignalLabels(Screen& screen, int row, const simlink::CardView& card,
                      const std::array<InputLabel, 6>& inputs) {
    for (int n = 1; n <= 6; ++n) {
        put(screen, row + n - 1, 2, "O" + std::to_string(n), kLightRed);
        const InputLabel& label = inputs[static_cast<std::size_t>(n - 1)];
        const int inputRow = row + 5 + n;
        put(screen, inputRow, 2, "I" + std::to_string(n), kLightGreen);
        // Twelve characters from column 5 end at column 16, just short of the forced mark.
        if (!label.name.empty()) put(screen, inputRow, 5, label.name.substr(0, 12), kCyan);
        // The mark follows the card's present state, while the yellow in the trace follows the
        // recorded samples, so a trace can stay yellow after the mark has gone.
        if ((card.forced >> (n - 1)) & 1) put(screen, inputRow, kLabelWidth + 1, "F", kYellow);
    }
}

void drawTimeScale(Screen& screen, int row, int width, double span) {
    put(screen, row, kTraceLeft, seconds(-span), kGrey);
    const std::string middle = seconds(-span / 2);
    put(screen, row, kTraceLeft + width / 2 - static_cast<int>(middle.size()) / 2, middle, kGrey);
    put(screen, row, kTraceLeft + width - 3, "0 s", kGrey);
}

}  // namespace

// Uses the sample's own final values and ignores what was folded into it: lowest equals highest,
// and "any" equals "all".
ScopeColumn ScopeColumn::of(const ScopeSample& sample) {
    return {sample.positions, sample.positions, sample.inputs, sample.inputs,
            sample.outputs,   sample.outputs,   sample.forced};
}

// A folded sample brings its whole stretch, so a pulse shorter than the resolution still widens
// the column.
void ScopeColumn::take(const ScopeSample& sample) { take(sample.folded ? *sample.folded : of(sample)); }

void ScopeColumn::take(const ScopeColumn& other) {
    for (std::size_t i = 0; i < lowest.size(); ++i) {
        lowest[i] = std::min(lowest[i], other.lowest[i]);
        highest[i] = std::max(highest[i], other.highest[i]);
    }
    inputsAny |= other.inputsAny;
    inputsAll &= other.inputsAll;
    outputsAny |= other.outputsAny;
    outputsAll &= other.outputsAll;
    forcedAny |= other.forcedAny;
}

// Each column covers the time after its start up to and including its end. With end 20, span 10
// and width 5, samples at 9 and 13 give column 0 the values of 9, column 1 both, and columns 2 to
// 4 those of 13. Columns that end before the first sample stay empty.
std::vector<std::optional<ScopeColumn>> scopeColumns(const std::deque<ScopeSample>& samples,
                                                     double end, double span, int width) {
    std::vector<std::optional<ScopeColumn>> columns(static_cast<std::size_t>(width));
    const double step = span / width;
    // The last sample at or before the span's start gives the first column's
    // values there; older ones are not looked at.
    const auto after = std::upper_bound(
        samples.begin(), samples.end(), end - span,
        [](double time, const ScopeSample& sample) { return time < sample.time; });
    auto next = static_cast<std::size_t>(
        std::distance(samples.begin(), after == samples.begin() ? after : after - 1));
    const ScopeSample* carried = nullptr;  // the last sample before the column
    for (int c = 0; c < width; ++c) {
        const double from = end - span + c * step;
        // The last column ends exactly at `end`, since a rounded sum could fall just short and
        // lose the newest sample.
        const double to = c == width - 1 ? end : from + step;
        for (; next < samples.size() && samples[next].time <= from; ++next) {
            carried = &samples[next];
        }
        // A sample carried in from before gives its last values; one within
        // the column all it holds.
        std::optional<ScopeColumn> column;
        // Starting from the carried values fills columns without samples and makes a change show
        // against the value before it.
        if (carried != nullptr) column = ScopeColumn::of(*carried);
        for (; next < samples.size() && samples[next].time <= to; ++next) {
            const ScopeSample& sample = samples[next];
            if (column) {
                column->take(sample);
            } else {
                column = sample.folded ? *sample.folded : ScopeColumn::of(sample);
            }
            carried = &sample;
        }
        columns[static_cast<std::size_t>(c)] = column;
    }
    return columns;
}

void ScopeHistory::add(const simlink::CardView& card) {
    ScopeSample sample;
    sample.time = card.time;
    for (std::size_t i = 0; i < sample.positions.size(); ++i) {
        sample.positions[i] = card.axes[i].position;
    }
    sample.inputs = card.inputsOn;
    sample.outputs = card.outputs;
    sample.forced = card.forced;
    add(sample);
}

void ScopeHistory::add(const simlink::IoView& change) {
    ScopeSample sample;
    sample.time = change.time;
    sample.positions = change.positions;
    sample.inputs = change.inputsOn;
    sample.outputs = change.outputs;
    sample.forced = change.forced;
    add(sample);
}

void ScopeHistory::add(ScopeSample sample) {
    // A time that runs backwards starts the history afresh, which keeps the samples sorted for the
    // search in scopeColumns.
    if (!samples_.empty() && sample.time < samples_.back().time) samples_.clear();
    if (!samples_.empty() && sample.time - samples_.back().time < kScopeResolution) {
        // Folded into the last sample: its values become this one's, and
        // what it shows of its stretch takes this one in.
        ScopeSample& last = samples_.back();
        ScopeColumn folded = last.folded ? *last.folded : ScopeColumn::of(last);
        folded.take(sample);
        // Keeping the earlier time limits the fold to one resolution's length. If it moved along,
        // a steady stream of close samples would fold into a single one without end.
        sample.time = last.time;
        sample.folded = folded;
        last = sample;
        return;
    }
    samples_.push_back(std::move(sample));
    // The oldest is kept while the next one is still older than the longest
    // span: it gives the value at the span's start.
    const double oldest = samples_.back().time - kScopeSpans.back();
    // With a longest span of 60, a newest time of 100 and older samples at 30, 39 and 45, the
    // limit is 40: 30 goes because 39 already covers the start, and 39 stays because 45 is later.
    while (samples_.size() > kMostSamples ||
           (samples_.size() > 1 && samples_[1].time <= oldest)) {
        samples_.pop_front();
    }
}

void drawScope(Screen& screen, int top, int bottom, const ScopeHistory& history, double span,
               const simlink::CardView& card, const std::array<InputLabel, 6>& inputs) {
    const int width = screen.cols() - kTraceLeft;
    // The signals fill the twelve rows above `bottom`, the time scale takes `bottom` itself, and
    // the positions get what is left from `top`.
    const int signalTop = bottom - kSignals;
    drawSignalLabels(screen, signalTop, card, inputs);
    drawTimeScale(screen, bottom, width, span);
    std::vector<std::size_t> fitted;
    // The original axis indices are kept, since positions and colours are looked up by them even
    // when an earlier axis is not fitted.
    for (std::size_t i = 0; i < card.axes.size(); ++i) {
        if (card.axes[i].fitted) fitted.push_back(i);
    }
    const int positionRows = signalTop - top;
    const auto& samples = history.samples();
    if (samples.empty()) return;
    const Columns columns = scopeColumns(samples, samples.back().time, span, width);
    for (int n = 1; n <= 6; ++n) {
        drawSignal(screen, signalTop + n - 1, columns, true, n, kLightRed);
        drawSignal(screen, signalTop + 5 + n, columns, false, n, kLightGreen);
    }
    // With fewer rows than fitted axes a band would have no height, so the positions are left out
    // and the signals remain.
    if (fitted.empty() || positionRows < static_cast<int>(fitted.size())) return;
    // Rows that do not divide evenly stay blank below the last band: 11 rows for two axes give 5
    // each and one spare.
    const int bandRows = positionRows / static_cast<int>(fitted.size());
    int bandTop = top;
    for (std::size_t axisIndex : fitted) {
        drawPositionBand(screen, bandTop, bandRows, columns, card.axes[axisIndex], axisIndex);
        bandTop += bandRows;
    }
}

}  // namespace panel
