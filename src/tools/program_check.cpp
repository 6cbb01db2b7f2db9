#include "tools/program_check.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

#include "card/card_link.h"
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

// The field that holds a row's jump target (2 or 3), or 0.
int jumpFieldNumber(const CommandFacts& row) {
    switch (row.jumpField) {
        case console::JumpField::Param1: return 2;
        case console::JumpField::Param2: return 3;
        case console::JumpField::None: return 0;
    }
    return 0;
}

// Whether the host run holds at this line for time, a move or the inputs,
// so that a loop through it does not spin at full speed.
bool holdsTheRun(const CommandFacts& row) {
    using console::HostStep;
    return row.step == HostStep::Wait || row.step == HostStep::Finish ||
           row.step == HostStep::InputBranch || row.step == HostStep::Until;
}

class Checker {
public:
    explicit Checker(std::vector<ProgramLine> lines) : lines_(std::move(lines)) {
        while (length_ < static_cast<int>(lines_.size()) && !lines_[length_].command.empty()) {
            facts_.push_back(console::lineFacts(lines_[length_]));
            ++length_;
        }
    }

    std::vector<CheckProblem> run() {
        if (length_ + 1 < static_cast<int>(lines_.size())) {
            const int after = static_cast<int>(lines_.size()) - length_ - 1;
            add(length_ + 1, 0, false,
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

    void add(int k, int field, bool warning, std::string message) {
        problems_.push_back({k, field, warning, std::move(message)});
    }

    void checkLine(int k) {
        const ProgramLine& l = line(k);
        const CommandFacts* row = facts(k).row;
        std::set<int> refusedFields;
        for (const console::FieldProblem& p : console::entryProblems(l, facts(k))) {
            refusedFields.insert(p.field);
            add(k, p.field, false, fieldFaultText(l, row, p.field, p.fault));
        }
        if (row == nullptr) return;
        if (!row->hasEditorKey()) {
            add(k, 0, true,
                quoted(l.command) + " is none of the editor's commands; only the host run knows it");
        }
        checkJump(k, *row, refusedFields);
        checkDownload(k, *row, refusedFields);
        checkOperandFits(k, *row, refusedFields);
        checkEndlessLoop(k, *row);
    }

    void checkJump(int k, const CommandFacts& row, const std::set<int>& refusedFields) {
        const int field = jumpFieldNumber(row);
        if (field == 0 || refusedFields.count(field) > 0) return;
        const std::int32_t target = *facts(k).jumpTarget;
        if (!inProgram(target)) {
            std::string text = std::string(row.mnemonic) + ": line " + std::to_string(target) +
                               " is outside the program (lines 1 to " + std::to_string(length_) + ")";
            if (auto why = execution::lineRefusal(facts(k), length_)) {
                text += "; the download refuses it: " + why->text;
            }
            add(k, 0, false, text);
        } else if (row.step == console::HostStep::Loop && target > k) {
            add(k, 0, true,
                "LOOP to line " + std::to_string(target) + " goes forward, past the lines between");
        }
    }

    void checkDownload(int k, const CommandFacts& row, const std::set<int>& refusedFields) {
        std::optional<execution::LineRefusal> why = execution::lineRefusal(facts(k), length_);
        // A jump outside is told with the jump; a pattern the entry already
        // refuses would be told twice.
        if (!why || why->kind == execution::LineRefusal::Kind::JumpOutside) return;
        if (refusedFields.count(2) > 0) return;
        add(k, 0, false,
            std::string(row.mnemonic) + ": the download refuses it: " + why->text +
                " (the card's program language cannot hold this pattern)");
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
                add(k, 0, true,
                    std::string(row.mnemonic) + ": " + numberText(*value) + " reaches the card as " +
                        std::to_string(number) + " (the card takes whole numbers)");
            }
            return;
        }
        const card::NumberBytes sent = card::SplitNumber(*value);
        const int received = bytes == 1 ? sent.low : sent.low + 256 * sent.high;
        add(k, 0, true,
            std::string(row.mnemonic) + ": " + std::to_string(number) + " reaches the card as " +
                std::to_string(received) + " (" + std::to_string(bytes) +
                (bytes == 1 ? " byte)" : " bytes)"));
    }

    // A GOTO whose way back to itself passes no WAIT, FNSH or input test
    // sends the host run round for ever at full speed.
    void checkEndlessLoop(int k, const CommandFacts& row) {
        if (row.step != console::HostStep::Jump) return;
        const std::int32_t target = *facts(k).jumpTarget;
        if (!inProgram(target)) return;
        if (target == k) {
            add(k, 0, true, "GOTO to its own line runs for ever at full speed");
            return;
        }
        std::set<int> visited;
        int first = k;
        int last = k;
        for (std::int32_t pos = target; inProgram(pos) && visited.insert(pos).second;) {
            if (pos == k) {
                add(k, 0, true,
                    "GOTO " + std::to_string(target) + " loops for ever at full speed: lines " +
                        std::to_string(first) + " to " + std::to_string(last) +
                        " have no WAIT, FNSH or input test");
                return;
            }
            first = std::min(first, pos);
            last = std::max(last, pos);
            const CommandFacts* at = facts(pos).row;
            if (at == nullptr || holdsTheRun(*at) || at->step == console::HostStep::Quit) return;
            pos = at->step == console::HostStep::Jump ? *facts(pos).jumpTarget : pos + 1;
        }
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
            add(firstOver, 0, false, "the download refuses the program: " + *why);
        }
    }

    std::vector<ProgramLine> lines_;
    int length_ = 0;  // lines 1..length_ up to the first empty command
    std::vector<console::LineFacts> facts_;  // of lines 1..length_
    std::vector<CheckProblem> problems_;
};

}  // namespace

std::vector<CheckProblem> checkProgram(std::string_view bytes) {
    files::ReadResult read = files::readProgramFile(bytes);
    const int record = static_cast<int>(read.lines.size()) + 1;
    std::vector<CheckProblem> problems = Checker(read.lines).run();
    if (std::optional<std::string> refusal = loadRefusal(read)) {
        problems.push_back({record, 0, false, *refusal + ": the load refuses the file"});
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const CheckProblem& a, const CheckProblem& b) { return a.line < b.line; });
    return problems;
}

std::string problemText(std::string_view fileName, const CheckProblem& problem) {
    return std::string(fileName) + ":" + std::to_string(problem.line) + ": " +
           (problem.warning ? "warning: " : "") + problem.message;
}

}  // namespace tools
