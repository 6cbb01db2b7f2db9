#include "app/simulation_outputs.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace app {

namespace {

// A file next to `path` to write into before it replaces `path`.
std::string partPath(const std::string& path) { return path + ".part"; }

// Whether `path` is something other than a file (a device such as
// /dev/stdout, a FIFO): renaming a file over it would put a plain file in
// its place, so it is written straight to.
bool isNoFile(const std::string& path) {
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    return !code && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

void removeQuietly(const std::string& path) {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove(path, ignored);
}

// `part` takes the name `path`; nothing to do when they are one.
bool replaceWith(const std::string& part, const std::string& path, std::string& error) {
    if (part == path) return true;
    std::error_code code;
    std::filesystem::rename(part, path, code);
    if (code) {
        error = code.message();
        removeQuietly(part);
        return false;
    }
    return true;
}

// Feeds every sample to two sinks.
class BothSinks final : public tools::MotionSink {
public:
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

SimulationOutputs::FileBuffer::~FileBuffer() { close(); }

bool SimulationOutputs::FileBuffer::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return true;
}

bool SimulationOutputs::FileBuffer::drain() {
    const auto length = static_cast<std::size_t>(pptr() - pbase());
    errno = 0;
    if (error_ == 0 && length > 0 && std::fwrite(pbase(), 1, length, file_) != length) {
        error_ = errno != 0 ? errno : EIO;
    }
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
}

SimulationOutputs::FileBuffer::int_type SimulationOutputs::FileBuffer::overflow(int_type ch) {
    if (file_ == nullptr || !drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int SimulationOutputs::FileBuffer::sync() {
    if (file_ == nullptr || !drain()) return -1;
    errno = 0;
    if (std::fflush(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    return error_ == 0 ? 0 : -1;
}

int SimulationOutputs::FileBuffer::close() {
    if (file_ == nullptr) return error_;
    sync();
    errno = 0;
    if (std::fclose(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
    file_ = nullptr;
    return error_;
}

SimulationOutputs::SimulationOutputs(OutputPaths paths) : paths_(std::move(paths)) {}

SimulationOutputs::~SimulationOutputs() = default;

bool SimulationOutputs::openOne(const std::string& option, const std::string& target, Output& out,
                                std::string& error) {
    out.target = target;
    out.path = isNoFile(target) ? target : partPath(target);
    // Binary: LF line ends on every system.
    if (!out.buffer.open(out.path)) {
        error = option + ": cannot write " + target + ": " + std::strerror(errno);
        out.path.clear();
        return false;
    }
    return true;
}

bool SimulationOutputs::open(std::string& error) {
    if (!paths_.plot.empty() && isNoFile(paths_.plot)) {
        error = "--plot: " + paths_.plot + " is not a file";
        return false;
    }
    if (!paths_.trace.empty() && !openOne("--trace", paths_.trace, trace_, error)) return false;
    if (!paths_.csv.empty()) {
        if (!openOne("--csv", paths_.csv, csv_, error)) {
            discard();
            return false;
        }
        csvMotion_.emplace(csv_.stream);
    }
    if (!paths_.plot.empty()) {
        // The plot's data is written beside it after the run: a folder that
        // cannot take it is told now, before the run, as for the CSV.
        const std::string data = partPath(paths_.plot) + ".dat";
        if (!std::ofstream(data, std::ios::out | std::ios::trunc | std::ios::binary)) {
            error = "--plot: cannot write " + paths_.plot + ": " + std::strerror(errno);
            discard();
            return false;
        }
        removeQuietly(data);
        plotSeries_.emplace();
    }
    if (csvMotion_ && plotSeries_) both_ = std::make_unique<BothSinks>(*csvMotion_, *plotSeries_);
    return true;
}

std::ostream* SimulationOutputs::trace() { return trace_.path.empty() ? nullptr : &trace_.stream; }

tools::MotionSink* SimulationOutputs::motion() {
    if (both_) return both_.get();
    if (csvMotion_) return &*csvMotion_;
    if (plotSeries_) return &*plotSeries_;
    return nullptr;
}

std::optional<std::string> SimulationOutputs::complete(const std::string& option, Output& out) {
    if (out.path.empty()) return std::nullopt;
    const int failed = out.buffer.close();
    std::string error;
    if (failed != 0) {
        error = std::strerror(failed);
        if (out.path != out.target) removeQuietly(out.path);
        out.path.clear();
        return option + ": " + out.target + " is incomplete: " + error;
    }
    const bool placed = replaceWith(out.path, out.target, error);
    out.path.clear();
    if (!placed) return option + ": cannot write " + out.target + ": " + error;
    return std::nullopt;
}

std::optional<std::string> SimulationOutputs::drawPlot(const std::string& title, double seconds) {
    if (!plotSeries_) return std::nullopt;
    const bool png = paths_.plot.ends_with(".png");
    const std::string part = partPath(paths_.plot) + (png ? ".png" : ".svg");
    std::string error;
    std::FILE* picture = std::fopen(part.c_str(), "wb");
    bool drawn = picture != nullptr;
    if (!drawn) error = "cannot write " + paths_.plot + ": " + std::strerror(errno);
    drawn = drawn && tools::drawPlot(tools::plotScript(*plotSeries_, title, tools::plotEndTime(seconds), png),
                                     picture, error);
    if (picture != nullptr && std::fclose(picture) != 0 && drawn) {
        error = "cannot write " + paths_.plot + ": " + std::strerror(errno);
        drawn = false;
    }
    drawn = drawn && replaceWith(part, paths_.plot, error);
    if (drawn) return std::nullopt;
    removeQuietly(part);
    return "--plot: " + error;
}

std::vector<std::string> SimulationOutputs::finish(const std::string& plotTitle, double seconds) {
    std::vector<std::string> errors;
    for (std::optional<std::string> error :
         {complete("--trace", trace_), complete("--csv", csv_), drawPlot(plotTitle, seconds)}) {
        if (error) errors.push_back(*error);
    }
    return errors;
}

void SimulationOutputs::discard() {
    for (Output* out : {&trace_, &csv_}) {
        if (out->path.empty()) continue;
        out->buffer.close();
        if (out->path != out->target) removeQuietly(out->path);
        out->path.clear();
    }
}

}  // namespace app
