#include "execution/download.h"

#include <optional>

#include "card/axes.h"
#include "card/commands.h"
#include "card/program_language.h"
#include "card/speeds.h"
#include "console/colours.h"
#include "console/command_table.h"
#include "console/line_input.h"
#include "console/screens.h"

namespace execution {

using console::CommandFacts;
using console::Console;
using console::LineFacts;
using console::Operand;
using console::RecordForm;

namespace {

constexpr int kCardMemory = card::kProgramMemorySize;

// A notice in the prompt box that waits for a key; `second` may be empty.
void showNotice(Console& c, const std::string& first, const std::string& second) {
    console::drawEditPromptBox(c);
    console::setColours(c.screen, console::colour::Prompt);
    platform::printAt(c.screen, 20, 3, first);
    int row = 21;
    if (!second.empty()) platform::printAt(c.screen, row++, 3, second);
    platform::printAt(c.screen, row, 3, "PRESS ANY KEY TO CONTINUE");
    console::WaitAnyKey(c);
}

std::string askAxis(Console& c, const char* prompt) {
    console::drawEditPromptBox(c);
    console::setColours(c.screen, console::colour::Prompt);
    c.screen.locate(20, 3);
    return console::inputText(c, prompt);
}

// The axis a one-letter answer names, in either case; 0 for any other answer.
int axisAnswered(const std::string& answer) { return answer.size() == 1 ? card::axisOfLetter(answer[0]) : 0; }

// Sends the records of the program to ProgramAxis, one line after another.
// A jump's operand is the address of its target line's record. The first
// transfer the axis does not take ends the download: every byte after it
// would land at the wrong place of the program memory.
class RecordSender {
public:
    RecordSender(Console& c, const std::vector<int>& addresses)
        : c_(c), board_(c.state.BoardAddress), axis_(c.state.ProgramAxis), addresses_(addresses) {}

    void header(int total) {
        keep([&] { return card::SendText(c_.link, board_, axis_, {&card::kProgramHeaderLetter, 1}); });
        keep([&] { return card::SendNumber(c_.link, board_, axis_, 0, 1); });
        keep([&] { return card::SendNumber(c_.link, board_, axis_, total - 1, 1); });
    }
    // Whether a transfer timed out; nothing has been sent since.
    bool refused() const { return refused_; }

    void record(const LineFacts& line) {
        const CommandFacts* row = line.recordRow();
        if (row == nullptr || refused_) return;
        const console::Record& record = row->record;
        // programRefusal() has made sure every pattern can be expressed and
        // every jump lands on a line of the program.
        const double operand = *line.recordOperand;
        switch (record.form) {
            case RecordForm::None: break;
            case RecordForm::Command:
                keep([&] { return card::SendAxisCommand(c_.link, board_, axis_, record.letter, operand); });
                break;
            case RecordForm::Jump: jump(record.letter, operand, addressOf(*line.jumpTarget)); break;
            case RecordForm::Speeds: speeds(record.speed, static_cast<float>(operand)); break;
        }
    }

private:
    int addressOf(int lineNumber) const {
        return addresses_[static_cast<std::size_t>(lineNumber - 1)];
    }
    void jump(char letter, double operand, int address) {
        keep([&] { return card::SendText(c_.link, board_, axis_, {&letter, 1}); });
        keep([&] { return card::SendNumber(c_.link, board_, axis_, operand, 1); });
        keep([&] { return card::SendText(c_.link, board_, axis_, {&card::kOperandSeparator, 1}); });
        keep([&] { return card::SendNumber(c_.link, board_, axis_, address, 1); });
    }
    // The card takes both speeds together: the line's speed replaces one of
    // the download's own pair, and the pair is sent.
    void speeds(console::Speed speed, float value) {
        (speed == console::Speed::Base ? baseSpeed_ : maxSpeed_) = value;
        keep([&] { return card::SetSpeeds(c_.link, board_, axis_, baseSpeed_, maxSpeed_); });
    }
    // Makes one transfer while every one before it was taken, and keeps its
    // status as the last card status.
    template <typename Transfer>
    void keep(Transfer transfer) {
        if (refused_) return;
        c_.state.LastCardStatus = transfer();
        if (c_.state.LastCardStatus != card::kDone) refused_ = true;
    }

