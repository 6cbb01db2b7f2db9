// One axis of the simulated card: its handshake bits, command decoder,
// registers, program memory with its executor, and its move in progress.
// The card (simulated_card.h) routes port traffic here and advances time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "card/command_framer.h"
#include "card/program_language.h"
#include "cardsim/motion.h"

namespace cardsim {

// What both axes share: the six inputs and the output register.
struct CardIo {
    std::uint8_t inputsOn = 0;  // bit n-1 set = input n active
    std::uint8_t outputs = 0;   // the output register as last written
};

// A command an axis took from the host, whole with its operand bytes (the
// separator of a loop or branch command not among them).
struct TakenCommand {
    int axisNumber = 0;
    char letter = 0;
    std::vector<std::uint8_t> operands;
    double time = 0.0;  // Clock::elapsed() seconds
};

// A byte an axis ignored: strobed in while it could take none (busy, or
// still holding a byte or presenting a reply), or, in a command's place, a
// byte that names no command.
struct IgnoredByte {
    int axisNumber = 0;
    std::uint8_t byte = 0;
    double time = 0.0;  // Clock::elapsed() seconds
};

// Told of what the card does, for whoever watches it (the live link).
class CardListener {
public:
    virtual ~CardListener() = default;
    virtual void commandTaken(const TakenCommand& command) = 0;
    virtual void byteIgnored(const IgnoredByte& ignored) { (void)ignored; }
};

// Where a downloaded program lies in program memory ("E" first, last).
struct ProgramHeader {
    int first = 0;
    int last = 0;
};

// A position switch an axis homes against: input `input`, active while the
// axis's true position is within from..to.
struct HomeSwitch {
    int input = 0;
    std::int64_t from = 0;
    std::int64_t to = 0;
};

// How many of its latest command bytes an axis keeps for received().
inline constexpr std::size_t kReceivedHistory = 4096;

class Axis {
public:
    Axis(int axisNumber, bool fitted) : number_(axisNumber), fitted_(fitted) {}
    void setListener(CardListener* listener) { listener_ = listener; }

    // --- read-only view (tests and other rooms) -------------------------
    bool fitted() const { return fitted_; }
    int acceleration() const { return acceleration_; }
    int deceleration() const { return deceleration_; }
    int baseRate() const { return baseRate_; }
    int maxRate() const { return maxRate_; }
    int divider() const { return divider_; }
    int indexNumber() const { return indexNumber_; }
    bool directionPlus() const { return directionPlus_; }
    // Both positions include the steps of a move in progress.
    std::int64_t positionCounter() const;
    std::int64_t truePosition() const;
    // The true position at time `t` (at or after the card's latest event),
    // as the move in progress gives it.
    std::int64_t truePositionAt(double t) const;
    // The moment the move in progress first brings the true position to
    // `position`; nullopt when the axis stands or its move does not get there.
    std::optional<double> timeReaching(std::int64_t position) const;
    bool moving() const { return move_.has_value(); }
    // How many times a move started or ended: a forecast made from the move
    // in progress holds while this stays the same.
    std::uint64_t motionChanges() const { return motionChanges_; }
    bool homing() const { return move_.has_value() && move_->homing; }
    bool running() const { return run_.has_value(); }
    // Whether the last program run ended on its QUIT record (not by passing
    // its last address, nor by a stop).
    bool runEndedOnQuit() const { return runEndedOnQuit_; }
    // The move in progress: when it started and its speed profile.
    struct MovePlan {
        double start = 0.0;
        MoveProfile profile;
    };
    std::optional<MovePlan> movePlan() const;
    // The step rate now, in Hz; 0 at rest.
    double speed() const;
    const std::array<std::uint8_t, card::kProgramMemorySize>& program() const { return memory_; }
    const std::optional<ProgramHeader>& header() const { return header_; }
    // The last command bytes the axis took on a strobe, in order: at most
    // kReceivedHistory of them, so a run of hours keeps its memory flat.
    std::vector<std::uint8_t> received() const { return {received_.begin(), received_.end()}; }
    // The last bytes the axis ignored, in order, at most kReceivedHistory.
    std::vector<IgnoredByte> ignored() const { return {ignored_.begin(), ignored_.end()}; }

