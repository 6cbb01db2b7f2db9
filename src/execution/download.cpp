#include "execution/download.h"

#include <map>
#include <optional>
#include <vector>

#include "card/commands.h"
#include "card/program_language.h"
#include "card/speeds.h"
#include "console/line_input.h"
#include "console/screens.h"

namespace execution {

using console::Console;

int recordLength(const std::string& command) {
    static const std::map<std::string, int, std::less<>> kLengths = {
        {"ACCL", 2}, {"BASE", 6}, {"DECL", 2}, {"GO", 1},   {"GOTO", 3}, {"HOME", 2},
        {"INPT", 3}, {"LOOP", 3}, {"MAX", 6},  {"NUM", 3},  {"OUT", 3},  {"POS", 3},
        {"QUIT", 1}, {"UNTL", 2}, {"WAIT", 3}, {"SETZ", 1}, {"DIR+", 1}, {"DIR-", 1},
    };
    auto found = kLengths.find(command);
    return found == kLengths.end() ? 0 : found->second;
}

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

int lineNumberOf(float value) { return static_cast<int>(card::RoundForCard(value)); }

// The line a jump record of line k goes to, or nullopt for other lines.
std::optional<int> jumpTarget(const console::ProgramLine& line) {
    if (line.command == "GOTO" || line.command == "LOOP") {
        return lineNumberOf(console::numericValue(line.param1));
    }
    if (line.command == "INPT") return lineNumberOf(console::numericValue(line.param2));
    return std::nullopt;
}

// Why the program cannot go to the card, or nullopt when it can: every jump
// must land inside the program, every pattern must be expressible in the
// card's program language, and the records must fit its memory.
std::optional<std::string> refusal(const console::ConsoleState& st, int total) {
    for (int k = 1; k <= st.LineCount; ++k) {
        const console::ProgramLine& line = st.Store.at(k);
        if (auto target = jumpTarget(line); target && (*target < 1 || *target > st.LineCount)) {
            return "LINE " + std::to_string(k) + ": JUMP TO LINE " + std::to_string(*target) +
                   " IS OUTSIDE";
        }
        bool inputPattern = line.command == "INPT" || line.command == "UNTL";
        if (inputPattern && !card::encodeInputPattern(line.param1)) {
            return "LINE " + std::to_string(k) + ": INPUT PATTERN CANNOT BE SENT";
        }
        if (line.command == "OUT" && !card::encodeOutputPattern(line.param1)) {
            return "LINE " + std::to_string(k) + ": OUTPUT PATTERN CANNOT BE SENT";
        }
    }
    if (total > kCardMemory) {
        return "PROGRAM TOO LONG: " + std::to_string(total) + " OF " + std::to_string(kCardMemory) +
               " BYTES";
    }
    return std::nullopt;
}

// Sends the records of the program to ProgramAxis, one line after another.
class RecordSender {
public:
    explicit RecordSender(Console& c)
        : c_(c), board_(c.state.BoardAddress), axis_(c.state.ProgramAxis) {}

    void header(int total) {
        keep(card::SendText(c_.link, board_, axis_, "E"));
        keep(card::SendNumber(c_.link, board_, axis_, 0, 1));
        keep(card::SendNumber(c_.link, board_, axis_, total - 1, 1));
    }

    void record(const console::ProgramLine& line) {
        const std::string& cmd = line.command;
        float p1 = console::numericValue(line.param1);
        float p2 = console::numericValue(line.param2);
        card::CardLink& link = c_.link;
        if (cmd == "ACCL") keep(card::SetAcceleration(link, board_, axis_, p1));
        if (cmd == "BASE") {
            keep(card::SetSpeeds(link, board_, axis_, p1, maxSpeed_));
            baseSpeed_ = p1;
        }
        if (cmd == "DECL") keep(card::SetDeceleration(link, board_, axis_, p1));
        if (cmd == "GO") keep(card::GoIndex(link, board_, axis_));
        if (cmd == "GOTO") jump(card::kLoopLetter, 0, addressOf(p1));
        if (cmd == "HOME") keep(card::Home(link, board_, axis_, p1 != 0 ? 1 : 0));
        if (cmd == "INPT") {
            jump(card::kInputBranchLetter, *card::encodeInputPattern(line.param1), addressOf(p2));
        }
        if (cmd == "LOOP") jump(card::kLoopLetter, p2, addressOf(p1));
        if (cmd == "MAX") {
            keep(card::SetSpeeds(link, board_, axis_, baseSpeed_, p1));
            maxSpeed_ = p1;
        }
        if (cmd == "NUM") keep(card::SetIndexNumber(link, board_, axis_, p1));
        if (cmd == "OUT") letterAndNumber(card::kOutputLetter, *card::encodeOutputPattern(line.param1), 2);
        if (cmd == "POS") keep(card::SetPosition(link, board_, axis_, p1));
        if (cmd == "QUIT") keep(card::SendText(link, board_, axis_, std::string(1, card::kQuitLetter)));
        if (cmd == "UNTL") letterAndNumber(card::kUntilLetter, *card::encodeInputPattern(line.param1), 1);
        if (cmd == "WAIT") letterAndNumber(card::kWaitLetter, p1, 2);
        if (cmd == "SETZ") keep(card::ZeroPosition(link, board_, axis_));
        if (cmd == "DIR+") keep(card::DirectionPlus(link, board_, axis_));
        if (cmd == "DIR-") keep(card::DirectionMinus(link, board_, axis_));
    }

private:
    float addressOf(float lineValue) const {
        return console::numericValue(c_.state.Store.at(lineNumberOf(lineValue)).cardAddress);
    }
    void letterAndNumber(char letter, double value, int bytes) {
        keep(card::SendText(c_.link, board_, axis_, std::string(1, letter)));
        keep(card::SendNumber(c_.link, board_, axis_, value, bytes));
    }
    void jump(char letter, double operand, double address) {
        letterAndNumber(letter, operand, 1);
        keep(card::SendText(c_.link, board_, axis_, std::string(1, card::kOperandSeparator)));
        keep(card::SendNumber(c_.link, board_, axis_, address, 1));
    }
    void keep(card::CardStatus status) { c_.state.LastCardStatus = status; }

    Console& c_;
    int board_;
    int axis_;
    // The download's own speed pair: the card takes both speeds together.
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
    for (int k = 1; k <= st.LineCount; ++k) total += recordLength(st.Store.at(k).command);
    if (auto why = refusal(st, total)) {
        showNotice(c, *why, "THE PROGRAM WAS NOT SENT");
        console::drawOptionMenu(c);
        return;
    }
    total = 0;
    for (int k = 1; k <= st.LineCount; ++k) {
        st.Store.edit(k).cardAddress = " " + std::to_string(total);
        total += recordLength(st.Store.at(k).command);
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
