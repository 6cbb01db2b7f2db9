#include "tools/motion_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/visible_text.h"
#include "support/temp_folder.h"

namespace {

struct Point {
    double time;
    double value;
};

// The data blocks PlotSeries::write gives, by index.
std::vector<std::vector<Point>> blocks(const tools::PlotSeries& series, double end) {
    std::ostringstream out;
    series.write(out, end);
    std::vector<std::vector<Point>> result(1);
    std::istringstream in(out.str());
    std::string line;
    int blank = 0;
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (++blank == 2) result.emplace_back();
            continue;
        }
        blank = 0;
        if (line[0] == '#') continue;
        Point p{};
        std::istringstream(line) >> p.time >> p.value;
        result.back().push_back(p);
    }
    return result;
}

tools::MotionSample at(double time, std::int64_t position, bool moving, double speed,
                       std::uint8_t outputs = 0) {
    tools::MotionSample s;
    s.time = time;
    s.position = {position, 0};
    s.moving = {moving, false};
    s.speed = {speed, 0.0};
    s.outputs = outputs;
    return s;
}

TEST(PlotSeries, ThinsALongRunToItsColumnsAndKeepsEveryExtremeAndPulse) {
    tools::PlotSeries series(64);
    // 100 000 moves of 10 steps, each 0.01 s; one spike in speed and one
    // output pulse of 1 ms in the middle, far narrower than a column.
    for (int move = 0; move < 100000; ++move) {
        const double t = move * 0.01;
        series.sample(at(t, move * 10, true, move == 50000 ? 9000.0 : 1000.0));
        series.sample(at(t + 0.005, move * 10 + 5, false, 0.0, move == 70000 ? 0b000100 : 0));
    }
    const double end = tools::plotEndTime(1000.0);
    const auto data = blocks(series, end);
    ASSERT_EQ(data.size(), tools::PlotSeries::kSeries);
    for (const auto& block : data) {
        EXPECT_LE(block.size(), 64u * 4 + 2);
        ASSERT_FALSE(block.empty());
        EXPECT_DOUBLE_EQ(block.back().time, end);  // carried on past the end
    }
    double top = 0;
    for (const Point& p : data[2]) top = std::max(top, p.value);
    EXPECT_EQ(top, 9000.0);
    bool pulse = false;
    for (const Point& p : data[5]) pulse = pulse || p.value == 0b000100;
    EXPECT_TRUE(pulse);
    EXPECT_EQ(data[0].back().value, 999995.0);
    // The inputs never change: their start and the end are enough to draw.
    EXPECT_EQ(data[4].size(), 2u);
    EXPECT_DOUBLE_EQ(data[4].front().time, 0.0);
}

TEST(PlotSeries, AJumpAtRestIsHeldUntilItHappens) {
    tools::PlotSeries series;
    series.sample(at(0.0, 0, false, 0.0));
    series.sample(at(5.0, 0, true, 1000.0));  // a move starts after 5 s at rest
    series.sample(at(6.0, 1000, false, 0.0));
    const auto data = blocks(series, 7.0);
    // The speed stays 0 until 5 s, then jumps: no slope from 0 s.
    std::vector<std::pair<double, double>> speed;
    for (const Point& p : data[2]) speed.emplace_back(p.time, p.value);
    const std::vector<std::pair<double, double>> expected = {
        {0.0, 0.0}, {5.0, 0.0}, {5.0, 1000.0}, {6.0, 1000.0}, {6.0, 0.0}, {7.0, 0.0}};
    EXPECT_EQ(speed, expected);
}

