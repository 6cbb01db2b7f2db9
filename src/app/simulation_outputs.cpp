/*
 * Manages the trace, CSV and plot files that one simulation may write. Calls go in a fixed order:
 * open(), then trace() and motion() to get what the simulation writes into, then finish() to
 * complete the files or discard() to give them up. The CSV writer works on its file's stream
 * during the run, while the plot's samples are collected and drawn only in finish(). An output
 * without a path is never opened, and the later steps pass over it.
 */
#include "app/simulation_outputs.h"
#include "platform/visible_text.h"

#include <cerrno>
#include <cstring>
#include <sstream>


namespace app {

namespace {

std::string printable(const std::string& name) { return platform::visibleText(name); }

// "--csv: cannot write NAME: reason".
std::string cannotWrite(const std::string& option, const std::string& target, const std::string& reason) {
    return option + ": cannot write " + printable(target) + ": " + reason;
}

// Feeds every sample to two sinks.
class BothSinks final : public tools::MotionSink {
public:
    // Keeps references and owns neither sink, so both must outlive this object; open() builds it
    // over two members of the same SimulationOutputs.
    BothSinks(tools::MotionSink& first, tools::MotionSink& second) : first_(first), second_(second) {}
    void sample(const tools::MotionSample& s) override {
        first_.sample(s);
        second_.sample(s);
    }

private:
    tools::MotionSink& first_;
    tools::MotionSink& second_;
};

}  // namespace

// The stream calls this when the buffer has no room for `ch`. sync() empties the buffer first,
// which makes the room; eof as `ch` means there is nothing to store, and not_eof then still
// reports success.
SimulationOutputs::FileBuffer::int_type SimulationOutputs::FileBuffer::overflow(int_type ch) {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

// An empty buffer counts as written without touching the file. The buffer starts afresh even after
// a failed write, so those bytes are not tried again; the -1 is what tells the stream.
int SimulationOutputs::FileBuffer::sync() {
    const auto length = static_cast<std::size_t>(pptr() - pbase());
    const bool written = length == 0 || file_.write(pbase(), length);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return written ? 0 : -1;
}

SimulationOutputs::SimulationOutputs(OutputPaths paths) : paths_(std::move(paths)) {}

SimulationOutputs::~SimulationOutputs() = default;

bool SimulationOutputs::openOne(const std::string& option, const std::string& target, Output& out,
                                std::string& error) {
    std::string reason;
    if (!out.file.open(target, ".part", reason)) {
        error = cannotWrite(option, target, reason);
        return false;
    }
    out.target = target;
    return true;
}

// All or nothing: when a later output cannot be opened, the earlier ones are discarded. The trace
// comes first and so has nothing to undo.
bool SimulationOutputs::open(std::string& error) {
    if (!paths_.trace.empty() && !openOne("--trace", paths_.trace, trace_, error)) return false;
    if (!paths_.csv.empty()) {
        if (!openOne("--csv", paths_.csv, csv_, error)) {
            discard();
            return false;
        }
        csvMotion_.emplace(csv_.stream);
    }
    if (!paths_.plot.empty()) {
        // gnuplot goes by the ending of the file it draws into.
        std::string reason;
        if (!plot_.open(paths_.plot, paths_.plot.ends_with(".png") ? ".png" : ".svg", reason)) {
            error = cannotWrite("--plot", paths_.plot, reason);
            discard();
            return false;
        }
        plotSeries_.emplace();
    }
    if (csvMotion_ && plotSeries_) both_ = std::make_unique<BothSinks>(*csvMotion_, *plotSeries_);
    return true;
}

std::ostream* SimulationOutputs::trace() { return trace_.file.isOpen() ? &trace_.stream : nullptr; }

// both_ must be asked first, as the CSV and plot sinks are set too whenever it exists. Null means
// that neither output was requested.
tools::MotionSink* SimulationOutputs::motion() {
    if (both_) return both_.get();
    if (csvMotion_) return &*csvMotion_;
    if (plotSeries_) return &*plotSeries_;
    return nullptr;
}

std::optional<std::string> SimulationOutputs::complete(const std::string& option, Output& out) {
    if (!out.file.isOpen()) return std::nullopt;
    // Moves what is still in the buffer into the file; left until after the commit, the last part
    // of the output would be missing.
    out.stream.flush();
    std::string error;
    if (out.file.commit(error)) return std::nullopt;
    return option + ": " + printable(out.target) + " is incomplete: " + error;
}

// Each step runs only if the ones before it succeeded, so `error` keeps the first reason. Nullopt
// stands for both "drawn" and "not asked for".
std::optional<std::string> SimulationOutputs::drawPlot(const std::string& title, double seconds) {
    if (!plotSeries_ || !plot_.isOpen()) return std::nullopt;
    const bool png = paths_.plot.ends_with(".png");
    // gnuplot reads its data inline and draws on its standard output, the
    // plot's temporary: it is told no file name at all.
    std::string error;
    std::FILE* picture = plot_.separateStream();
    bool drawn = picture != nullptr;
    if (!drawn) error = "cannot write " + printable(paths_.plot) + ": its temporary cannot be drawn into";
    drawn = drawn && tools::drawPlot(tools::plotScript(*plotSeries_, title, tools::plotEndTime(seconds), png),
                                     picture, error);
    // Closing writes out what stdio still holds, so a full disk may show only here, and it has to
    // happen before the commit. An earlier error is not overwritten.
    if (picture != nullptr && std::fclose(picture) != 0 && drawn) {
        error = "cannot write " + printable(paths_.plot) + ": " + std::strerror(errno);
        drawn = false;
    }
    drawn = drawn && plot_.commit(error);
    plot_.discard();
    if (drawn) return std::nullopt;
    return "--plot: " + error;
}

// A braced list is evaluated left to right: trace, CSV, then plot. All three are tried even if one
// fails, and each failure adds its own message.
std::vector<std::string> SimulationOutputs::finish(const std::string& plotTitle, double seconds) {
    std::vector<std::string> errors;
    for (std::optional<std::string> error :
         {complete("--trace", trace_), complete("--csv", csv_), drawPlot(plotTitle, seconds)}) {
        if (error) errors.push_back(*error);
    }
    return errors;
}

// open() also calls this halfway through, so some of the files may not have been opened yet.
void SimulationOutputs::discard() {
    trace_.file.discard();
    csv_.file.discard();
    plot_.discard();
}

}  // namespace app
