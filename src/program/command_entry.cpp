#include "program/command_entry.h"

#include <cctype>
#include <cstring>

#include "console/line_input.h"
#include "console/screens.h"
#include "program/editor.h"

namespace program {

namespace {

constexpr std::size_t kPatternLength = 6;
constexpr std::size_t kMaxCommentLength = 24;
constexpr float kPositionLimit = 8388608.0f;

// A second value that only asks its question.
constexpr SecondValue none() { return {}; }

constexpr std::array<CommandEntry, 20> kEntries{{
    {"A", "ACCL", {"ACCELERATION (1-127)", nullptr, nullptr},
     {21, 3, "1-SLOW  127-FAST   "}, Check::AtLeastOne, none()},
    {"X", "AXIS", {"ENTER THE NUMBER FOR THE AXES TO BE ON",
                   "Ex. ENTER AB FOR AXES A AND B TO BE ON", nullptr},
     {22, 3, "AXIS"}, Check::Any, none()},
    {"B", "BASE", {nullptr, nullptr, nullptr},
     {20, 3, "BASE SPEED (5 Hz - 22900 Hz): "}, Check::AtLeastOne, none()},
    {"D", "DECL", {"DECELERATION (1-127)", nullptr, nullptr},
     {21, 3, "1-SLOW  127-FAST   "}, Check::AtLeastOne, none()},
    {"+", "DIR+", {"DIRECTION +, CLOCKWISE", nullptr, nullptr}, {}, Check::None, none()},
    {"-", "DIR-", {"DIRECTION -, COUNTERCLOCKWISE", nullptr, nullptr}, {}, Check::None, none()},
    {"F", "FNSH", {"FINISH THE MOVE BEFORE CONTINUING", nullptr, nullptr}, {}, Check::None,
     none()},
    {"G", "GO", {"GO (INDEX)", nullptr, nullptr}, {}, Check::None, none()},
    {"J", "GOTO", {nullptr, nullptr, nullptr}, {20, 3, "JUMP TO LINE"}, Check::AtLeastOne,
     none()},
    {"H", "HOME", {"HOME    ENTER TYPE 0 OR 1", nullptr, nullptr},
     {21, 3, "0-SOFT & HOME   1-SOFT ONLY  "}, Check::ZeroToOne, none()},
    {"I", "INPT", {"INPUT 6 CHARACTERS (ie. 10001X) I6...I1",
                   "1-ACTIVE 0-NOT ACTIVE X-DON'T CARE", nullptr},
     {22, 3, "LOOP ON INPUT CONDITION:"}, Check::Pattern,
     {true, 20, "LOOP TO WHAT LINE NUMBER?", {21, 3, ""}}},
    {"L", "LOOP", {nullptr, nullptr, nullptr}, {20, 3, "LOOP TO LINE NUMBER"},
     Check::AtLeastOne, {false, 0, nullptr, {21, 3, "HOW MANY TIMES"}}},
    {"M", "MAX", {nullptr, nullptr, nullptr}, {20, 3, "MAX SPEED (5 Hz - 24444 Hz)"},
     Check::AtLeastOne, none()},
    {"N", "NUM", {nullptr, nullptr, nullptr},
     {20, 3, "NUMBER OF STEPS TO INDEX (1 - 65535)"}, Check::AtLeastOne, none()},
    // OUT's question stands apart from its text: "OUTPUT" at column 3,
    // the answer at column 10.
    {"O", "OUT", {"ENTER 6 CHARACTERS (ie. 0XX101)", "0-OFF, 1-ON, X-NO CHANGE", "OUTPUT"},
     {22, 10, ""}, Check::PatternWithNotices, none()},
    {"P", "POS", {nullptr, nullptr, nullptr}, {20, 3, "SET POSITION TO MOVE TO   "},
     Check::Position, none()},
    {"Q", "QUIT", {nullptr, "QUIT", nullptr}, {}, Check::None, none()},
    {"SZ", "SETZ", {"POSITION SET TO ZERO", nullptr, nullptr}, {}, Check::None, none()},
    {"U", "UNTL", {"LOOP UNTIL WHAT VALUE IS VALID ", "TYPE 6 CHARACTERS (X010X1)", nullptr},
     {22, 3, "1-ON  0-OFF  X-DON'T CARE:"}, Check::Pattern,
     {true, 0, nullptr, {21, 3, "BRANCH TO WHAT LINE "}}},
    {"W", "WAIT", {nullptr, nullptr, nullptr}, {21, 3, "WAIT"}, Check::AtLeastZero, none()},
}};

bool isPatternCharacter(char ch) { return ch == '0' || ch == '1' || ch == 'X'; }

bool hasPatternCharactersOnly(const std::string& answer) {
    for (char ch : answer) {
        if (!isPatternCharacter(ch)) return false;
    }
    return true;
}

// Program files keep every field between double quotes and have no escape
// for one inside, so no field may hold a double quote.
bool holdsDoubleQuote(const std::string& answer) { return answer.find('"') != std::string::npos; }

void printTexts(console::Console& c, const std::array<const char*, 3>& texts) {
    for (int i = 0; i < 3; ++i) {
        if (texts[static_cast<std::size_t>(i)] != nullptr) {
            platform::printAt(c.screen, 20 + i, 3, texts[static_cast<std::size_t>(i)]);
        }
    }
}

std::string ask(console::Console& c, const Question& question) {
    c.screen.setColours(1, 7);
    c.screen.locate(question.row, question.col);
    return console::inputText(c, question.prompt);
}

// OUT's two-stage check; a refusal is explained and waits for a key.
bool outputPatternAccepted(console::Console& c, const std::string& answer) {
    if (answer.size() != kPatternLength) {
        showPromptNotice(c, "ENTER 6 CHARACTERS (ie. 00XX11)");
        return false;
    }
    if (!hasPatternCharactersOnly(answer)) {
        showPromptNotice(c, "MAKE SURE ALL CHARACTERS ARE: 0,1 & X's");
        return false;
    }
    return true;
}

// Asks for the comment until it fits its 24 characters and holds no double
// quote; then stores it, redraws the main menu and moves to the next line.
void commentStep(console::Console& c) {
    std::string comment;
    for (;;) {
        comment = ask(c, {22, 3, "COMMENTS"});
        if (comment.size() > kMaxCommentLength) {
            showPromptNotice(c, "MAXIMUM COMMENT LENGTH IS 24 CHARACTERS");
            console::drawEditPromptBox(c);
            continue;
        }
        if (holdsDoubleQuote(comment)) {
            console::drawEditPromptBox(c);
            continue;
        }
        break;
    }
    c.state.Store.edit(c.state.CurrentLine).comment = comment;
    console::drawMainMenu(c);
    ++c.state.CurrentLine;
}

enum class Step { Accepted, Refused, Cancelled };

// The second value of INPT, LOOP and UNTL, written into param2 when accepted.
Step askSecondValue(console::Console& c, const SecondValue& second) {
    if (second.clearsBox) console::drawEditPromptBox(c);
    c.screen.setColours(1, 7);
    if (second.note != nullptr) platform::printAt(c.screen, second.noteRow, 3, second.note);
    std::string answer = ask(c, second.question);
    if (answer.empty()) return Step::Cancelled;
    if (!passesCheck(Check::AtLeastOne, answer)) return Step::Refused;
    c.state.Store.edit(c.state.CurrentLine).param2 = answer;
    return Step::Accepted;
}

// One pass of the entry from the blank prompt box up to the comment step.
Step askValues(console::Console& c, const CommandEntry& entry) {
    console::drawEditPromptBox(c);
    printTexts(c, entry.texts);
    c.state.Store.edit(c.state.CurrentLine).command = entry.command;
    if (entry.check == Check::None) return Step::Accepted;

    std::string answer = ask(c, entry.first);
    if (answer.empty()) return Step::Cancelled;
    if (entry.check == Check::PatternWithNotices) {
        if (!outputPatternAccepted(c, answer)) return Step::Refused;
        c.state.Store.edit(c.state.CurrentLine).param1 = answer;
        console::drawEditPromptBox(c);
        return Step::Accepted;
    }
    if (!passesCheck(entry.check, answer)) return Step::Refused;
    c.state.Store.edit(c.state.CurrentLine).param1 = answer;
    if (entry.second.question.row == 0) return Step::Accepted;
    return askSecondValue(c, entry.second);
}

}  // namespace

const CommandEntry* entryForKey(platform::Key key) {
    if (key.kind != platform::Key::Kind::Char || key.code == 0) return nullptr;
    char wanted = static_cast<char>(std::toupper(key.code));
    for (const CommandEntry& entry : kEntries) {
        if (std::strchr(entry.keys, wanted) != nullptr) return &entry;
    }
    return nullptr;
}

bool passesCheck(Check check, const std::string& answer) {
    if (answer.empty() || holdsDoubleQuote(answer)) return false;
    float value = console::numericValue(answer);
    switch (check) {
        case Check::None: return false;
        case Check::AtLeastOne: return value >= 1.0f;
        case Check::AtLeastZero: return value >= 0.0f;
        case Check::ZeroToOne: return value >= 0.0f && value <= 1.0f;
        case Check::Position: return value >= -kPositionLimit && value <= kPositionLimit;
        case Check::Pattern:
        case Check::PatternWithNotices:
            return answer.size() == kPatternLength && hasPatternCharactersOnly(answer);
        case Check::Any: return true;
    }
    return false;
}

void showPromptNotice(console::Console& c, std::string_view text) {
    console::drawEditPromptBox(c);
    platform::printAt(c.screen, 20, 3, text);
    platform::printAt(c.screen, 21, 3, "PRESS ANY KEY TO CONTINUE");
    console::WaitAnyKey(c);
}

void runCommandEntry(console::Console& c, const CommandEntry& entry) {
    for (;;) {
        Step step = askValues(c, entry);
        if (step == Step::Cancelled) {
            deleteCurrentLine(c);
            return;
        }
        if (step == Step::Accepted) break;
    }
    commentStep(c);
}

}  // namespace program
