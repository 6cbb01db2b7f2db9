/*
 * Turns schedule text into time-ordered input changes in one pass, cutting off comments and outer
 * blanks before reading each line's time and pattern. The first bad line ends the parse with its
 * number and a reason.
 */
#include "tools/input_schedule.h"

#include <charconv>
#include <cmath>

namespace tools {

ScheduleParse parseInputSchedule(std::string_view text) {
    ScheduleParse parse;
    int number = 0;
    double last = 0.0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank and comment lines are skipped, so an error gives the line's place
        // in the text.
        ++number;
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; };
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        if (line.empty()) continue;
        const auto fail = [&](const std::string& why) {
            parse.error = std::to_string(number) + ": " + why;
            // A refused schedule keeps none of the changes read before the bad line.
            parse.changes.clear();
            return parse;
        };
        double seconds = 0.0;
        auto [next, error] = std::from_chars(line.data(), line.data() + line.size(), seconds,
                                             std::chars_format::fixed);
        // from_chars also accepts "inf" and "nan", and nan passes both < tests, hence isfinite.
        if (error != std::errc{} || next == line.data() || !std::isfinite(seconds) || seconds < 0) {
            return fail("not a time in seconds");
        }
        // Equal times pass and keep their text order.
        if (seconds < last) return fail("the time goes back");
        line.remove_prefix(static_cast<std::size_t>(next - line.data()));
        // Fixed format stops "1e3" at the "e", which is refused here.
        if (line.empty() || !blank(line.front())) return fail("a time, a blank and a pattern expected");
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        std::uint8_t on = 0;
        if (line.size() != 6) return fail("the pattern is not six characters 0 or 1");
        for (char ch : line) {
            if (ch != '0' && ch != '1') return fail("the pattern is not six characters 0 or 1");
            // The first character ends in bit 5: "100001" gives 33, inputs 6 and 1.
            on = static_cast<std::uint8_t>((on << 1) | (ch == '1' ? 1 : 0));
        }
        parse.changes.push_back({seconds, on});
        last = seconds;
    }
    return parse;
}

}  // namespace tools
