#include "tools/motion_files.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string_view>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tools {

namespace {

std::string bits(std::uint8_t value) {
    std::string text;
    for (int bit = 5; bit >= 0; --bit) text += ((value >> bit) & 1) ? '1' : '0';
    return text;
}

// A text as a gnuplot string that gnuplot reads as text alone, whatever
// its bytes: between double quotes, every byte but a letter, a digit, a
// blank and ".,:-_" as a three-digit octal escape. So no quote, backslash,
// line end, backquote (a shell command) or "@" (a macro) stands in the line.
std::string gnuplotText(const std::string& text) {
    std::string quoted = "\"";
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') ||
                           std::string_view(" .,:-_").find(ch) != std::string_view::npos;
        if (plain) {
            quoted += ch;
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", byte);
        quoted += escape;
    }
    return quoted + "\"";
}

#ifdef _WIN32
constexpr char kPathSeparator = ';';
constexpr const char* kGnuplot = "gnuplot.exe";
#else
constexpr char kPathSeparator = ':';
constexpr const char* kGnuplot = "gnuplot";
#endif

// gnuplot on PATH, or empty.
std::string findGnuplot() {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "";
    while (true) {
        const std::size_t colon = dirs.find(kPathSeparator);
        const std::string dir(dirs.substr(0, colon));
        if (!dir.empty()) {
            const std::filesystem::path candidate = std::filesystem::path(dir) / kGnuplot;
            std::error_code ignored;
            if (std::filesystem::is_regular_file(candidate, ignored)) return candidate.string();
        }
        if (colon == std::string_view::npos) return {};
        dirs.remove_prefix(colon + 1);
    }
}

#ifdef _WIN32
// Starts `program` with its standard input a pipe we feed `script` into,
// its standard output `picture` and our standard error; waits for its end.
bool runFeeding(const std::string& program, const std::string& script, std::FILE* picture,
                unsigned long& exitCode) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return false;
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    const auto out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(picture)));
    SetHandleInformation(out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // No Windows path holds a double quote.
    std::string commandLine = "\"" + program + "\"";
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process);
    CloseHandle(readEnd);
    if (!started) {
        CloseHandle(writeEnd);
        return false;
    }
    std::size_t written = 0;
    while (written < script.size()) {
        DWORD chunk = 0;
        const auto left = static_cast<DWORD>(std::min<std::size_t>(script.size() - written, 1u << 20));
        if (!WriteFile(writeEnd, script.data() + written, left, &chunk, nullptr)) break;
        written += chunk;
    }
    CloseHandle(writeEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    exitCode = code;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}
#else
// Starts `program` with its standard input a pipe we feed `script` into,
// its standard output `picture` and our standard error; waits for its end.
bool runFeeding(const std::string& program, const std::string& script, std::FILE* picture,
                unsigned long& exitCode) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fileno(picture), STDOUT_FILENO);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[0]);
    if (spawned != 0) {
        close(pipeEnds[1]);
        return false;
    }
    // A gnuplot that ends early must not end us.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (written < script.size()) {
        const ssize_t chunk = write(pipeEnds[1], script.data() + written, script.size() - written);
        if (chunk < 0 && errno == EINTR) continue;
        if (chunk <= 0) break;
        written += static_cast<std::size_t>(chunk);
    }
    close(pipeEnds[1]);
    std::signal(SIGPIPE, previous);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    exitCode = WIFEXITED(status) ? static_cast<unsigned long>(WEXITSTATUS(status)) : 128;
    return true;
}
#endif

}  // namespace

CsvMotion::CsvMotion(std::ostream& out) : out_(out) {
    out_ << "time,A_position,A_moving,B_position,B_moving,inputs,outputs,A_speed,B_speed\n";
}

void CsvMotion::sample(const MotionSample& s) {
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", s.time);
    char speeds[64];
    std::snprintf(speeds, sizeof speeds, "%.3f,%.3f", s.speed[0], s.speed[1]);
    out_ << time << ',' << s.position[0] << ',' << (s.moving[0] ? 1 : 0) << ',' << s.position[1]
         << ',' << (s.moving[1] ? 1 : 0) << ',' << bits(s.inputsOn) << ',' << bits(s.outputs) << ','
         << speeds << '\n';
}

namespace {

// The series of PlotSeries, in the order of its data blocks.
enum Series : std::size_t { PositionA, PositionB, SpeedA, SpeedB, Inputs, Outputs };
constexpr unsigned kSixBits = 0x3F;

bool isDigital(std::size_t series) { return series == Inputs || series == Outputs; }

}  // namespace

