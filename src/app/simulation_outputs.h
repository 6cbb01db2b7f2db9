// The files a simulation writes beside its report: the port trace, the CSV
// of the motion and the plot. Each is written through a temporary file of
// its own beside the target (platform::OutputFile: made exclusively under a
// name nobody can guess) and renamed over it only when it is whole, so a
// good file is never left half-written and no planted link is written
// through; a target that is no regular file (a device, a FIFO) is refused
// before the run. A file the disk did not take in full is said to be
// incomplete.
#pragma once

#include <streambuf>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "tools/motion_files.h"
#include "tools/simulation.h"

namespace app {

struct OutputPaths {
    std::string csv;    // empty: none
    std::string plot;   // FILE.svg or FILE.png; empty: none
    std::string trace;  // empty: none
};

class SimulationOutputs {
public:
    explicit SimulationOutputs(OutputPaths paths);
    ~SimulationOutputs();
    SimulationOutputs(const SimulationOutputs&) = delete;
    SimulationOutputs& operator=(const SimulationOutputs&) = delete;

    // Opens what was asked for; false with `error` set ("--csv: cannot
    // write FILE: reason") when one cannot be opened.
    bool open(std::string& error);

    // Where the run writes its trace and its motion; null when not asked.
    std::ostream* trace();
    tools::MotionSink* motion();

    // After a run of `seconds`: completes every file and puts it in place.
    // Returns the messages of those that failed (none when all are whole).
    std::vector<std::string> finish(const std::string& plotTitle, double seconds);

    // The run did not happen: nothing of ours is left behind.
    void discard();

private:
    // A stream's buffer that writes into an output file, which keeps the
    // error of the first write the system refused, to be told at the end.
    class FileBuffer final : public std::streambuf {
    public:
        explicit FileBuffer(platform::OutputFile& file) : file_(file) {
            setp(buffer_.data(), buffer_.data() + buffer_.size());
        }

    protected:
        int_type overflow(int_type ch) override;
        int sync() override;

    private:
        platform::OutputFile& file_;
        std::vector<char> buffer_ = std::vector<char>(64 * 1024);
    };
    struct Output {
        std::string target;  // the name the operator gave
        platform::OutputFile file;
        FileBuffer buffer{file};
        std::ostream stream{&buffer};
    };
    bool openOne(const std::string& option, const std::string& target, Output& out, std::string& error);
    // Closes `out` and puts it in place; the message when it failed.
    std::optional<std::string> complete(const std::string& option, Output& out);
    std::optional<std::string> drawPlot(const std::string& title, double seconds);

    OutputPaths paths_;
    Output trace_;
    Output csv_;
    platform::OutputFile plot_;  // the image gnuplot draws, opened before the run
    std::optional<tools::CsvMotion> csvMotion_;
    std::optional<tools::PlotSeries> plotSeries_;
    // Both sinks, when the CSV and the plot are asked for.
    std::unique_ptr<tools::MotionSink> both_;
};

}  // namespace app
