/*
 * Turns a finished SimulationReport into the text for people or into one JSON object. Both forms
 * only read the report and share endText for the ending, so a changed word there shows in both.
 * The text leaves out facts that do not apply, while the JSON mostly keeps the key and writes
 * null, zero or an empty array.
 */
#include "tools/simulation_report.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "card/axes.h"

namespace tools {

std::string_view endText(RunEnd end) {
    switch (end) {
        case RunEnd::Quit: return "quit";
        case RunEnd::End: return "end";
        case RunEnd::Stopped: return "stopped";
        case RunEnd::TimeLimit: return "time limit";
    }
    // Reached only by a value outside the four enumerators; with no default case, a compiler can
    // warn when a new one is not handled.
    return "stopped";
}

std::string reportText(const SimulationReport& r) {
    std::string text = "ended: " + std::string(endText(r.ended));
    if (r.line) text += " on line " + std::to_string(*r.line);
    if (!r.why.empty()) text += " (" + r.why + ")";
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.6f", r.simulatedSeconds);
    text += "\nsimulated time: " + std::string(seconds) + " s\n";
    text += "lines performed: " +
            (r.linesPerformed ? std::to_string(*r.linesPerformed) : std::string("not counted on the card")) +
            "\n";
    for (int i = 0; i < 2; ++i) {
        const AxisReport& a = r.axes[static_cast<std::size_t>(i)];
        text += std::string("axis ") + card::axisLetter(card::kAxisA + i) + ": " + std::to_string(a.moves) +
                (a.moves == 1 ? " move, " : " moves, ") + std::to_string(a.steps) +
                (a.steps == 1 ? " step, " : " steps, ") + "position " + std::to_string(a.position) +
                "\n";
    }
    text += "output changes: " + std::to_string(r.outputChanges) + "\n";
    for (int i = 0; i < 2; ++i) {
        const AxisReport& a = r.axes[static_cast<std::size_t>(i)];
        // With a count of zero, firstNotTaken is just its initial 0 and names no byte, so the axis
        // gets no line. Otherwise the byte is printed as a number, with its character if that is
        // visible: 81 gives "81 'Q'", but a space gives only "32".
        if (a.notTaken == 0) continue;
        text += std::string("axis ") + card::axisLetter(card::kAxisA + i) + " did not take " +
                std::to_string(a.notTaken) + (a.notTaken == 1 ? " byte" : " bytes") + ", the first " +
                std::to_string(a.firstNotTaken) +
                (a.firstNotTaken > 32 && a.firstNotTaken < 127
                     ? std::string(" '") + static_cast<char>(a.firstNotTaken) + "'"
                     : std::string()) +
                (a.notTakenLine ? " on line " + std::to_string(*a.notTakenLine) : std::string()) + "\n";
    }
    for (const std::string& axis : r.unanswered) {
        text += "axis " + axis + " never answered: the card has no axis " + axis + "\n";
    }
    return text;
}

// Only "file" and "why" are dropped when empty. Bytes that are not valid UTF-8 come out as the
// replacement character, where dump's default handler would throw.
std::string reportJson(const SimulationReport& r, const std::string& file) {
    nlohmann::json j;
    if (!file.empty()) j["file"] = file;
    j["ended"] = std::string(endText(r.ended));
    j["line"] = r.line ? nlohmann::json(*r.line) : nlohmann::json(nullptr);
    // The rounding below turns 2.4319020000004 into 2.431902.
    if (!r.why.empty()) j["why"] = r.why;
    // To the nanosecond: the digits beyond are the arithmetic's, not the card's.
    j["simulated_seconds"] = std::round(r.simulatedSeconds * 1e9) / 1e9;
    j["lines_performed"] = r.linesPerformed ? nlohmann::json(*r.linesPerformed) : nlohmann::json(nullptr);
    for (int i = 0; i < 2; ++i) {
        const AxisReport& a = r.axes[static_cast<std::size_t>(i)];
        // Each inner pair starts with a string, so the library builds an object from the braces,
        // not an array.
        j["axes"][std::string(1, card::axisLetter(card::kAxisA + i))] = {
            {"moves", a.moves},
            {"steps", a.steps},
            {"position", a.position},
            {"not_taken", a.notTaken},
            {"not_taken_line", a.notTakenLine ? nlohmann::json(*a.notTakenLine) : nlohmann::json(nullptr)}};
    }
    j["output_changes"] = r.outputChanges;
    j["unanswered"] = r.unanswered;
    // A file name need not be UTF-8: its bytes are shown, not refused.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace tools