PlotSeries::PlotSeries(std::size_t columns) : columns_(std::max<std::size_t>(columns, 2) & ~std::size_t{1}) {
    for (std::vector<Column>& column : series_) column.resize(columns_);
}

void PlotSeries::sample(const MotionSample& s) {
    const double t = s.time;
    for (std::size_t i = 0; i < 2; ++i) {
        // A value at rest held until now, so that a jump is drawn as one
        // and not as a slope from the last sample: the start of a move, a
        // position set at rest, the end of a move's speed.
        const bool wasAtRest = started_ && !last_.moving[i] && t > last_.time;
        const bool moveEnds = started_ && last_.moving[i] && !s.moving[i] && t > last_.time;
        if (wasAtRest) add(PositionA + i, t, static_cast<double>(last_.position[i]));
        add(PositionA + i, t, static_cast<double>(s.position[i]));
        if (wasAtRest) add(SpeedA + i, t, last_.speed[i]);
        // A move ends at the rate it started at (its ramp down ends there).
        if (moveEnds) add(SpeedA + i, t, moveStartSpeed_[i]);
        if (s.moving[i] && (!started_ || !last_.moving[i])) moveStartSpeed_[i] = s.speed[i];
        add(SpeedA + i, t, s.speed[i]);
    }
    add(Inputs, t, s.inputsOn);
    add(Outputs, t, s.outputs);
    started_ = true;
    last_ = s;
}

void PlotSeries::add(std::size_t series, double time, double value) {
    while (time / width_ >= static_cast<double>(columns_)) widen();
    const auto index = static_cast<std::size_t>(std::max(time, 0.0) / width_);
    Column& c = series_[series][index];
    const Point p{time, value, added_++};
    const unsigned pattern = isDigital(series) ? static_cast<unsigned>(value) : 0;
    if (!c.used) {
        c = Column{true, p, p, p, p, pattern, ~pattern & kSixBits};
        return;
    }
    c.last = p;
    if (value < c.low.value) c.low = p;
    if (value > c.high.value) c.high = p;
    c.rose |= pattern;
    c.fell |= ~pattern & kSixBits;
}

void PlotSeries::widen() {
    width_ *= 2;
    for (std::vector<Column>& columns : series_) {
        for (std::size_t k = 0; k < columns_ / 2; ++k) {
            const Column a = columns[2 * k];
            const Column b = columns[2 * k + 1];
            Column& merged = columns[k];
            if (!a.used || !b.used) {
                merged = a.used ? a : b;
                continue;
            }
            merged = a;
            merged.last = b.last;
            if (b.low.value < a.low.value) merged.low = b.low;
            if (b.high.value > a.high.value) merged.high = b.high;
            merged.rose = a.rose | b.rose;
            merged.fell = a.fell | b.fell;
        }
        std::fill(columns.begin() + static_cast<std::ptrdiff_t>(columns_ / 2), columns.end(), Column{});
    }
}

void PlotSeries::write(std::ostream& out, double endTime) const {
    static const char* const kNames[kSeries] = {"A position", "B position", "A speed",
                                                "B speed",    "inputs",     "outputs"};
    char line[96];
    const auto print = [&](double time, double value) {
        std::snprintf(line, sizeof line, "%.6f %.10g\n", time, value);
        out << line;
    };
    // A value held over several points is drawn by the first and the last
    // of them alone: gnuplot's time goes with the points it is given, and a
    // signal that never changes needs two.
    std::optional<std::pair<double, double>> held;  // the run's last point, not yet printed
    bool holding = false;                           // `held` repeats the value printed before it
    const auto point = [&](double time, double value) {
        if (held && held->second == value) {
            if (holding) {
                held->first = time;
                return;
            }
            print(held->first, held->second);
            held = {time, value};
            holding = true;
            return;
        }
        if (held) print(held->first, held->second);
        held = {time, value};
        holding = false;
    };
    const auto endBlock = [&] {
        if (held) print(held->first, held->second);
        held.reset();
        holding = false;
    };
    for (std::size_t series = 0; series < kSeries; ++series) {
        if (series > 0) out << "\n\n";
        out << "# " << kNames[series] << "\n";
        std::optional<Point> last;
        for (const Column& c : series_[series]) {
            if (!c.used) continue;
            if (isDigital(series)) {
                // A bit on only between the column's ends, then one off only
                // between them, so that neither pulse is lost.
                const auto first = static_cast<unsigned>(c.first.value);
                const auto final = static_cast<unsigned>(c.last.value);
                const unsigned pulse = first | (c.rose & ~first & ~final);
                const unsigned dip = pulse & ~(c.fell & first & final);
                const double third = (c.last.time - c.first.time) / 3;
                point(c.first.time, first);
                if (pulse != first) point(c.first.time + third, pulse);
                if (dip != pulse) point(c.first.time + 2 * third, dip);
                point(c.last.time, final);
            } else {
                std::array<Point, 4> points{c.first, c.low, c.high, c.last};
                std::sort(points.begin(), points.end(),
                          [](const Point& a, const Point& b) { return a.order < b.order; });
                for (std::size_t i = 0; i < points.size(); ++i) {
                    if (i > 0 && points[i].order == points[i - 1].order) continue;
                    point(points[i].time, points[i].value);
                }
            }
            last = c.last;
        }
        if (last && endTime > last->time) point(endTime, last->value);
        endBlock();
    }
}

