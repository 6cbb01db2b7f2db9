#include "tools/program_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "card/axes.h"
#include "card/card_link.h"
#include "card/program_language.h"
#include "card/speeds.h"
#include "cardsim/motion.h"
#include "console/command_table.h"
#include "console/line_facts.h"
#include "console/state.h"
#include "execution/download.h"
#include "files/program_file_format.h"
#include "tools/program_source.h"

namespace tools {

namespace {

using console::Check;
using console::CommandFacts;
using console::FieldFault;
using console::ProgramLine;

const char* fieldName(int field) {
    switch (field) {
        case 1: return "command";
        case 2: return "param1";
        case 3: return "param2";
        default: return "comment";
    }
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string numberText(double value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// ", read as N," when the console's entry reads the text as another number
// than it shows ("abc" as 0, "12AB" as 12); empty when it is a number.
std::string readAs(const std::string& text) {
    if (console::isNumberText(text)) return {};
    return ", read as " + numberText(console::numericValue(text)) + ",";
}

std::string boundsText(Check check) {
    switch (check) {
        case Check::AtLeastOne: return "at least 1";
        case Check::AtLeastZero: return "at least 0";
        case Check::ZeroToOne: return "0 to 1";
        case Check::Position: {
            const std::string limit = std::to_string(static_cast<long>(console::kPositionLimit));
            return "-" + limit + " to " + limit;
        }
        default: return "";
    }
}

std::string fieldFaultText(const ProgramLine& line, const CommandFacts* row, int field,
                           FieldFault fault) {
    const std::string name = fieldName(field);
    const std::string& text = line.field(field);
    const std::string what = (row != nullptr ? std::string(row->mnemonic) + ": " : "") + name;
    switch (fault) {
        case FieldFault::UnknownCommand: return quoted(text) + " is not a command";
        case FieldFault::Missing: return what + " is missing";
        case FieldFault::OutOfBounds:
            return what + " " + quoted(text) + readAs(text) + " is out of bounds (" +
                   boundsText(console::fieldCheck(*row, field)) + ")";
        case FieldFault::WrongLength:
            return what + " " + quoted(text) + " is not " + std::to_string(console::kPatternLength) +
                   " characters";
        case FieldFault::NotPatternCharacters:
            return what + " " + quoted(text) + " may hold only 0, 1 and X";
        case FieldFault::CommentTooLong:
            return "comment is " + std::to_string(text.size()) + " characters, over " +
                   std::to_string(console::kMaxCommentLength);
        case FieldFault::HoldsDoubleQuote:
            return name + " holds a double quote, which a program file cannot keep";
    }
    return name + " is refused";
}

const char* fieldFaultCode(FieldFault fault) {
    switch (fault) {
        case FieldFault::UnknownCommand: return "unknown-command";
        case FieldFault::Missing: return "missing-value";
        case FieldFault::OutOfBounds: return "out-of-bounds";
        case FieldFault::WrongLength: return "wrong-length";
        case FieldFault::NotPatternCharacters: return "not-a-pattern";
        case FieldFault::CommentTooLong: return "comment-too-long";
        case FieldFault::HoldsDoubleQuote: return "double-quote";
    }
    return "refused";
}

// "1 → 2 → 3": the lines the run goes through, in its order.
std::string wayText(const std::vector<int>& lines) {
    std::string text;
    for (int k : lines) text += (text.empty() ? "" : " → ") + std::to_string(k);
    return text;
}

std::string hertz(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f Hz", value);
    return text;
}

// The speeds SetSpeeds takes as they are; it limits others to them.
constexpr double kBaseLowest = 5, kBaseHighest = 20000;
constexpr double kMaxLowest = 100, kMaxHighest = 24444;

// Whether `rate` is the card's register value nearest `speed` with the
// divider, or next to it: the speed as the register's steps can hold it,
// not moved to one end of the register.
bool nearestRate(double speed, int divider, int rate) {
    const double slower = card::StepRate(divider, std::max(rate - 1, 0));
    const double faster = card::StepRate(divider, std::min(rate + 1, 255));
    return speed >= slower && speed <= faster;
}

bool onlyDontCares(const std::string& pattern) {
    return pattern.size() == console::kPatternLength && pattern.find_first_not_of('X') == std::string::npos;
}

// The field that holds a row's jump target (2 or 3), or 0.
int jumpFieldNumber(const CommandFacts& row) {
    switch (row.jumpField) {
        case console::JumpField::Param1: return 2;
        case console::JumpField::Param2: return 3;
        case console::JumpField::None: return 0;
    }
    return 0;
}

// Whether the host run holds at line `k` for time or the inputs, so that a
// loop through it does not spin at full speed. A WAIT 0 waits for nothing;
// a pattern of X only reads no input, and an input test whose branch is the
// next line goes on there whatever it reads. FNSH holds only while a move
// runs: the loop decides that (movesOnTheWay).
bool holdsTheRun(const CommandFacts& row, const console::LineFacts& facts, const ProgramLine& line,
                 int k) {
    using console::HostStep;
    switch (row.step) {
        case HostStep::Wait: return facts.value1 > 0;
        case HostStep::InputBranch:
        case HostStep::Until:
            return !onlyDontCares(line.param1) && facts.jumpTarget && *facts.jumpTarget != k + 1;
        default: return false;
    }
}

// An input test that reads an input.
bool readsAnInput(const CommandFacts& row, const ProgramLine& line) {
    return (row.step == console::HostStep::InputBranch || row.step == console::HostStep::Until) &&
           !onlyDontCares(line.param1);
}

bool startsAMove(const CommandFacts& row) {
    return row.record.letter == card::kGoLetter || row.record.letter == card::kHomeLetter;
}

// Whether the line always goes to its jump target: a GOTO, or an INPT whose
// pattern of X only always matches.
bool alwaysJumps(const CommandFacts& row, const ProgramLine& line) {
    return row.step == console::HostStep::Jump ||
           (row.step == console::HostStep::InputBranch && onlyDontCares(line.param1));
}

class Checker {
public:
    Checker(std::vector<ProgramLine> lines, CheckFor runs) : lines_(std::move(lines)), runs_(runs) {
        while (length_ < static_cast<int>(lines_.size()) && !lines_[length_].command.empty()) {
            facts_.push_back(console::lineFacts(lines_[length_]));
            ++length_;
        }
    }

    std::vector<CheckProblem> run() {
        if (length_ + 1 < static_cast<int>(lines_.size())) {
            const int after = static_cast<int>(lines_.size()) - length_ - 1;
            add(length_ + 1, 0, false, "empty-command",
                "empty command: the program ends here and the " + std::to_string(after) +
                    (after == 1 ? " line after it is" : " lines after it are") + " never run");
        }
        for (int k = 1; k <= length_; ++k) checkLine(k);
        checkMemory();
        return std::move(problems_);
    }

private:
    const ProgramLine& line(int k) const { return lines_[static_cast<std::size_t>(k - 1)]; }
    const console::LineFacts& facts(int k) const { return facts_[static_cast<std::size_t>(k - 1)]; }
    bool inProgram(std::int32_t k) const { return k >= 1 && k <= length_; }

    void add(int k, int field, bool warning, const char* code, std::string message,
             RunKind bites = RunKind::Both) {
        problems_.push_back({k, field, warning, std::move(message), code, bites});
    }

    void checkLine(int k) {
        const ProgramLine& l = line(k);
        const CommandFacts* row = facts(k).row;
        std::set<int> refusedFields;
        for (const console::FieldProblem& p : console::entryProblems(l, facts(k))) {
            refusedFields.insert(p.field);
            add(k, p.field, false, fieldFaultCode(p.fault), fieldFaultText(l, row, p.field, p.fault));
        }
        if (row == nullptr) return;
        if (!row->hasEditorKey()) {
            add(k, 0, true, "host-only-command",
                quoted(l.command) + " is none of the editor's commands; only the host run knows it",
                RunKind::Card);
        }
        checkJump(k, *row, refusedFields);
        checkDownload(k, *row, refusedFields);
        checkOperandFits(k, *row, refusedFields);
        checkSpeeds(k, *row, refusedFields);
        checkCardSkips(k, *row, refusedFields);
        checkEndlessLoop(k, *row);
        checkMovingAxis(k, *row);
        checkCardTestAfterMove(k, *row, refusedFields);
        // The line after one that always jumps is not reached from above.
        if (alwaysJumps(*row, l) || row->step == console::HostStep::Quit) {
            moveOf_ = {};
            cardMoveOf_ = 0;
        }
    }

    // The card's run holds its program at a GO or HOME until the move ends
    // (FNSH is not downloaded), while the host run goes on at once: an
    // input test after a move with no FNSH between is performed by the host
    // while the axis moves and by the card only after the move has ended.
    // Followed in the order of the lines, up to a line that always jumps.
    // A test the download refuses never reaches the card.
    void checkCardTestAfterMove(int k, const CommandFacts& row, const std::set<int>& refusedFields) {
        if (row.step == console::HostStep::Finish) {
            cardMoveOf_ = 0;
        } else if (startsAMove(row)) {
            cardMoveOf_ = k;
            cardHomes_ = row.record.letter == card::kHomeLetter;
        } else if (cardMoveOf_ != 0 && readsAnInput(row, line(k)) && refusedFields.empty() &&
                   !execution::lineRefusal(facts(k), length_)) {
            const std::string name(row.mnemonic);
            add(k, 0, true, "card-test-after-move",
                name + ": the card performs this " + name + " only after the " +
                    (cardHomes_ ? "homing" : "move") + " of line " + std::to_string(cardMoveOf_) +
                    " ends (its run waits at each GO and HOME); the host run tests the inputs while "
                    "the axis moves",
                RunKind::Card);
        }
    }

    // A command that reaches an axis whose move may still run: the axis
    // takes no byte while it moves, so after the letter's short wait the
    // command is lost. Followed in the order of the lines (up to a line that
    // always jumps), with the axes the
    // host run has on (A from the start, then as AXIS lines say); a FNSH
    // ends the moves of the axes on. The card's own run waits for each move.
    void checkMovingAxis(int k, const CommandFacts& row) {
        const auto i = [](int axis) { return static_cast<std::size_t>(axis); };
        const console::HostStep step = row.step;
        if (step == console::HostStep::Finish) {
            for (int axis = 0; axis < 2; ++axis) {
                if (axisOn_[i(axis)]) moveOf_[i(axis)] = 0;
            }
            return;
        }
        const bool probe = step == console::HostStep::SelectAxes;
        if (step != console::HostStep::DirectCommand && step != console::HostStep::SetSpeed && !probe) {
            return;
        }
        for (int axis = 0; axis < 2; ++axis) {
            if (moveOf_[i(axis)] == 0 || (!axisOn_[i(axis)] && !probe)) continue;
            add(k, 0, true, "axis-moving",
                std::string(row.mnemonic) + " reaches axis " + card::axisLetter(card::kAxisA + axis) +
                    " while the " +
                    (homes_[i(axis)] ? "homing" : "move") + " of line " + std::to_string(moveOf_[i(axis)]) +
                    " may still run; the card does not take it (FNSH before it)",
                RunKind::Host);
        }
        if (probe) {
            axisOn_ = {false, false};
            for (char letter : line(k).param1) {
                const int axisNumber = card::axisOfLetter(letter);
                if (axisNumber != 0) axisOn_[i(axisNumber - card::kAxisA)] = true;
            }
            return;
        }
        const char letter = row.record.letter;
        if (letter != card::kGoLetter && letter != card::kHomeLetter) return;
        for (int axis = 0; axis < 2; ++axis) {
            if (!axisOn_[i(axis)]) continue;
            moveOf_[i(axis)] = k;
            homes_[i(axis)] = letter == card::kHomeLetter;
        }
    }

    void checkJump(int k, const CommandFacts& row, const std::set<int>& refusedFields) {
        const int field = jumpFieldNumber(row);
        if (field == 0 || refusedFields.count(field) > 0) return;
        const std::int32_t target = *facts(k).jumpTarget;
        if (!inProgram(target)) {
            std::string text = std::string(row.mnemonic) + ": line " + std::to_string(target) +
                               " is outside the program (lines 1 to " + std::to_string(length_) + ")";
            // The host run ends there; only a download is refused for it.
            if (auto why = execution::lineRefusal(facts(k), length_); why && runs_.card) {
                text += "; the download refuses it: " + why->text;
            }
            add(k, 0, false, "jump-outside", text);
        } else if (row.step == console::HostStep::Loop && target > k) {
            add(k, 0, true, "loop-forward",
                "LOOP to line " + std::to_string(target) + " goes forward, past the lines between");
        }
    }

    void checkDownload(int k, const CommandFacts& row, const std::set<int>& refusedFields) {
        std::optional<execution::LineRefusal> why = execution::lineRefusal(facts(k), length_);
        // A jump outside is told with the jump; a pattern the entry already
        // refuses would be told twice.
        if (!why || why->kind == execution::LineRefusal::Kind::JumpOutside) return;
        if (refusedFields.count(2) > 0) return;
        add(k, 0, false, "download-refused",
            std::string(row.mnemonic) + ": the download refuses it: " + why->text +
                " (the card's program language cannot hold this pattern)",
            RunKind::Card);
    }

    // A number too big (or below 0) for the bytes its record gives it
    // reaches the card cut to them.
    void checkOperandFits(int k, const CommandFacts& row, const std::set<int>& refusedFields) {
        const console::Record& record = row.record;
        if (record.form != console::RecordForm::Command && record.form != console::RecordForm::Jump) return;
        if (record.operand != console::Operand::Param1 && record.operand != console::Operand::Param2) return;
        if (refusedFields.count(record.operand == console::Operand::Param1 ? 2 : 3) > 0) return;
        const int bytes = record.form == console::RecordForm::Jump ? 1 : record.operandBytes();
        const std::optional<double> value = facts(k).recordOperand;
        if (!value || bytes < 1) return;
        const std::int32_t number = card::RoundForCard(*value);
        const std::int32_t largest = bytes == 1 ? 0xFF : 0xFFFF;
        if (number >= 0 && number <= largest) {
            // The host run takes the fraction; the card's record cannot.
            if (number != *value) {
                add(k, 0, true, "fraction-rounded",
                    std::string(row.mnemonic) + ": " + numberText(*value) + " reaches the card as " +
                        std::to_string(number) + " (the card takes whole numbers)",
                    RunKind::Card);
            }
            return;
        }
        const card::NumberBytes sent = card::SplitNumber(*value);
        const int received = bytes == 1 ? sent.low : sent.low + 256 * sent.high;
        add(k, 0, true, "operand-cut",
            std::string(row.mnemonic) + ": " + std::to_string(number) + " reaches the card as " +
                std::to_string(received) + " (" + std::to_string(bytes) +
                (bytes == 1 ? " byte)" : " bytes)"),
            RunKind::Card);
    }

    // Speeds the card changes: SetSpeeds limits each speed before it
    // encodes the pair, and the ramps are 1 to 127. The pair in force is
    // followed down the lines from the download's 1000 and 5000 Hz (the
    // console's remembered speeds, the same for the host run).
    void checkSpeeds(int k, const CommandFacts& row, const std::set<int>& refusedFields) {
        if (refusedFields.count(2) > 0) return;
        const std::string name(row.mnemonic);
        const double value = facts(k).value1;
        if (name == "BASE" || name == "MAX") {
            const bool base = name == "BASE";
            (base ? baseSpeed_ : maxSpeed_) = value;
            const double low = base ? kBaseLowest : kMaxLowest;
            const double high = base ? kBaseHighest : kMaxHighest;
            const card::SpeedRegisters regs = card::EncodeSpeeds(baseSpeed_, maxSpeed_);
            const double baseRuns = card::StepRate(regs.divider, regs.baseRate);
            if (value < low || value > high) {
                const double runs = base ? baseRuns : card::StepRate(regs.divider, regs.maxRate);
                std::string text = name + ": " + numberText(value) + " Hz is " +
                                   (value < low ? "below the card's lowest, " + hertz(low)
                                                : "above the card's highest, " + hertz(high));
                if (base) text += "; with the maximum speed at " + hertz(maxSpeed_);
                add(k, 0, true, "speed-limited",
                    text + (base ? ", " : "; ") + "the card runs at " + hertz(runs));
                if (base) return;
            }
            // The divider follows the maximum speed, and the base rate's
            // register then holds only the speeds between its ends.
            if (baseSpeed_ < kBaseLowest || baseSpeed_ > kBaseHighest ||
                nearestRate(baseSpeed_, regs.divider, regs.baseRate)) {
                return;
            }
            const std::string where = baseSpeed_ < baseRuns ? "below" : "above";
            add(k, 0, true, "speed-limited",
                base ? name + ": " + numberText(value) + " Hz is " + where +
                           " what the card can run with the maximum speed at " + hertz(maxSpeed_) +
                           "; the card runs at " + hertz(baseRuns)
                     : name + ": with the maximum speed at " + numberText(value) +
                           " Hz the base speed of " + hertz(baseSpeed_) + " is " + where +
                           " what the card can run; the card runs the base at " + hertz(baseRuns));
        } else if (name == "ACCL" || name == "DECL") {
            const std::int32_t sent = card::RoundForCard(value);
            if (sent <= 127 || sent > 0xFF) return;  // a byte too big is told as cut
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.0f", sent * cardsim::kRampHzPerSecond);
            add(k, 0, true, "ramp-out-of-range",
                name + ": " + numberText(value) + " is outside the card's 1 to 127; the card takes " +
                    std::to_string(sent) + " and the simulated card ramps at " + rate + " Hz/s");
        }
    }

    // What the card's own run does not do as the host run does.
    void checkCardSkips(int k, const CommandFacts& row, const std::set<int>& refusedFields) {
        const std::string name(row.mnemonic);
        if (name == "AXIS") {
            add(k, 0, true, "card-skips",
                "AXIS: the card's run skips it; only the host run switches axes on", RunKind::Card);
        } else if (row.step == console::HostStep::Until && refusedFields.count(3) == 0 &&
                   !onlyDontCares(line(k).param1)) {
            const std::int32_t target = *facts(k).jumpTarget;
            if (target == k) return;
            add(k, 0, true, "card-until-waits",
                "UNTL: the card waits on this line until the inputs match; the branch to line " +
                    std::to_string(target) + " is the host run's only",
                RunKind::Card);
        }
    }

    // A line that always jumps (GOTO, INPT XXXXXX) whose way back to itself
    // passes nothing that waits (a WAIT above 0, FNSH, a test of an input)
    // sends the host run round for ever at full speed.
    void checkEndlessLoop(int k, const CommandFacts& row) {
        if (!alwaysJumps(row, line(k))) return;
        const std::int32_t target = *facts(k).jumpTarget;
        if (!inProgram(target)) return;
        const std::string name(row.mnemonic);
        if (target == k) {
            add(k, 0, true, "endless-loop", name + " to its own line runs for ever at full speed",
                RunKind::Host);
            return;
        }
        std::set<int> visited;
        std::vector<int> way{k};
        for (std::int32_t pos = target; inProgram(pos) && visited.insert(pos).second;) {
            if (pos == k) {
                // A loop is told once, at its first line that jumps.
                if (!loopsTold_.insert(visited).second) return;
                const bool finishes = std::any_of(way.begin(), way.end(), [&](int at) {
                    return facts(at).row->step == console::HostStep::Finish;
                });
                if (finishes && movesOnTheWay(way)) return;
                add(k, 0, true, "endless-loop",
                    name + " " + std::to_string(target) + " loops for ever at full speed: the run goes " +
                        wayText(way) + " and nothing on the way waits (a WAIT above 0, FNSH, an input test)" +
                        (finishes ? "; no move on the way gives its FNSH anything to wait for" : ""),
                    RunKind::Host);
                return;
            }
            way.push_back(pos);
            const ProgramLine& at = line(pos);
            const CommandFacts* atRow = facts(pos).row;
            if (atRow == nullptr || holdsTheRun(*atRow, facts(pos), at, pos) ||
                atRow->step == console::HostStep::Quit) {
                return;
            }
            pos = alwaysJumps(*atRow, at) ? *facts(pos).jumpTarget : pos + 1;
        }
    }

    // Whether a loop that goes round `way` for ever starts a move on it: a
    // GO or HOME that reaches an axis (the AXIS lines on the way name one,
    // or, with none on it, one is on where the loop is) and, for a GO, an
    // index number in force that is not 0 (the NUM or the AXIS probe before
    // it on the way round; unknown counts as a move).
    bool movesOnTheWay(const std::vector<int>& way) const {
        bool axisLines = false;
        bool axisNamed = false;
        for (int at : way) {
            if (facts(at).row->step != console::HostStep::SelectAxes) continue;
            axisLines = true;
            for (char letter : line(at).param1) {
                if (card::axisOfLetter(letter) != 0) axisNamed = true;
            }
        }
        if (axisLines ? !axisNamed : !(axisOn_[0] || axisOn_[1])) return false;
        const auto count = static_cast<std::ptrdiff_t>(way.size());
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            const CommandFacts& row = *facts(way[static_cast<std::size_t>(i)]).row;
            if (!startsAMove(row)) continue;
            if (row.record.letter == card::kHomeLetter) return true;
            // The index number the GO moves by: the latest NUM or AXIS before it.
            bool zero = false;
            for (std::ptrdiff_t back = 1; back < count; ++back) {
                const int before = way[static_cast<std::size_t>((i - back + count) % count)];
                const CommandFacts& earlier = *facts(before).row;
                if (earlier.step == console::HostStep::SelectAxes) break;
                if (earlier.record.letter == card::kIndexNumberLetter) {
                    zero = card::RoundForCard(facts(before).value1) == 0;
                    break;
                }
            }
            if (!zero) return true;
        }
        return false;
    }

    // The records must fit the card's memory; told at the line whose record
    // goes past its end.
    void checkMemory() {
        int total = 0;
        int firstOver = 0;
        for (int k = 1; k <= length_; ++k) {
            total += facts(k).recordLength();
            if (firstOver == 0 && execution::memoryRefusal(total)) firstOver = k;
        }
        if (auto why = execution::memoryRefusal(total)) {
            add(firstOver, 0, false, "download-refused", "the download refuses the program: " + *why,
                RunKind::Card);
        }
    }

    std::vector<ProgramLine> lines_;
    CheckFor runs_;
    int length_ = 0;  // lines 1..length_ up to the first empty command
    std::vector<console::LineFacts> facts_;  // of lines 1..length_
    std::vector<CheckProblem> problems_;
    std::set<std::set<int>> loopsTold_;  // the lines of each endless loop told
    std::array<bool, 2> axisOn_{true, false};  // the axes the host run has on, line by line
    std::array<int, 2> moveOf_{};               // the line of a move that may still run, or 0
    std::array<bool, 2> homes_{};               // ... and whether it is a homing
    int cardMoveOf_ = 0;     // the line of a move the card's run waits for, or 0
    bool cardHomes_ = false;  // ... and whether it is a homing
    double baseSpeed_ = console::kStartingBaseSpeed;  // the speed pair in force, line by line
    double maxSpeed_ = console::kStartingMaxSpeed;
};

}  // namespace

namespace {

// What the file's bytes do to the load beyond its records: a byte-order
// mark, a blank line at the end, text a double quote cut off, a record the
// load refuses (told with its file line).
void checkFileForm(std::string_view bytes, const files::ReadResult& read,
                   std::vector<CheckProblem>& problems) {
    const auto fileLine = [&](int record) {
        const auto index = static_cast<std::size_t>(record - 1);
        return index < read.recordStarts.size() ? files::fileLineAt(bytes, read.recordStarts[index]) : 0;
    };
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        problems.push_back({1, 0, false,
                            "the file begins with a UTF-8 byte-order mark, which the load reads as "
                            "part of line 1's command",
                            "byte-order-mark", RunKind::Both});
    }
    for (const files::DroppedText& d : read.dropped) {
        problems.push_back({d.record, d.field, false,
                            std::string(fieldName(d.field)) + " holds a double quote: the load ends the "
                            "field there and drops " + quoted(d.text) + " (file line " +
                            std::to_string(fileLine(d.record)) + ")",
                            "double-quote", RunKind::Both});
    }
    std::optional<std::string> refusal = loadRefusal(read);
    if (!refusal) return;
    const int record = static_cast<int>(read.lines.size()) + 1;
    const std::string where = refusalPlace(bytes, read);
    std::string text = *refusal + where + ": the load refuses the file";
    if (read.outcome == files::ReadOutcome::EndsInsideRecord &&
        static_cast<std::size_t>(record) == read.recordStarts.size() &&
        bytes.substr(read.recordStarts.back()).find_first_not_of(" \t\r\n") == std::string_view::npos) {
        text = "a blank line at the end of the file" + where +
               ": the load reads it as a record with fewer than five fields and refuses the file";
    }
    problems.push_back({record, 0, false, text, "load-refused", RunKind::Both});
}

bool wanted(const CheckProblem& problem, CheckFor runs) {
    switch (problem.bites) {
        case RunKind::Host: return runs.host;
        case RunKind::Card: return runs.card;
        case RunKind::Both: return true;
    }
    return true;
}

}  // namespace

std::vector<CheckProblem> checkProgram(std::string_view bytes, CheckFor runs) {
    // The load stops at the first Ctrl-Z; so do the line numbers.
    bytes = bytes.substr(0, bytes.find('\x1a'));
    files::ReadResult read = files::readProgramFile(bytes);
    // The file's form first: at one line, it explains what follows.
    std::vector<CheckProblem> problems;
    checkFileForm(bytes, read, problems);
    for (CheckProblem& p : Checker(read.lines, runs).run()) problems.push_back(std::move(p));
    std::erase_if(problems, [&](const CheckProblem& p) { return !wanted(p, runs); });
    std::stable_sort(problems.begin(), problems.end(),
                     [](const CheckProblem& a, const CheckProblem& b) { return a.line < b.line; });
    return problems;
}

std::string problemText(std::string_view fileName, const CheckProblem& problem) {
    return std::string(fileName) + ":" + std::to_string(problem.line) + ": " +
           (problem.warning ? "warning: " : "") + problem.message;
}

std::string problemsJson(const std::vector<FileProblem>& problems) {
    nlohmann::json array = nlohmann::json::array();
    for (const FileProblem& p : problems) {
        array.push_back({{"file", p.file},
                         {"line", p.problem.line},
                         {"severity", p.problem.warning ? "warning" : "error"},
                         {"code", p.problem.code},
                         {"message", p.problem.message}});
    }
    // A file's bytes need not be UTF-8: they are shown, not refused.
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace tools
