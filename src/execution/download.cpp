#include "execution/download.h"

#include <optional>

#include "card/commands.h"
#include "card/program_language.h"
#include "card/speeds.h"
#include "console/command_table.h"
#include "console/line_input.h"
#include "console/screens.h"

namespace execution {

using console::CommandFacts;
using console::Console;
using console::Operand;
using console::RecordForm;

namespace {

constexpr int kCardMemory = card::kProgramMemorySize;

// A notice in the prompt box that waits for a key; `second` may be empty.
void showNotice(Console& c, const std::string& first, const std::string& second) {
    console::drawEditPromptBox(c);
    c.screen.setColours(1, 7);
    platform::printAt(c.screen, 20, 3, first);
    int row = 21;
    if (!second.empty()) platform::printAt(c.screen, row++, 3, second);
    platform::printAt(c.screen, row, 3, "PRESS ANY KEY TO CONTINUE");
    console::WaitAnyKey(c);
}

std::string askAxis(Console& c, const char* prompt) {
    console::drawEditPromptBox(c);
    c.screen.setColours(1, 7);
    c.screen.locate(20, 3);
    return console::inputText(c, prompt);
}

// The row of a line whose command has a record; nullptr for the others.
const CommandFacts* recordRow(const console::ProgramLine& line) {
    const CommandFacts* row = console::findCommand(line.command);
    return row != nullptr && row->record.form != RecordForm::None ? row : nullptr;
}

// Why the program cannot go to the card, or nullopt when it can: the first
// line the download refuses, or a program too long for the card's memory.
std::optional<std::string> refusal(const console::ConsoleState& st, int total) {
    for (int k = 1; k <= st.LineCount; ++k) {
        if (auto why = lineRefusal(st.Store.at(k), st.LineCount)) {
            return "LINE " + std::to_string(k) + ": " + why->text;
        }
    }
    return memoryRefusal(total);
}

// Sends the records of the program to ProgramAxis, one line after another.
class RecordSender {
public:
    explicit RecordSender(Console& c)
        : c_(c), board_(c.state.BoardAddress), axis_(c.state.ProgramAxis) {}

    void header(int total) {
        const std::string letter(1, card::kProgramHeaderLetter);
        keep(card::SendText(c_.link, board_, axis_, letter));
        keep(card::SendNumber(c_.link, board_, axis_, 0, 1));
        keep(card::SendNumber(c_.link, board_, axis_, total - 1, 1));
    }

    void record(const console::ProgramLine& line) {
        const CommandFacts* row = recordRow(line);
        if (row == nullptr) return;
        const console::Record& record = row->record;
        const std::string letter(1, record.letter);
        // refusal() has made sure every pattern can be expressed.
        const double operand = *console::recordOperand(*row, line);
        switch (record.form) {
            case RecordForm::None: break;
            case RecordForm::Command:
                keep(card::SendAxisCommand(c_.link, board_, axis_, record.letter, operand));
                break;
            case RecordForm::Jump: jump(letter, operand, addressOf(*console::jumpTarget(line))); break;
            case RecordForm::Speeds: speeds(record.speed, static_cast<float>(operand)); break;
        }
    }

private:
    float addressOf(int lineNumber) const {
        return console::numericValue(c_.state.Store.at(lineNumber).cardAddress);
    }
    void jump(const std::string& letter, double operand, double address) {
        keep(card::SendText(c_.link, board_, axis_, letter));
        keep(card::SendNumber(c_.link, board_, axis_, operand, 1));
        keep(card::SendText(c_.link, board_, axis_, std::string(1, card::kOperandSeparator)));
        keep(card::SendNumber(c_.link, board_, axis_, address, 1));
    }
    // The card takes both speeds together: the line's speed replaces one of
    // the download's own pair, and the pair is sent.
    void speeds(console::Speed speed, float value) {
        (speed == console::Speed::Base ? baseSpeed_ : maxSpeed_) = value;
        keep(card::SetSpeeds(c_.link, board_, axis_, baseSpeed_, maxSpeed_));
    }
    void keep(card::CardStatus status) { c_.state.LastCardStatus = status; }