// Titles that would act in a gnuplot line: every control byte, quotes,
// backslashes, a line end that starts a command, a backquoted shell
// command and a macro.
std::vector<std::string> hostileTitles(const std::string& folder) {
    std::vector<std::string> titles;
    for (int byte = 1; byte < 32; ++byte) {
        titles.push_back("a" + std::string(1, static_cast<char>(byte)) + "b");
    }
    titles.push_back("a\x7f" "b");
    const std::string touch = "touch '" + folder + "/PWNED'";
    titles.push_back("a\nsystem \"" + touch + "\"\nb");
    titles.push_back("a\rsystem \"" + touch + "\"\rb");
    titles.push_back("a`" + touch + "`b");
    titles.push_back("a\"; system \"" + touch + "\"; \"b");
    titles.push_back("a'; system '" + touch + "'; 'b");
    titles.push_back("a\\\"; system \"" + touch + "\" #");
    titles.push_back("@x a\\ b\\");
    titles.push_back("caf\xc3\xa9 ~/x |y <z");
    return titles;
}

// The text gnuplot reads from a title line's string: its escapes undone.
std::string readBack(const std::string& quoted) {
    std::string text;
    for (std::size_t k = 0; k < quoted.size(); ++k) {
        if (quoted[k] != '\\') {
            text += quoted[k];
            continue;
        }
        text += static_cast<char>(std::stoi(quoted.substr(k + 1, 3), nullptr, 8));
        k += 3;
    }
    return text;
}

TEST(PlotScript, NoByteOfTheTitleIsReadAsGnuplotSyntax) {
    tools::PlotSeries series;
    series.sample(at(0.0, 0, true, 400.0, 0b000001));
    series.sample(at(1.0, 400, false, 0.0));
    const std::string plain = tools::plotScript(series, "P.TX6", 1.0, false);
    const std::regex titleLine("set multiplot title \"((?:[A-Za-z0-9 .,:_-]|\\\\[0-7]{3})*)\" noenhanced");
    for (const std::string& title : hostileTitles("/nowhere")) {
        SCOPED_TRACE(platform::visibleText(title));
        const std::string script = tools::plotScript(series, title, 1.0, false);
        // The same lines as with a plain title, and no byte that is not
        // printable ASCII or a line end.
        EXPECT_EQ(std::count(script.begin(), script.end(), '\n'),
                  std::count(plain.begin(), plain.end(), '\n'));
        for (unsigned char ch : script) {
            if (ch != '\n') {
                ASSERT_TRUE(ch >= 0x20 && ch < 0x7f) << "byte " << int(ch);
            }
        }
        std::smatch found;
        std::istringstream lines(script);
        std::string line;
        bool titled = false;
        while (std::getline(lines, line)) {
            if (!line.starts_with("set multiplot title")) continue;
            ASSERT_TRUE(std::regex_match(line, found, titleLine)) << line;
            EXPECT_EQ(readBack(found[1]), title);
            titled = true;
        }
        EXPECT_TRUE(titled);
        // No file name in it: the data is inline, the picture goes to
        // standard output.
        EXPECT_NE(script.find("$motion << EOD\n"), std::string::npos);
        EXPECT_NE(script.find("\nset output\n"), std::string::npos);
    }
}

TEST(DrawPlot, GnuplotDrawsAHostileTitleAndRunsNothing) {
    tools::PlotSeries series;
    series.sample(at(0.0, 0, true, 400.0, 0b000001));
    series.sample(at(1.0, 400, false, 0.0));
    std::string probeError;
    std::FILE* probe = std::tmpfile();
    ASSERT_NE(probe, nullptr);
    tools::drawPlot(tools::plotScript(series, "P.TX6", 1.0, false), probe, probeError);
    std::fclose(probe);
    if (probeError.find("not installed") != std::string::npos) GTEST_SKIP() << probeError;
    test_support::TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    for (const std::string& title : hostileTitles(folder.path)) {
        SCOPED_TRACE(platform::visibleText(title));
        std::FILE* picture = std::tmpfile();
        ASSERT_NE(picture, nullptr);
        std::string error;
        EXPECT_TRUE(tools::drawPlot(tools::plotScript(series, title, 1.0, false), picture, error)) << error;
        std::rewind(picture);
        std::string svg;
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, picture)) > 0;) {
            svg.append(chunk, got);
        }
        std::fclose(picture);
        EXPECT_NE(svg.find("<svg"), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_empty(folder.path)) << "gnuplot ran a command of the title";
    }
}

}  // namespace
