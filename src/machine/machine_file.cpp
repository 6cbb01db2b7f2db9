/*
 * Turns the TOML text of a machine file into a MachineFile, or into one error that names the
 * source and the line. The text is checked for size and nesting before toml++ builds its tree;
 * then the tree is walked, inputs first, because an axis's home input is looked up among the
 * inputs already read. The readers return plain values and report trouble by throwing a Refusal,
 * which parseMachineFile catches beside the parser's own error. So the first fault ends the
 * reading, and a half-filled MachineFile never gets out.
 */
#include "machine/machine_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <toml++/toml.h>

#include "card/axes.h"

namespace machine {

namespace {

// A switch beyond this many steps from 0 is no machine's; the bound keeps
// the switch's edges (from - 1, to + 1) and their moments in range.
constexpr std::int64_t kFarthestStep = 1'000'000'000'000;
// Times: a microsecond to some 30 years, so that a pulse's edges stay
// countable for any run.
constexpr double kShortestSeconds = 1e-6;
// A double still tells microseconds apart at this size: 1e9 s is 1e15 microseconds, below the 2^53
// (about 9e15) up to which it counts whole numbers exactly.
constexpr double kLongestSeconds = 1e9;
// A pulse repeats without end, so its period sets how many changes an hour's
// run must work through; a card program looks at its inputs once a
// millisecond at most, and a faster pulse would only make `simulate` crawl.
constexpr double kShortestPeriod = 1e-3;

// Why the file is refused, and where.
struct Refusal {
    // Counted from 1, as toml++ and nestedTooDeep both count.
    long line = 0;
    // Without the place: parseMachineFile puts the source and line before it.
    std::string message;
};

long lineOf(const toml::node& node) { return static_cast<long>(node.source().begin.line); }
// A key has its own position, so an unknown key or a wrong axis name is reported where it is
// spelt, not where its value begins.
long lineOf(const toml::key& key) { return static_cast<long>(key.source().begin.line); }

// A text from the file in quotes, cut to its first few dozen characters:
// a refused value may be megabytes long.
std::string inQuotes(std::string_view text) {
    // A text of 30 characters shows its first 24, then the dots and "(30 characters)"; one of 24
    // is shown whole.
    constexpr std::size_t kLongestQuote = 24;
    if (text.size() <= kLongestQuote) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(text.substr(0, kLongestQuote)) + "...\" (" + std::to_string(text.size()) +
           " characters)";
}

// toml++ reads nested arrays and inline tables, and the parts of a dotted
// key or table header, by recursion: a file that nests deep enough would
// overflow the stack before the parser could refuse it. A machine file nests
// two deep ([[input]]) and has keys of two parts ([axis.A]), so a scan of the
// text refuses anything far beyond that before the parser sees it.
constexpr int kDeepestNesting = 32;
// A key of 32 parts has 31 dots and passes; the 32nd dot brings the count to 33 and is refused.
constexpr int kMostKeyParts = 32;

// Past the string whose quote is at text[i], counting the lines it spans.
std::size_t pastString(std::string_view text, std::size_t i, long& line) {
    const char quote = text[i];
    const std::string_view triple = quote == '"' ? std::string_view("\"\"\"") : std::string_view("'''");
    // substr stops at the end of the text, so a quote in the last two places compares unequal
    // instead of reading past it. An empty string "" is not three quotes either: it goes on as a
    // one-line string and closes at its second quote.
    const bool multiLine = text.substr(i, 3) == triple;
    std::size_t j = i + (multiLine ? 3 : 1);
    while (j < text.size()) {
        const char ch = text[j];
        if (quote == '"' && ch == '\\') {
            // The pair is skipped in one go, so a newline after the backslash would never reach
            // the count below. Skipping both characters also keeps an escaped quote from ending
            // the string. Between single quotes a backslash is an ordinary character. If it is the
            // last character of the text, j ends one past the end, which the loops here and in the
            // caller allow for.
            if (j + 1 < text.size() && text[j + 1] == '\n') ++line;
            j += 2;
            continue;
        }
        if (ch == '\n') {
            // The result is the newline itself, not the place after it, so that the caller counts
            // the line and starts a new key there.
            if (!multiLine) return j;  // an unclosed string: the parser says so
            ++line;
        }
        if (!multiLine && ch == quote) return j + 1;
        if (multiLine && text.substr(j, 3) == triple) {
            // Up to two more quotes belong to the string's content.
            std::size_t end = j + 3;
            while (end < text.size() && end < j + 5 && text[end] == quote) ++end;
            return end;
        }
        ++j;
    }
    return j;
}

// Whether the text nests arrays and inline tables, or dots a key, further
// than a machine file could: the refusal names the line.
std::optional<Refusal> nestedTooDeep(std::string_view text) {
    // One pass over the raw text, without recursion, so its own stack use does not grow with the
    // nesting. `depth` counts brackets and braces together, table headers included: [[input]]
    // takes it to 2 and back to 0. `parts` starts again at whatever ends a key or a value.
    long line = 1;
    int depth = 0;
    int parts = 1;  // of the key being read
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        // Brackets, dots and # inside a string are content and must not count. The line number
        // goes in by reference and comes back moved past a multi-line string.
        if (ch == '"' || ch == '\'') {
            i = pastString(text, i, line);
            continue;
        }
        if (ch == '#') {
            // A comment on the last line has no newline, and find then gives npos; min turns that
            // into the end of the text. Otherwise i rests on the newline, which the next round
            // counts.
            i = std::min(text.find('\n', i), text.size());
            continue;
        }
        if (ch == '\n') {
            ++line;
            parts = 1;
        } else if (ch == '[' || ch == '{') {
            if (++depth > kDeepestNesting) {
                return Refusal{line, "arrays and tables nested more than " + std::to_string(kDeepestNesting) +
                                         " deep: a machine file nests two deep"};
            }
            parts = 1;
        } else if (ch == ']' || ch == '}') {
            // A stray closing bracket must not take the depth below 0, or as many later openings
            // would go uncounted. The parser is left to refuse the bracket itself.
            depth = std::max(depth - 1, 0);
            parts = 1;
        } else if (ch == '=' || ch == ',') {
            parts = 1;
        } else if (ch == '.' && ++parts > kMostKeyParts) {
            return Refusal{line, "a dotted key of more than " + std::to_string(kMostKeyParts) +
                                     " parts: a machine file's keys have two at most"};
        }
        ++i;
    }
    return std::nullopt;
}

// Refuses a key the machine file has no place for in `place` (the keys of
// every input go in each kind's table too).
void onlyKeys(const toml::table& table, KeyPlace place, std::string_view where) {
    // Name and place must both match, since "axis" stands in the list twice, for the file and for
    // a position input. In a pulse's table "bounce" belongs, being a key of every input, while
    // "from" does not.
    const auto belongs = [place](std::string_view name) {
        return std::any_of(kMachineKeys.begin(), kMachineKeys.end(), [&](const MachineKey& key) {
            const bool here = key.place == place ||
                              (key.place == KeyPlace::EveryInput && place != KeyPlace::File &&
                               place != KeyPlace::AxisTable);
            return here && key.name == name;
        });
    };
    for (auto&& [key, value] : table) {
        if (!belongs(key.str())) {
            throw Refusal{lineOf(key), "unknown key " + inQuotes(key.str()) + " in " + std::string(where)};
        }
    }
}

// Null when the key is absent; the caller then keeps its default.
const toml::node* optionalKey(const toml::table& table, std::string_view key) {
    return table.get(key);
}

// A missing key has no line of its own, so the refusal points at the table that lacks it. The node
// returned belongs to the table.
const toml::node& requiredKey(const toml::table& table, std::string_view key, std::string_view where) {
    const toml::node* node = table.get(key);
    if (node == nullptr) throw Refusal{lineOf(table), std::string(where) + " has no " + inQuotes(key)};
    return *node;
}

// Both ends of the range are allowed. `what` completes the sentence "... must be", so it has to
// state the same range as `lowest` and `highest`.
std::int64_t wholeNumber(const toml::node& node, std::string_view key, std::int64_t lowest,
                         std::int64_t highest, std::string_view what) {
    // value_exact converts nothing: 2.0 and "2" are refused where 2 is taken.
    const auto value = node.value_exact<std::int64_t>();
    if (!value || *value < lowest || *value > highest) {
        throw Refusal{lineOf(node), inQuotes(key) + " must be " + std::string(what)};
    }
    return *value;
}

// The message spells the limits out in digits, so a change to kFarthestStep has to be made there
// too.
std::int64_t steps(const toml::node& node, std::string_view key) {
    const auto value = node.value_exact<std::int64_t>();
    if (!value || *value < -kFarthestStep || *value > kFarthestStep) {
        throw Refusal{lineOf(node), inQuotes(key) + " must be a whole number of steps from "
                                                    "-1000000000000 to 1000000000000"};
    }
    return *value;
}

// Seconds: an integer or a float, finite, not negative (above 0 when
// `aboveZero`), none shorter than a microsecond nor longer than kLongestSeconds.
double seconds(const toml::node& node, std::string_view key, bool aboveZero) {
    // Stays empty for a node that is neither an integer nor a float, such as a string or a
    // boolean.
    std::optional<double> value;
    if (node.is_integer()) value = static_cast<double>(node.as_integer()->get());
    if (node.is_floating_point()) value = node.as_floating_point()->get();
    // TOML has inf and nan as floats. Nan makes every comparison below false, so without this test
    // it would pass all of them and be returned.
    if (!value || !std::isfinite(*value)) {
        throw Refusal{lineOf(node), inQuotes(key) + " must be a number of seconds"};
    }
    if (*value < 0.0 || (aboveZero && *value == 0.0)) {
        throw Refusal{lineOf(node), inQuotes(key) + " must be " +
                                        (aboveZero ? "more than 0 seconds" : "0 seconds or more")};
    }
    // Zero gets this far only where it is allowed, hence its exception: 0 and 0.000001 pass,
    // 0.0000005 does not. The message repeats both limits in digits.
    if ((*value != 0.0 && *value < kShortestSeconds) || *value > kLongestSeconds) {
        throw Refusal{lineOf(node), inQuotes(key) + " must be 0 or from 0.000001 to 1000000000 seconds"};
    }
    return *value;
}

// An absent key and a written 0 give the same result.
double optionalSeconds(const toml::table& table, std::string_view key) {
    const toml::node* node = optionalKey(table, key);
    return node != nullptr ? seconds(*node, key, false) : 0.0;
}

std::string text(const toml::node& node, std::string_view key) {
    const auto value = node.value_exact<std::string>();
    if (!value) throw Refusal{lineOf(node), inQuotes(key) + " must be a string"};
    return *value;
}

// Takes a line rather than a node because the name may be a value (axis = "A") or a table's key
// ([axis.A]), and toml++ has different types for the two.
int axisNumberOf(std::string_view name, long line, std::string_view key, FittedAxes fitted) {
    const int number = card::axisOfName(name);
    // 0 is how axisOfName says that the name is no axis.
    if (number == 0) throw Refusal{line, inQuotes(key) + " must be \"A\" or \"B\""};
    if (!(number == 1 ? fitted.a : fitted.b)) {
        throw Refusal{line, inQuotes(key) + " names axis " + std::string(name) + ", which is not fitted"};
    }
    return number;
}

PositionSwitch positionSwitch(const toml::table& table, FittedAxes fitted) {
    // Unknown keys are refused before required ones are looked for: with "form" written for
    // "from", the message names the misspelt key and its line instead of a missing "from". The
    // other two kinds keep the same order.
    onlyKeys(table, KeyPlace::Position, "an input of kind \"position\"");
    PositionSwitch drive;
    const toml::node& axis = requiredKey(table, "axis", "[[input]]");
    drive.axisNumber = axisNumberOf(text(axis, "axis"), lineOf(axis), "axis", fitted);
    drive.from = steps(requiredKey(table, "from", "[[input]]"), "from");
    const toml::node& to = requiredKey(table, "to", "[[input]]");
    drive.to = steps(to, "to");
    // Equal ends are accepted: `within` counts both, so from = to = 5 is a switch one step wide.
    if (drive.from > drive.to) {
        throw Refusal{lineOf(to), "\"from\" " + std::to_string(drive.from) + " is above \"to\" " +
                                      std::to_string(drive.to)};
    }
    return drive;
}

OutputFollower outputFollower(const toml::table& table) {
    onlyKeys(table, KeyPlace::Output, "an input of kind \"output\"");
    OutputFollower drive;
    // outputOn shifts the card's output bits by output - 1, so the number must be at least 1
    // before it gets there.
    drive.output = static_cast<int>(
        wholeNumber(requiredKey(table, "output", "[[input]]"), "output", 1, kInputCount,
                    "an output number from 1 to 6"));
    drive.onDelay = optionalSeconds(table, "on_delay");
    drive.offDelay = optionalSeconds(table, "off_delay");
    if (const toml::node* invert = optionalKey(table, "invert")) {
        const auto value = invert->value_exact<bool>();
        // Only a TOML boolean will do: 1 or "true" is refused.
        if (!value) throw Refusal{lineOf(*invert), "\"invert\" must be true or false"};
        drive.invert = *value;
    }
    return drive;
}

// Follows<Pulse> numbers the edges, even ones rising and odd ones falling, and needs their times
// to increase. Start 0, period 1 and width 0.25 give 0, 0.25, 1, 1.25 and so on; a width equal to
// the period would put a fall and the next rise at the same moment. The period is also a divisor
// there, so it must not be 0.
Pulse pulse(const toml::table& table) {
    onlyKeys(table, KeyPlace::Pulse, "an input of kind \"pulse\"");
    Pulse drive;
    drive.start = optionalSeconds(table, "start");
    const toml::node& period = requiredKey(table, "period", "[[input]]");
    drive.period = seconds(period, "period", true);
    if (drive.period < kShortestPeriod) {
        throw Refusal{lineOf(period), "\"period\" must be 0.001 seconds or more"};
    }
    const toml::node& width = requiredKey(table, "width", "[[input]]");
    drive.width = seconds(width, "width", true);
    if (drive.width >= drive.period) {
        throw Refusal{lineOf(width), "\"width\" must be less than \"period\""};
    }
    return drive;
}

// A pulse's chatter settles before its next edge: a bounce as long as the
// pulse or the gap after it would swallow an edge.
void pulseOutlastsItsBounce(const Pulse& drive, const toml::node& node, double bounce) {
    // The shorter of the two sets the limit: with period 1, a width of 0.25 leaves a gap of 0.75
    // and the bounce must be under 0.25; with a width of 0.75 the gap of 0.25 limits it instead.
    const double gap = drive.period - drive.width;
    if (bounce >= drive.width || bounce >= gap) {
        throw Refusal{lineOf(node), "\"bounce\" must be shorter than the pulse's \"width\" and the gap "
                                    "after it (\"period\" - \"width\")"};
    }
}

std::string inputName(const toml::node& node) {
    std::string name = text(node, "name");
    if (name.empty()) throw Refusal{lineOf(node), "\"name\" is empty: the panel shows it"};
    if (name.size() > kLongestName) {
        throw Refusal{lineOf(node), "\"name\" " + inQuotes(name) + " is longer than 12 characters"};
    }
    // Space and ~ are the ends of printable ASCII. A byte of 128 or more fails whether char is
    // signed (it is negative, below the space) or unsigned (it is above ~).
    const bool printable = std::all_of(name.begin(), name.end(), [](char ch) {
        return ch >= ' ' && ch <= '~';
    });
    if (!printable) {
        throw Refusal{lineOf(node), "\"name\" must be printable characters (ASCII)"};
    }
    return name;
}

// The number, name and kind are read before the kind's reader checks the table's keys, so a table
// that lacks one of them is refused for that first. The kind's reader must run before the bounce
// is read, as the bounce is measured against a pulse already in `drive`.
WiredInput wiredInput(const toml::table& table, FittedAxes fitted) {
    WiredInput input;
    input.number = static_cast<int>(wholeNumber(requiredKey(table, "number", "[[input]]"), "number",
                                                1, kInputCount, "an input number from 1 to 6"));
    input.name = inputName(requiredKey(table, "name", "[[input]]"));
    const toml::node& kindNode = requiredKey(table, "kind", "[[input]]");
    const std::string kind = text(kindNode, "kind");
    if (kind == "position") {
        input.drive = positionSwitch(table, fitted);
    } else if (kind == "output") {
        input.drive = outputFollower(table);
    } else if (kind == "pulse") {
        input.drive = pulse(table);
    } else {
        throw Refusal{lineOf(kindNode),
                      "\"kind\" " + inQuotes(kind) + " is unknown: it is position, output or pulse"};
    }
    if (const toml::node* bounce = optionalKey(table, "bounce")) {
        input.bounce = seconds(*bounce, "bounce", false);
        if (const auto* drive = std::get_if<Pulse>(&input.drive)) pulseOutlastsItsBounce(*drive, *bounce, input.bounce);
    }
    // Absent and 0 differ: without the key the optional stays empty and sets no limit, while 0
    // lets the input follow no change at all.
    if (const toml::node* failsAfter = optionalKey(table, "fails_after")) {
        input.failsAfter = wholeNumber(*failsAfter, "fails_after", 0,
                                       std::numeric_limits<std::int64_t>::max(),
                                       "a whole number of changes, 0 or more");
    }
    return input;
}

void readInputs(const toml::node& node, MachineFile& file, FittedAxes fitted) {
    const toml::array* inputs = node.as_array();
    if (inputs == nullptr || !inputs->is_array_of_tables()) {
        throw Refusal{lineOf(node), "\"input\" must be [[input]] tables"};
    }
    // Indexed by input number, so slot 0 goes unused. A 0 means not seen yet, which no real line
    // can be mistaken for, as lines count from 1.
    std::array<long, kInputCount + 1> firstLine{};
    for (const toml::node& entry : *inputs) {
        // as_table cannot be null here, because the check above let only arrays of tables through.
        const toml::table& table = *entry.as_table();
        WiredInput input = wiredInput(table, fitted);
        long& seen = firstLine[static_cast<std::size_t>(input.number)];
        if (seen != 0) {
            // wiredInput has already required "number", so the lookup finds it.
            throw Refusal{lineOf(*table.get("number")),
                          "\"number\" " + std::to_string(input.number) + " is wired twice (first at line " +
                              std::to_string(seen) + ")"};
        }
        seen = lineOf(table);
        file.inputs.push_back(std::move(input));
    }
}

void readAxes(const toml::node& node, MachineFile& file, FittedAxes fitted) {
    const toml::table* axes = node.as_table();
    if (axes == nullptr) throw Refusal{lineOf(node), "\"axis\" must be [axis.A] or [axis.B] tables"};
    // The keys of this table are the axis names themselves, so [axis.C] is refused as a wrong name
    // and [axis.B] is refused when B is not fitted.
    for (auto&& [key, value] : *axes) {
        const int number = axisNumberOf(key.str(), lineOf(key), "axis", fitted);
        const toml::table* table = value.as_table();
        if (table == nullptr) throw Refusal{lineOf(value), "[axis." + std::string(key.str()) + "] must be a table"};
        const std::string where = "[axis." + std::string(key.str()) + "]";
        onlyKeys(*table, KeyPlace::AxisTable, where);
        const toml::node* home = table->get("home_input");
        // An axis table without the key is accepted and leaves the axis with no home input.
        if (home == nullptr) continue;
        const auto input = static_cast<int>(
            wholeNumber(*home, "home_input", 1, kInputCount, "an input number from 1 to 6"));
        // Searched by number, since the inputs stand in the file's order and not in that of their
        // numbers.
        const auto wired = std::find_if(file.inputs.begin(), file.inputs.end(),
                                        [&](const WiredInput& w) { return w.number == input; });
        const auto* position =
            wired != file.inputs.end() ? std::get_if<PositionSwitch>(&wired->drive) : nullptr;
        // The switch must sit on the axis that homes against it: input 2 on axis B is refused as
        // home_input under [axis.A].
        if (position == nullptr || position->axisNumber != number) {
            throw Refusal{lineOf(*home), "\"home_input\" " + std::to_string(input) +
                                             " is no input of kind \"position\" on axis " +
                                             std::string(key.str())};
        }
        file.homeInput[static_cast<std::size_t>(number - 1)] = input;
    }
}

MachineFile machineOf(const toml::table& root, FittedAxes fitted) {
    onlyKeys(root, KeyPlace::File, "the machine file (it has [[input]] and [axis.A] tables)");
    MachineFile file;
    // Either part may be absent; an empty file gives a machine with no inputs and no home
    // switches.
    if (const toml::node* inputs = root.get("input")) readInputs(*inputs, file, fitted);
    if (const toml::node* axes = root.get("axis")) readAxes(*axes, file, fitted);
    return file;
}

}  // namespace

