// The one table of program commands. Each row holds every fact of one
// mnemonic: the editor keys and the entry dialogue that make it, the record
// the download sends for it, the line it may jump to and the kind of step the
// host run performs for it. The editor, the download, the host run and the
// program checker all read their facts from here, so adding or changing a
// command touches one row.
//
// The table lives in the console room: every user of it builds on the
// console, and the entry texts are screen facts the card link below must not
// know. What the card itself fixes (the letters, how many operand bytes
// follow each) comes from the card's program language, not from the rows.
// The host steps are functions of the execution room: a row names its step
// by kind, and execution holds the one dispatch over the kinds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "card/program_language.h"
#include "console/state.h"

namespace console {

// ---- The entry dialogue -------------------------------------------------

// What an entry accepts, judged on the numeric value of the answer (or, for
// the patterns, on its characters).
enum class Check : std::uint8_t {
    None,                // the command has no value
    AtLeastOne,          // value >= 1
    AtLeastZero,         // value >= 0
    ZeroToOne,           // 0 <= value <= 1
    Position,            // -8388608 <= value <= 8388608
    Pattern,             // 6 characters of "0", "1", "X"; refused silently
    PatternWithNotices,  // the same, each refusal explained by a notice
    Any,                 // every non-empty answer
};

inline constexpr float kPositionLimit = 8388608.0f;
inline constexpr std::size_t kPatternLength = 6;
inline constexpr std::size_t kMaxCommentLength = 24;

// Where a question is asked: the line input prints `prompt` and "? " from
// row, col. A row of 0 means there is no question.
struct Question {
    int row = 0;
    int col = 3;
    const char* prompt = "";
};

// The second value of INPT, LOOP and UNTL, always checked "at least 1".
struct SecondValue {
    bool clearsBox = false;  // drawEditPromptBox before it is asked
    int noteRow = 0;         // a text shown before the question, if any
    const char* note = nullptr;
    Question question;       // row 0: the command has no second value
};

struct EntryDialogue {
    std::array<const char*, 3> texts{};  // rows 20, 21, 22 at column 3; nullptr: none
    Question first;                      // the first value's question
    Check check = Check::None;
    SecondValue second;

    bool asksSecondValue() const { return second.question.row != 0; }
};

// ---- The record of a download -------------------------------------------

// Where the number that follows a record's letter comes from.
enum class Operand : std::uint8_t {
    None,
    Param1,         // the value of param1
    Param2,         // the value of param2
    HomingType,     // 0 when the value of param1 is 0, else 1
    InputPattern,   // param1 as the card's input pattern byte
    OutputPattern,  // param1 as the card's output pattern word
    NoRepeat,       // 0: a GOTO is a loop record that never counts
};

enum class RecordForm : std::uint8_t {
    None,     // no record: the line is performed only by the host run
    Command,  // the letter, then its operand in the bytes the card's language gives it
    Jump,     // the letter, its operand byte, the separator, the target line's address byte
    Speeds,   // the base, maximum and divider registers for the speed pair
};

// Which speed of the pair a BASE or MAX line sets.
enum class Speed : std::uint8_t { None, Base, Max };

struct Record {
    RecordForm form = RecordForm::None;
    char letter = 0;
    Operand operand = Operand::None;
    Speed speed = Speed::None;

    // The bytes that follow the letter of a Command record.
    constexpr int operandBytes() const { return card::operandCount(letter).value_or(0); }
    // The bytes the record takes in the card's program memory; the separator
    // of a jump travels on the wire but takes no place.
    constexpr int length() const {
        switch (form) {
            case RecordForm::None: return 0;
            case RecordForm::Command:
            case RecordForm::Jump: return card::recordBytes(letter);
            case RecordForm::Speeds:
                return card::recordBytes(card::kBaseRateLetter) +
                       card::recordBytes(card::kMaxRateLetter) +
                       card::recordBytes(card::kDividerLetter);
        }
        return 0;
    }
};

// ---- The host step ------------------------------------------------------

enum class HostStep : std::uint8_t {
    DirectCommand,  // the record's letter and operand, sent to each active axis
    SetSpeed,       // the row's speed into each active axis's record, then both to the card
    Finish,         // wait until each active axis has ended its move
    Wait,           // wait param1 seconds
    Outputs,        // apply the output pattern to OutputStates and send them
    InputBranch,    // jump when the input pattern matches
    Until,          // jump until the input pattern matches
    Loop,           // count the line's loop counter, jump while it runs
    Jump,           // jump always; ends the interpreter's pass
    SelectAxes,     // switch on the axes param1 names, each after asking the card
    Nothing,        // move on
    Quit,           // the interpreter's own: back to the line the run started on
};

// Which field holds the line a command may go to instead of the next one.
enum class JumpField : std::uint8_t { None, Param1, Param2 };

// ---- The table ----------------------------------------------------------

struct CommandFacts {
    std::string_view mnemonic;  // exact and case-sensitive wherever it is compared
    const char* keys;           // upper-case editor keys; empty: no key makes it
    EntryDialogue entry;
    Record record;
    JumpField jumpField;
    HostStep step;

