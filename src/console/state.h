// The console's single-instance records: the program store and its state
// variables, the board address, the axis records and the outputs. One plain
// struct, owned by the console and passed by reference.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "card/port_map.h"

namespace console {

// The store holds program lines 1 to kLastLine; slot 0 is never used.
inline constexpr int kLastLine = 1000;

struct ProgramLine {
    std::string command;
    std::string param1;
    std::string param2;
    std::string comment;      // at most 24 characters when entered
    std::string cardAddress;  // " 0", " 12": where the line's record lies on the card

    // Fields by number: 1 command .. 5 cardAddress (0 is not used).
    std::string& field(int number);
    const std::string& field(int number) const;
    bool operator==(const ProgramLine&) const = default;
};

struct ProgramStore {
    std::array<ProgramLine, kLastLine + 1> lines{};

    // Line k for reading; any k outside 1..kLastLine reads as an empty line,
    // so a scan past the end of the table never leaves it.
    const ProgramLine& at(int k) const;
    // Line k for writing; k must be in 1..kLastLine. Every write goes
    // through here, in one statement, and counts as a revision.
    ProgramLine& edit(int k);
    static bool holds(int k) { return k >= 1 && k <= kLastLine; }
    // How many writes the store has had: a watcher that saw this number
    // before has seen the program as it is (no need to compare its lines).
    unsigned long revision() const { return revision_; }

private:
    unsigned long revision_ = 0;
};

// The speeds the console starts from, in Hz: each axis's remembered pair
// until the operator sets a speed, and a download's own pair at the start of
// every download. (The card's start-up loads other speeds; see InitAxis.)
inline constexpr float kStartingBaseSpeed = 1000;
inline constexpr float kStartingMaxSpeed = 5000;

// What the console last told an axis. All numbers are single precision.
struct AxisState {
    float active = 0;
    float baseSpeed = kStartingBaseSpeed;
    float maxSpeed = kStartingMaxSpeed;
    float acceleration = 10;
    float deceleration = 10;
    float indexNumber = 400;
    float direction = 1;  // 1 plus, 0 minus
    float position = 0;
};

// Naming, for the whole system. Types, and the shared records and state
// variables that are the members of ConsoleState, are UpperCamelCase (Store,
// CurrentLine, Axes, LastCardStatus). A procedure the system's documentation
// names keeps that name: the card link's are UpperCamelCase (SendText,
// SetSpeeds, SetBaseRegister, DetectBoard, WaitAnyKey), the console's
// lowerCamelCase (drawListing, sendProgram, countLines). The other functions
// that the card link's operation headers declare (card/card_link.h,
// commands.h, speeds.h, detection.h) follow their UpperCamelCase neighbours
// (SplitNumber, StepRate, SendAxisCommand). Every other function and member
// function is lowerCamelCase (waitForKey, operandCount, commandText,
// axisNow()), overrides of a library's own names (GoogleTest's SetUp) aside,
// and so are the fields of records (cardAddress, baseSpeed).
struct ConsoleState {
    ProgramStore Store;
    int CurrentLine = 1;
    int LineCount = 0;
    int ListingRow = 1;
    std::string ModeTitle = "MAIN MODE";

    int BoardAddress = card::kDefaultBoardAddress;
    int DetectedAxes = 0;
    std::array<AxisState, 2> Axes{};      // axis A, then axis B; reach one by axis()
    std::array<float, 6> OutputStates{};  // element 1 of the pattern first

    int ProgramAxis = 0;   // 0 none yet, 1 A, 2 B, 3 both
    int RunStartLine = 0;
    // One repeat counter for every line of the store (index = line number).
    std::vector<long> LoopCounters = std::vector<long>(kLastLine + 1, 0);
    int LastCardStatus = 0;  // kept, never shown
    // The program file's bytes of the program as last saved or loaded
    // (empty before either); a program that writes otherwise is on no disk.
    std::string FiledProgram;
    // The name of the program's file as last saved or loaded ("DEMO.TX6"),
    // empty before either: the printout's job is named after it.
    std::string ProgramName;

    // The record of axis number 1 (A) or 2 (B); any other number is a
    // programming fault and throws std::out_of_range.
    AxisState& axis(int axisNumber);
    const AxisState& axis(int axisNumber) const;
};

// Start-up values of the axis records: axis A active, axis B not.
void setStartupAxisStates(ConsoleState& state);

// Sets LineCount to the number of consecutive non-empty commands from line 1.
void countLines(ConsoleState& state);
// ListingRow + 1, but not above 10.
void advanceListingRow(ConsoleState& state);

// The numeric value of a text: the number at its start after leading blanks,
// 0 when it does not begin with one ("12AB" -> 12, "ABC" -> 0).
float numericValue(const std::string& text);
// Whether the text is one such number and nothing else, blanks aside.
bool isNumberText(const std::string& text);

}  // namespace console
