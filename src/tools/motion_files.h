// The motion of a simulation as files: a CSV time series and a plot drawn
// by gnuplot.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tools/simulation.h"

namespace tools {

// Writes each sample as one CSV row under the header
// "time,A_position,A_moving,B_position,B_moving,inputs,outputs,A_speed,B_speed":
// the time in seconds from the start of the run, the position counters, 1
// while an axis moves, the inputs I6..I1 and the outputs O6..O1 as six
// characters 0 or 1, and each axis's speed in steps per second.
class CsvMotion final : public MotionSink {
public:
    explicit CsvMotion(std::ostream& out);
    void sample(const MotionSample& sample) override;

private:
    std::ostream& out_;
};

// The motion thinned to what a picture can show: time is cut into at most
// `columns` columns of equal width (the width doubles, and neighbours merge,
// whenever the run outgrows them), and each series keeps only its first,
// lowest, highest and last point in a column; a digital series keeps its
// first and last pattern and the bits that came on or went off between.
// So memory stays flat however long the run, and a short pulse or a spike
// still shows.
class PlotSeries final : public MotionSink {
public:
    explicit PlotSeries(std::size_t columns = 2048);
    void sample(const MotionSample& sample) override;

    // Writes the series as gnuplot data blocks (index 0 A position, 1 B
    // position, 2 A speed, 3 B speed, 4 inputs, 5 outputs; the patterns as
    // numbers, bit n-1 for signal n), each "TIME VALUE" a line and carried
    // on to `endTime`, so that a last change stays visible.
    void write(std::ostream& out, double endTime) const;

    static constexpr std::size_t kSeries = 6;

private:
    struct Point {
        double time = 0.0;
        double value = 0.0;
        long order = 0;  // which add() gave it: points keep their order
    };
    struct Column {
        bool used = false;
        Point first, low, high, last;
        unsigned rose = 0;  // digital: bits on at some moment
        unsigned fell = 0;  // digital: bits off at some moment
    };
    void add(std::size_t series, double time, double value);
    void widen();

    std::size_t columns_;
    double width_ = 1e-3;  // seconds a column spans
    std::array<std::vector<Column>, kSeries> series_;
    bool started_ = false;
    long added_ = 0;
    std::array<double, 2> moveStartSpeed_{};
    MotionSample last_{};
};

// The end of the plot's time axis for a run of `seconds`: a little past the
// end, so that what changed last is seen.
double plotEndTime(double seconds);

// A plot's title: the program shown as `program`, the run it shows (the
// host run, or the card's own run on axis `onCardAxis`, 1 A, 2 B) and the
// simulated time.
std::string plotTitle(const std::string& program, int onCardAxis, double seconds);

// The gnuplot program that draws `series` as an SVG picture, or a PNG when
// `png`: position against time for each axis, their speed under it, and the
// inputs and outputs as digital traces at the bottom, titled `title`, time
// from 0 to `endTime`. Its data is inline and its picture goes to gnuplot's
// standard output, so no file name ever reaches gnuplot; the title is
// written as escapes, so none of its bytes is read as gnuplot's syntax.
std::string plotScript(const PlotSeries& series, const std::string& title, double endTime, bool png);

// Runs gnuplot on `script` (fed on its standard input, no shell between)
// with its standard output in `picture`, a file open for writing; gnuplot's
// messages go to standard error. False with `error` set when gnuplot is not
// installed or does not draw the plot.
bool drawPlot(const std::string& script, std::FILE* picture, std::string& error);

}  // namespace tools