    // Whether the editor can make the command (UNIT comes only from files).
    bool hasEditorKey() const { return keys[0] != '\0'; }
};

namespace command_rows {

constexpr EntryDialogue textOnly(const char* row20, const char* row21 = nullptr) {
    return {{row20, row21, nullptr}, {}, Check::None, {}};
}
constexpr Record noRecord() { return {}; }
constexpr Record command(char letter, Operand operand = Operand::None) {
    return {RecordForm::Command, letter, operand, Speed::None};
}
constexpr Record jump(char letter, Operand operand) {
    return {RecordForm::Jump, letter, operand, Speed::None};
}
constexpr Record speeds(Speed speed) { return {RecordForm::Speeds, 0, Operand::Param1, speed}; }

using enum Check;
using enum HostStep;
using Op = Operand;
using JF = JumpField;

// The rows stand in the order in which one pass of the host run compares the
// current line with the mnemonics (a pass performs the current line when its
// mnemonic comes up, so a pass may perform several lines); a new row goes
// where the run should test it.
inline constexpr auto kRows = std::to_array<CommandFacts>({
    {"ACCL", "A",
     {{"ACCELERATION (1-127)", nullptr, nullptr}, {21, 3, "1-SLOW  127-FAST   "}, AtLeastOne, {}},
     command(card::kAccelerationLetter, Op::Param1), JF::None, DirectCommand},
    {"DECL", "D",
     {{"DECELERATION (1-127)", nullptr, nullptr}, {21, 3, "1-SLOW  127-FAST   "}, AtLeastOne, {}},
     command(card::kDecelerationLetter, Op::Param1), JF::None, DirectCommand},
    {"BASE", "B",
     {{}, {20, 3, "BASE SPEED (5 Hz - 22900 Hz): "}, AtLeastOne, {}},
     speeds(Speed::Base), JF::None, SetSpeed},
    {"DIR+", "+", textOnly("DIRECTION +, CLOCKWISE"),
     command(card::kPlusLetter), JF::None, DirectCommand},
    {"DIR-", "-", textOnly("DIRECTION -, COUNTERCLOCKWISE"),
     command(card::kMinusLetter), JF::None, DirectCommand},
    {"FNSH", "F", textOnly("FINISH THE MOVE BEFORE CONTINUING"),
     noRecord(), JF::None, Finish},
    {"GO", "G", textOnly("GO (INDEX)"),
     command(card::kGoLetter), JF::None, DirectCommand},
    {"HOME", "H",
     {{"HOME    ENTER TYPE 0 OR 1", nullptr, nullptr}, {21, 3, "0-SOFT & HOME   1-SOFT ONLY  "},
      ZeroToOne, {}},
     command(card::kHomeLetter, Op::HomingType), JF::None, DirectCommand},
    {"INPT", "I",
     {{"INPUT 6 CHARACTERS (ie. 10001X) I6...I1", "1-ACTIVE 0-NOT ACTIVE X-DON'T CARE", nullptr},
      {22, 3, "LOOP ON INPUT CONDITION:"}, Pattern,
      {true, 20, "LOOP TO WHAT LINE NUMBER?", {21, 3, ""}}},
     jump(card::kInputBranchLetter, Op::InputPattern), JF::Param2, InputBranch},
    {"LOOP", "L",
     {{}, {20, 3, "LOOP TO LINE NUMBER"}, AtLeastOne, {false, 0, nullptr, {21, 3, "HOW MANY TIMES"}}},
     jump(card::kLoopLetter, Op::Param2), JF::Param1, Loop},
    {"MAX", "M",
     {{}, {20, 3, "MAX SPEED (5 Hz - 24444 Hz)"}, AtLeastOne, {}},
     speeds(Speed::Max), JF::None, SetSpeed},
    {"NUM", "N",
     {{}, {20, 3, "NUMBER OF STEPS TO INDEX (1 - 65535)"}, AtLeastOne, {}},
     command(card::kIndexNumberLetter, Op::Param1), JF::None, DirectCommand},
    // OUT's question stands apart from its text: "OUTPUT" at column 3, the
    // answer at column 10.
    {"OUT", "O",
     {{"ENTER 6 CHARACTERS (ie. 0XX101)", "0-OFF, 1-ON, X-NO CHANGE", "OUTPUT"}, {22, 10, ""},
      PatternWithNotices, {}},
     command(card::kOutputLetter, Op::OutputPattern), JF::None, Outputs},
    {"POS", "P",
     {{}, {20, 3, "SET POSITION TO MOVE TO   "}, Position, {}},
     command(card::kPositionLetter, Op::Param1), JF::None, DirectCommand},
    {"QUIT", "Q", textOnly(nullptr, "QUIT"),
     command(card::kQuitLetter), JF::None, Quit},
    {"GOTO", "J",
     {{}, {20, 3, "JUMP TO LINE"}, AtLeastOne, {}},
     jump(card::kLoopLetter, Op::NoRepeat), JF::Param1, Jump},
    {"SETZ", "SZ", textOnly("POSITION SET TO ZERO"),
     command(card::kZeroLetter), JF::None, DirectCommand},
    // UNTL's record carries no address: the card waits on the line itself.
    {"UNTL", "U",
     {{"LOOP UNTIL WHAT VALUE IS VALID ", "TYPE 6 CHARACTERS (X010X1)", nullptr},
      {22, 3, "1-ON  0-OFF  X-DON'T CARE:"}, Pattern,
      {true, 0, nullptr, {21, 3, "BRANCH TO WHAT LINE "}}},
     command(card::kUntilLetter, Op::InputPattern), JF::Param2, Until},
    // Understood by the host run only; no editor key makes it, so it comes
    // into the store from a program file.
    {"UNIT", "", {}, noRecord(), JF::None, Nothing},
    {"AXIS", "X",
     {{"ENTER THE NUMBER FOR THE AXES TO BE ON", "Ex. ENTER AB FOR AXES A AND B TO BE ON", nullptr},
      {22, 3, "AXIS"}, Any, {}},
     noRecord(), JF::None, SelectAxes},
    {"WAIT", "W",
     {{}, {21, 3, "WAIT"}, AtLeastZero, {}},
     command(card::kWaitLetter, Op::Param1), JF::None, Wait},
});

}  // namespace command_rows

inline constexpr const auto& kCommandTable = command_rows::kRows;

// ---- Reading the table --------------------------------------------------

// The row of a mnemonic (exact, case-sensitive); nullptr for any other text.
const CommandFacts* findCommand(std::string_view mnemonic);
// The row an editor key makes (letters in either case, "+", "-"); nullptr
// for any other character.
const CommandFacts* commandForKey(char key);

// ---- What the editor accepts --------------------------------------------

// Why an entry would refuse a field.
enum class FieldFault : std::uint8_t {
    UnknownCommand,        // the command is no mnemonic of the table
    Missing,               // the value is empty: the entry would cancel
    OutOfBounds,           // the value of the text is outside the check's bounds
    WrongLength,           // a pattern that is not 6 characters long
    NotPatternCharacters,  // a pattern character other than "0", "1", "X"
    CommentTooLong,        // a comment over 24 characters
    HoldsDoubleQuote,      // program files cannot keep a double quote in a field
};

// Why an answer to a question of the given check is refused; nullopt when it
// is accepted. Every check refuses the empty answer (Missing).
std::optional<FieldFault> answerFault(Check check, const std::string& answer);
// The same for an answer whose numeric value has been read already.
std::optional<FieldFault> valueFault(Check check, const std::string& answer, float value);
// Whether an answer passes a check: answerFault gives nullopt.
bool passesCheck(Check check, const std::string& answer);
// Why the comment step would refuse a comment; nullopt when it is kept.
std::optional<FieldFault> commentFault(const std::string& comment);

// The check the entry of a row applies to field 2 (param1) or field 3
// (param2); Check::None for a field the entry does not ask for.
Check fieldCheck(const CommandFacts& row, int field);

// One refused field of a line: its number (1 command .. 4 comment) and why.
// entryProblems (line_facts.h) lists them for a whole line.
struct FieldProblem {
    int field;
    FieldFault fault;
    bool operator==(const FieldProblem&) const = default;
};

}  // namespace console