    Console& c_;
    int board_;
    int axis_;
    // The download's own speed pair, from 1000 Hz and 5000 Hz at every start.
    float baseSpeed_ = 1000;
    float maxSpeed_ = 5000;
};

// Asks for the axis until ProgramAxis names A or B. An empty answer while
// no single axis is chosen abandons the download: false.
bool chooseDownloadAxis(Console& c) {
    for (;;) {
        std::string answer = askAxis(c, "SEND PROGRAM TO AXIS A OR AXIS B:");
        if (answer == "A" || answer == "a") c.state.ProgramAxis = 1;
        if (answer == "B" || answer == "b") c.state.ProgramAxis = 2;
        if (c.state.ProgramAxis == 1 || c.state.ProgramAxis == 2) return true;
        if (answer.empty()) return false;
    }
}

}  // namespace

std::optional<LineRefusal> lineRefusal(const console::ProgramLine& line, int lineCount) {
    const CommandFacts* row = recordRow(line);
    if (row == nullptr) return std::nullopt;
    if (row->record.form == RecordForm::Jump) {
        const std::int32_t target = *console::jumpTarget(line);
        if (target < 1 || target > lineCount) {
            return LineRefusal{LineRefusal::Kind::JumpOutside,
                               "JUMP TO LINE " + std::to_string(target) + " IS OUTSIDE"};
        }
    }
    const Operand operand = row->record.operand;
    if (operand == Operand::InputPattern && !card::encodeInputPattern(line.param1)) {
        return LineRefusal{LineRefusal::Kind::Pattern, "INPUT PATTERN CANNOT BE SENT"};
    }
    if (operand == Operand::OutputPattern && !card::encodeOutputPattern(line.param1)) {
        return LineRefusal{LineRefusal::Kind::Pattern, "OUTPUT PATTERN CANNOT BE SENT"};
    }
    return std::nullopt;
}

std::optional<std::string> memoryRefusal(int totalBytes) {
    if (totalBytes <= kCardMemory) return std::nullopt;
    return "PROGRAM TOO LONG: " + std::to_string(totalBytes) + " OF " +
           std::to_string(kCardMemory) + " BYTES";
}

void sendProgram(Console& c) {
    if (!chooseDownloadAxis(c)) {
        console::drawOptionMenu(c);
        return;
    }
    console::ConsoleState& st = c.state;
    console::countLines(st);
    if (st.LineCount == 0) {
        showNotice(c, "THERE IS NO PROGRAM TO SEND", "");
        console::drawOptionMenu(c);
        return;
    }
    int total = 0;
    for (int k = 1; k <= st.LineCount; ++k) total += console::recordLength(st.Store.at(k).command);
    if (auto why = refusal(st, total)) {
        showNotice(c, *why, "THE PROGRAM WAS NOT SENT");
        console::drawOptionMenu(c);
        return;
    }
    total = 0;
    for (int k = 1; k <= st.LineCount; ++k) {
        st.Store.edit(k).cardAddress = " " + std::to_string(total);
        total += console::recordLength(st.Store.at(k).command);
    }
    RecordSender sender(c);
    sender.header(total);
    for (int k = 1; k <= st.LineCount; ++k) sender.record(st.Store.at(k));

    console::drawEditPromptBox(c);
    c.screen.setColours(1, 7);
    c.screen.locate(20, 3);
    c.screen.printLine("PROGRAM SENT");
    card::SettleDelay(c.link);
    console::drawOptionMenu(c);
}

void runProgramOnCard(Console& c) {
    std::string answer = askAxis(c, "EXECUTE PROGRAM TO AXIS A OR AXIS B:");
    if (answer == "A" || answer == "a") c.state.ProgramAxis = 1;
    if (answer == "B" || answer == "b") c.state.ProgramAxis = 2;
    if (answer == "AB" || answer == "ab") c.state.ProgramAxis = 3;
    const int board = c.state.BoardAddress;
    for (int axis : {card::kAxisA, card::kAxisB}) {
        if (c.state.ProgramAxis != axis && c.state.ProgramAxis != 3) continue;
        c.state.LastCardStatus = card::SendText(c.link, board, axis, std::string(1, card::kRunLetter));
        c.state.LastCardStatus = card::SendNumber(c.link, board, axis, 0, 1);
    }
    console::drawEditPromptBox(c);
    c.screen.setColours(1, 7);
    c.screen.locate(20, 3);
    c.screen.printLine("PROGRAM EXECUTED");
    console::drawOptionMenu(c);
}

}  // namespace execution