double plotEndTime(double seconds) { return seconds > 0 ? seconds * 1.03 : 1.0; }

std::string plotTitle(const std::string& program, int onCardAxis, double seconds) {
    const std::string run = onCardAxis == 0 ? "host run"
                            : onCardAxis == 1 ? "card run on axis A"
                                              : "card run on axis B";
    char time[48];
    std::snprintf(time, sizeof time, ", %.3f s simulated", seconds);
    return program + ": " + run + time;
}

std::string plotScript(const PlotSeries& series, const std::string& title, double endTime, bool png) {
    const std::string terminal = png ? "pngcairo size 1200,900" : "svg size 1200,900 dynamic";
    const std::string data = "$motion";
    char range[96];
    std::snprintf(range, sizeof range, "set xrange [0:%.9g]\n", endTime);
    std::string s;
    s += "set terminal " + terminal + " font 'sans,10'\n";
    // The picture goes to standard output.
    s += "set output\n";
    std::ostringstream block;
    series.write(block, endTime);
    s += data + " << EOD\n" + block.str() + "EOD\n";
    s += "set multiplot title " + gnuplotText(title) + " noenhanced\n";
    s += range;
    s += "set lmargin 12\nset rmargin 4\n";
    // Position against time at the top, the speed under it.
    s += "set origin 0,0.60\nset size 1,0.36\n";
    s += "set ylabel 'position (steps)'\nset grid\nset key top left opaque\nset format x ''\n";
    s += "plot " + data + " index 0 using 1:2 with lines lw 2 title 'axis A', " + data +
         " index 1 using 1:2 with lines lw 2 title 'axis B'\n";
    s += "set origin 0,0.36\nset size 1,0.26\nset ylabel 'speed (steps/s)'\nset yrange [0:*]\n";
    s += "plot " + data + " index 2 using 1:2 with lines lw 2 title 'axis A', " + data +
         " index 3 using 1:2 with lines lw 2 title 'axis B'\n";
    // The inputs and outputs as digital traces: one lane each, I1..I6 at the
    // bottom, O1..O6 above them; a trace is high while its bit is 1.
    s += "set origin 0,0\nset size 1,0.38\nset format x '%g'\nset xlabel 'time (s)'\n";
    s += "set ylabel ''\nunset key\nset yrange [-0.5:12]\nset ytics (";
    for (int lane = 0; lane < 12; ++lane) {
        if (lane > 0) s += ", ";
        s += "'" + std::string(lane < 6 ? "I" : "O") + std::to_string(lane % 6 + 1) + "' " +
             std::to_string(lane) + ".3";
    }
    s += ")\nunset grid\nset grid xtics\n";
    // Signal n is bit n - 1 of the pattern.
    s += "bit(v, n) = (int(v) / 2**(n - 1)) % 2 == 1 ? 0.6 : 0\n";
    s += "plot for [n=1:6] " + data + " index 4 using 1:(n - 1 + bit($2, n)) with steps lc 1, \\\n";
    s += "     for [n=1:6] " + data + " index 5 using 1:(n + 5 + bit($2, n)) with steps lc 2\n";
    s += "unset multiplot\n";
    return s;
}

bool drawPlot(const std::string& script, std::FILE* picture, std::string& error) {
    const std::string gnuplot = findGnuplot();
    if (gnuplot.empty()) {
        error = "gnuplot is not installed (Debian package gnuplot-nox); no plot was drawn";
        return false;
    }
    std::fflush(picture);
    unsigned long exitCode = 0;
    if (!runFeeding(gnuplot, script, picture, exitCode)) {
        error = "cannot start gnuplot";
        return false;
    }
    if (exitCode != 0) {
        error = "gnuplot did not draw the plot";
        return false;
    }
    return true;
}

}  // namespace tools