std::string placeText(const MachineKey& key) {
    std::string text;
    // There is no default case, so a compiler can point out a KeyPlace that was added without its
    // words here.
    switch (key.place) {
        case KeyPlace::File: text = "the file"; break;
        case KeyPlace::EveryInput: text = "every input"; break;
        case KeyPlace::Position: text = "`position`"; break;
        case KeyPlace::Output: text = "`output`"; break;
        case KeyPlace::Pulse: text = "`pulse`"; break;
        case KeyPlace::AxisTable: text = "`[axis.X]`"; break;
    }
    return key.optional ? text + ", optional" : text;
}

std::string_view kindName(const WiredInput& input) {
    if (std::holds_alternative<PositionSwitch>(input.drive)) return "position";
    if (std::holds_alternative<OutputFollower>(input.drive)) return "output";
    // Pulse is what remains. A further alternative in `drive` would be called "pulse" too until it
    // gets a line of its own.
    return "pulse";
}

MachineRead parseMachineFile(std::string_view text, const std::string& source, FittedAxes fitted) {
    if (text.size() > kLargestFileBytes) {
        return platform::Error{source + ":1: larger than " + std::to_string(kLargestFileBytes >> 20) +
                               " MiB"};
    }
    try {
        // Thrown inside the try, so that the handler below adds the source and line as it does for
        // the readers' refusals.
        if (std::optional<Refusal> deep = nestedTooDeep(text)) throw *deep;
        // The parsed tree is a temporary and ends with this statement. MachineFile holds its own
        // strings and numbers, so nothing in it points back into the tree.
        return machineOf(toml::parse(text, source), fitted);
    } catch (const toml::parse_error& error) {
        return platform::Error{source + ":" + std::to_string(error.source().begin.line) + ": " +
                               std::string(error.description())};
    } catch (const Refusal& refusal) {
        return platform::Error{source + ":" + std::to_string(refusal.line) + ": " + refusal.message};
    }
}

}  // namespace machine
