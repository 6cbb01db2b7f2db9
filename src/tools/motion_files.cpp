#include "tools/motion_files.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace tools {

namespace {

std::string bits(std::uint8_t value) {
    std::string text;
    for (int bit = 5; bit >= 0; --bit) text += ((value >> bit) & 1) ? '1' : '0';
    return text;
}

// A text as a gnuplot string: between single quotes, which it doubles.
std::string gnuplotString(const std::string& text) {
    std::string quoted = "'";
    for (char ch : text) {
        quoted += ch;
        if (ch == '\'') quoted += '\'';
    }
    return quoted + "'";
}

bool endsWith(const std::string& text, std::string_view end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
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
// A path for the command interpreter: between double quotes, which no
// Windows path holds.
std::string shellWord(const std::string& text) { return "\"" + text + "\""; }
std::FILE* openPipe(const std::string& command) { return _popen(command.c_str(), "w"); }
int closePipe(std::FILE* pipe) { return _pclose(pipe); }
#else
// A path for the shell of popen: between single quotes.
std::string shellWord(const std::string& text) {
    std::string quoted = "'";
    for (char ch : text) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return quoted + "'";
}
std::FILE* openPipe(const std::string& command) { return popen(command.c_str(), "w"); }
int closePipe(std::FILE* pipe) { return pclose(pipe); }
#endif

}  // namespace

CsvMotion::CsvMotion(std::ostream& out) : out_(out) {
    out_ << "time,A_position,A_moving,B_position,B_moving,inputs,outputs\n";
}

void CsvMotion::sample(const MotionSample& s) {
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", s.time);
    out_ << time << ',' << s.position[0] << ',' << (s.moving[0] ? 1 : 0) << ',' << s.position[1]
         << ',' << (s.moving[1] ? 1 : 0) << ',' << bits(s.inputsOn) << ',' << bits(s.outputs) << '\n';
}

std::string plotScript(const std::string& csvPath, const std::string& plotPath,
                       const std::string& title) {
    const std::string terminal = endsWith(plotPath, ".png") ? "pngcairo size 1200,800"
                                                            : "svg size 1200,800 dynamic";
    const std::string data = gnuplotString(csvPath);
    std::string s;
    s += "set terminal " + terminal + " font 'sans,10'\n";
    s += "set output " + gnuplotString(plotPath) + "\n";
    s += "set datafile separator ','\n";
    s += "set multiplot title " + gnuplotString(title) + "\n";
    // Position against time: the upper two thirds.
    s += "set origin 0,0.36\nset size 1,0.60\nset lmargin 12\nset rmargin 4\n";
    s += "set ylabel 'position (steps)'\nset grid\nset key top left\nset format x ''\n";
    s += "plot " + data + " every ::1 using 1:2 with lines lw 2 title 'axis A', " + data +
         " every ::1 using 1:4 with lines lw 2 title 'axis B'\n";
    // The inputs and outputs as digital traces: one lane each, I1..I6 at the
    // bottom, O1..O6 above them; a trace is high while its bit is 1.
    s += "set origin 0,0\nset size 1,0.40\nset format x '%g'\nset xlabel 'time (s)'\n";
    s += "set ylabel ''\nunset key\nset yrange [-0.5:12]\nset ytics (";
    for (int lane = 0; lane < 12; ++lane) {
        if (lane > 0) s += ", ";
        s += "'" + std::string(lane < 6 ? "I" : "O") + std::to_string(lane % 6 + 1) + "' " +
             std::to_string(lane) + ".3";
    }
    s += ")\nunset grid\nset grid xtics\n";
    // Column 6 holds I6..I1, column 7 O6..O1: signal n is character 7 - n.
    s += "bit(col, n) = substr(strcol(col), 7 - n, 7 - n) eq '1' ? 0.6 : 0\n";
    s += "plot for [n=1:6] " + data + " every ::1 using 1:(n - 1 + bit(6, n)) with steps lc 1, \\\n";
    s += "     for [n=1:6] " + data + " every ::1 using 1:(n + 5 + bit(7, n)) with steps lc 2\n";
    s += "unset multiplot\nset output\n";
    return s;
}

bool drawPlot(const std::string& script, std::string& error) {
    const std::string gnuplot = findGnuplot();
    if (gnuplot.empty()) {
        error = "gnuplot is not installed (Debian package gnuplot-nox); no plot was drawn";
        return false;
    }
    // gnuplot's own words go to standard error, never into a report on
    // standard output; a gnuplot that ends early must not end us.
    std::FILE* pipe = openPipe(shellWord(gnuplot) + " 1>&2");
    if (pipe == nullptr) {
        error = "cannot start gnuplot";
        return false;
    }
#ifdef SIGPIPE
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
#endif
    std::fwrite(script.data(), 1, script.size(), pipe);
    const int status = closePipe(pipe);
#ifdef SIGPIPE
    std::signal(SIGPIPE, previous);
#endif
    if (status != 0) {
        error = "gnuplot did not draw the plot";
        return false;
    }
    return true;
}

}  // namespace tools