    Console& c_;
    int board_;
    int axis_;
    const std::vector<int>& addresses_;
    bool refused_ = false;
    // The download's own speed pair, from the starting speeds at every start.
    float baseSpeed_ = console::kStartingBaseSpeed;
    float maxSpeed_ = console::kStartingMaxSpeed;
};

// Asks for the axis until ProgramAxis names A or B. An empty answer while
// no single axis is chosen abandons the download: false.
bool chooseDownloadAxis(Console& c) {
    for (;;) {
        std::string answer = askAxis(c, "SEND PROGRAM TO AXIS A OR AXIS B:");
        if (const int axisNumber = axisAnswered(answer)) c.state.ProgramAxis = axisNumber;
        if (c.state.ProgramAxis == 1 || c.state.ProgramAxis == 2) return true;
        if (answer.empty()) return false;
    }
}

}  // namespace

std::optional<LineRefusal> lineRefusal(const LineFacts& line, int lineCount) {
    const CommandFacts* row = line.recordRow();
    if (row == nullptr) return std::nullopt;
    if (row->record.form == RecordForm::Jump) {
        const std::int32_t target = *line.jumpTarget;
        if (target < 1 || target > lineCount) {
            return LineRefusal{LineRefusal::Kind::JumpOutside,
                               "JUMP TO LINE " + std::to_string(target) + " IS OUTSIDE"};
        }
    }
    if (line.recordOperand) return std::nullopt;
    if (row->record.operand == Operand::InputPattern) {
        return LineRefusal{LineRefusal::Kind::Pattern, "INPUT PATTERN CANNOT BE SENT"};
    }
    return LineRefusal{LineRefusal::Kind::Pattern, "OUTPUT PATTERN CANNOT BE SENT"};
}

std::optional<std::string> memoryRefusal(int totalBytes) {
    if (totalBytes <= kCardMemory) return std::nullopt;
    return "PROGRAM TOO LONG: " + std::to_string(totalBytes) + " OF " +
           std::to_string(kCardMemory) + " BYTES";
}

std::optional<std::string> programRefusal(const std::vector<LineFacts>& program) {
    const int lineCount = static_cast<int>(program.size());
    int total = 0;
    for (int k = 1; k <= lineCount; ++k) {
        const LineFacts& line = program[static_cast<std::size_t>(k - 1)];
        if (auto why = lineRefusal(line, lineCount)) {
            return "LINE " + std::to_string(k) + ": " + why->text;
        }
        total += line.recordLength();
    }
    return memoryRefusal(total);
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
    const std::vector<LineFacts> program = console::programFacts(st.Store, st.LineCount);
    if (auto why = programRefusal(program)) {
        showNotice(c, *why, "THE PROGRAM WAS NOT SENT");
        console::drawOptionMenu(c);
        return;
    }
    // Where each line's record lies: line k's at addresses[k - 1].
    std::vector<int> addresses;
    int total = 0;
    for (int k = 1; k <= st.LineCount; ++k) {
        addresses.push_back(total);
        st.Store.edit(k).cardAddress = " " + std::to_string(total);
        total += program[static_cast<std::size_t>(k - 1)].recordLength();
    }
    RecordSender sender(c, addresses);
    sender.header(total);
    for (const LineFacts& line : program) sender.record(line);
    if (sender.refused()) {
        // An axis whose ready bit stayed clear is busy (a move, a run of
        // its own); one that never acknowledged a byte did not answer.
        const char axis = card::axisLetter(st.ProgramAxis);
        const char* why = c.link.lastFailedWait == card::FailedWait::Ready ? " IS BUSY" : " DID NOT ANSWER";
        showNotice(c, std::string("PROGRAM NOT SENT: AXIS ") + axis + why, "");
        console::drawOptionMenu(c);
        return;
    }

    console::drawEditPromptBox(c);
    console::setColours(c.screen, console::colour::Prompt);
    c.screen.locate(20, 3);
    c.screen.printLine("PROGRAM SENT");
    card::SettleDelay(c.link);
    console::drawOptionMenu(c);
}

void runProgramOnCard(Console& c) {
    std::string answer = askAxis(c, "EXECUTE PROGRAM TO AXIS A OR AXIS B:");
    if (const int axisNumber = axisAnswered(answer)) c.state.ProgramAxis = axisNumber;
    if (answer == "AB" || answer == "ab") c.state.ProgramAxis = 3;
    const int board = c.state.BoardAddress;
    for (int axis : {card::kAxisA, card::kAxisB}) {
        if (c.state.ProgramAxis != axis && c.state.ProgramAxis != 3) continue;
        c.state.LastCardStatus = card::SendText(c.link, board, axis, {&card::kRunLetter, 1});
        c.state.LastCardStatus = card::SendNumber(c.link, board, axis, 0, 1);
    }
    console::drawEditPromptBox(c);
    console::setColours(c.screen, console::colour::Prompt);
    c.screen.locate(20, 3);
    c.screen.printLine("PROGRAM EXECUTED");
    console::drawOptionMenu(c);
}

}  // namespace execution