    // --- status register bits -------------------------------------------
    bool readyBit() const {
        if (!fitted_) return true;
        if (!answering_) return frozenReady_;
        return !holding_ && !presenting_ && !busy() && !heldBusy_;
    }
    bool secondBit() const {
        if (!fitted_) return true;
        if (!answering_) return frozenSecond_;
        return !presenting_;
    }
    std::uint8_t replyLatch() const { return replyLatch_; }

    // --- port side, called by the card at time `now` (seconds) -----------
    void strobe(std::uint8_t byte, double now);  // write strobe: take the byte on the data port
    void idle(double now);           // control back to idle: process a taken byte
    void requestReply();             // present the next reply byte

    // --- time ------------------------------------------------------------
    // When the axis next has something to do (a move ends, a record is due),
    // if it has anything to do at all.
    std::optional<double> nextEventTime() const;
    // Does that one thing; the card calls it in time order across both axes.
    void runEvent(CardIo& io);
    // Records the time of the card's latest look, for the position views.
    void settle(double now) { now_ = now; }
    // The inputs changed at `now`: an UNTL record waiting for them reads
    // them again at its next read (once a record time).
    void inputsChanged(double now);
    // HOME seeks `homeSwitch` (none: HOME goes to true position 0).
    void homeAgainst(std::optional<HomeSwitch> homeSwitch) { homeSwitch_ = homeSwitch; }
    // A seek for the home switch ends at `now` when the inputs show it active.
    void lookForHomeSwitch(double now, std::uint8_t inputsOn);

    // --- fault injection ---------------------------------------------------
    void setAnswering(bool answering);
    void holdBusy(bool hold) { heldBusy_ = hold; }

private:
    struct Move {
        double start = 0.0;
        // start + the profile's duration, kept once: every look at the end
        // (its event, the positions, a switch on the last step) sees the
        // same double, whatever precision the sum was formed in.
        double end = 0.0;
        MoveProfile profile;
        int sign = 1;
        std::int64_t trueAtStart = 0;
        std::int64_t counterAtStart = 0;
        bool zeroCounterAtEnd = false;
        bool homing = false;
        bool seeking = false;  // homing against a switch: it ends where the switch is seen
    };
    struct Run {
        int pc = 0;
        double nextTime = 0.0;
        bool waitingForInputs = false;
        std::array<int, card::kProgramMemorySize> loopCounters{};
    };
    bool busy() const { return move_.has_value() || run_.has_value(); }
    void decode(std::uint8_t byte, double now);
    void ignore(std::uint8_t byte, double now);
    void execute(char letter, const std::vector<std::uint8_t>& operands, double now);
    void take(char letter, const std::vector<std::uint8_t>& operands, double now);
    void readBack(char registerLetter);
    void startMove(double now);
    void startHome(int homingType, double now);
    void startRun(int address, double now);
    void stop(double now);
    void finishMove();
    void endMoveAt(double now);
    void runRecord(CardIo& io);
    std::int64_t movedSteps(double now) const;
    double moveEnd() const;  // when the move in progress ends

    int number_;
    bool fitted_;
    CardListener* listener_ = nullptr;
    bool answering_ = true;
    bool heldBusy_ = false;
    bool frozenReady_ = true;
    bool frozenSecond_ = true;

    bool holding_ = false;  // a byte was strobed in and awaits the idle control
    std::uint8_t heldByte_ = 0;
    bool presenting_ = false;  // a reply byte is on the reply port
    std::uint8_t replyLatch_ = 0;
    std::deque<std::uint8_t> replies_;
    card::CommandFramer framer_;  // frames the taken bytes; store mode after "E"

    // Power-on registers: the start-up settings of 400 Hz / 1000 Hz.
    int acceleration_ = 10;
    int deceleration_ = 10;
    int baseRate_ = 232;
    int maxRate_ = 255;
    int divider_ = 24;
    int indexNumber_ = 0;
    bool directionPlus_ = true;
    std::int64_t positionCounter_ = 0;
    std::int64_t truePosition_ = 0;

    std::array<std::uint8_t, card::kProgramMemorySize> memory_{};
    std::optional<ProgramHeader> header_;
    std::optional<Move> move_;
    std::uint64_t motionChanges_ = 0;
    std::optional<Run> run_;
    std::optional<HomeSwitch> homeSwitch_;
    bool runEndedOnQuit_ = false;
    std::deque<std::uint8_t> received_;
    std::deque<IgnoredByte> ignored_;
    double now_ = 0.0;
};

}  // namespace cardsim
