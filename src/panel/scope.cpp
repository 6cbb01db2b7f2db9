#include "panel/scope.h"

#include <string>

#include "panel/cells.h"

namespace panel {

namespace {

using namespace cells;
using platform::Screen;

constexpr int kLabelWidth = 16;  // " I1 CLAMP CLOSED", then the forced mark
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

// An axis's position in `rows` rows from `top`: two dots a row, scaled to
// the lowest and highest position the columns show.
void drawPositionBand(Screen& screen, int top, int rows, int width, const ScopeHistory& history,
                      double span, const simlink::AxisView& axis, std::size_t axisIndex) {
    const auto& samples = history.samples();
    const double end = samples.back().time;
    const auto columns = traceColumns(samples, end, span, width, [axisIndex](const ScopeSample& s) {
        return s.positions[axisIndex];
    });
    std::int64_t low = 0, high = 0;
    bool any = false;
    for (const auto& column : columns) {
        if (!column) continue;
        low = any ? std::min(low, column->low) : column->low;
        high = any ? std::max(high, column->high) : column->high;
        any = true;
    }
    const int colour = kAxisColours[axisIndex];
    put(screen, top, 2, axis.name, colour);
    if (!any) return;
    put(screen, top, 4, rightAligned(std::to_string(high), kLabelWidth - 3), kGrey);
    if (rows > 1 && low != high) {
        put(screen, top + rows - 1, 4, rightAligned(std::to_string(low), kLabelWidth - 3), kGrey);
    }

    const int dots = 2 * rows;
    const auto dotOf = [&](std::int64_t value) {
        if (high == low) return dots / 2;
        return static_cast<int>(static_cast<long double>(value - low) * (dots - 1) /
                                    static_cast<long double>(high - low) +
                                0.5L);
    };
    screen.setColours(colour, kBlack);
    for (int c = 0; c < width; ++c) {
        const auto& column = columns[static_cast<std::size_t>(c)];
        if (!column) continue;
        const int from = dotOf(column->low), to = dotOf(column->high);
        for (int r = 0; r < rows; ++r) {
            const int lowerDot = 2 * (rows - 1 - r);
            const bool lower = lowerDot >= from && lowerDot <= to;
            const bool upper = lowerDot + 1 >= from && lowerDot + 1 <= to;
            if (!lower && !upper) continue;
            screen.locate(top + r, kTraceLeft + c);
            screen.putChar(dotsCell(upper, lower));
        }
    }
}

// One output or input as a logic trace: high in the upper half of its row,
// low in the lower half, a full cell where it changed within the column;
// yellow while a client forced it.
void drawSignal(Screen& screen, int row, int width, const ScopeHistory& history, double span,
                bool output, int number, int colour) {
    const auto& samples = history.samples();
    const double end = samples.back().time;
    const auto bit = static_cast<std::uint8_t>(1u << (number - 1));
    const auto levels = traceColumns(samples, end, span, width, [&](const ScopeSample& s) {
        return static_cast<std::int64_t>(((output ? s.outputs : s.inputs) & bit) != 0);
    });
    const auto forced = traceColumns(samples, end, span, width, [&](const ScopeSample& s) {
        return static_cast<std::int64_t>((s.forced & bit) != 0);
    });
    for (int c = 0; c < width; ++c) {
        const auto& level = levels[static_cast<std::size_t>(c)];
        if (!level) continue;
        const auto& held = forced[static_cast<std::size_t>(c)];
        const bool high = level->high != 0, low = level->low == 0;
        const int fg = held && held->high != 0 ? kYellow : (high ? colour : kDarkGrey);
        screen.setColours(fg, kBlack);
        screen.locate(row, kTraceLeft + c);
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
        if (!label.name.empty()) put(screen, inputRow, 5, label.name.substr(0, 12), kCyan);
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

void ScopeHistory::add(const simlink::CardView& card) {
    if (!samples_.empty() && card.time < samples_.back().time) samples_.clear();
    ScopeSample sample;
    sample.time = card.time;
    for (std::size_t i = 0; i < sample.positions.size(); ++i) {
        sample.positions[i] = card.axes[i].position;
    }
    sample.inputs = card.inputsOn;
    sample.outputs = card.outputs;
    sample.forced = card.forced;
    samples_.push_back(sample);
    // The oldest is kept while the next one is still older than the longest
    // span: it gives the value at the span's start.
    const double oldest = card.time - kScopeSpans.back();
    while (samples_.size() > kMostSamples ||
           (samples_.size() > 1 && samples_[1].time <= oldest)) {
        samples_.pop_front();
    }
}

void drawScope(Screen& screen, int top, int bottom, const ScopeHistory& history, double span,
               const simlink::CardView& card, const std::array<InputLabel, 6>& inputs) {
    const int width = screen.cols() - kTraceLeft;
    const int signalTop = bottom - kSignals;
    drawSignalLabels(screen, signalTop, card, inputs);
    drawTimeScale(screen, bottom, width, span);
    std::vector<std::size_t> fitted;
    for (std::size_t i = 0; i < card.axes.size(); ++i) {
        if (card.axes[i].fitted) fitted.push_back(i);
    }
    const int positionRows = signalTop - top;
    if (history.samples().empty()) return;
    for (int n = 1; n <= 6; ++n) {
        drawSignal(screen, signalTop + n - 1, width, history, span, true, n, kLightRed);
        drawSignal(screen, signalTop + 5 + n, width, history, span, false, n, kLightGreen);
    }
    if (fitted.empty() || positionRows < static_cast<int>(fitted.size())) return;
    const int bandRows = positionRows / static_cast<int>(fitted.size());
    int bandTop = top;
    for (std::size_t axisIndex : fitted) {
        drawPositionBand(screen, bandTop, bandRows, width, history, span, card.axes[axisIndex],
                         axisIndex);
        bandTop += bandRows;
    }
}

}  // namespace panel
