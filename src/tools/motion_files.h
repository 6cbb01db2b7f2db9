// The motion of a simulation as files: a CSV time series and a plot drawn
// by gnuplot.
#pragma once

#include <ostream>
#include <string>

#include "tools/simulation.h"

namespace tools {

// Writes each sample as one CSV row under the header
// "time,A_position,A_moving,B_position,B_moving,inputs,outputs": the time in
// seconds from the start of the run, the position counters, 1 while an axis
// moves, the inputs I6..I1 and the outputs O6..O1 as six characters 0 or 1.
class CsvMotion final : public MotionSink {
public:
    explicit CsvMotion(std::ostream& out);
    void sample(const MotionSample& sample) override;

private:
    std::ostream& out_;
};

// The gnuplot program that draws the motion in `csvPath` into `plotPath`
// (".svg" or ".png"): position against time for each axis, and the inputs
// and outputs as digital traces under it, titled `title`.
std::string plotScript(const std::string& csvPath, const std::string& plotPath,
                       const std::string& title);

// Feeds the plot script to gnuplot on a pipe. False with `error` set when
// gnuplot is not installed or does not draw the plot.
bool drawPlot(const std::string& script, std::string& error);

}  // namespace tools
