#include "cardsim/axis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "card/speeds.h"

namespace cardsim {

namespace {

// Time the axis takes to carry out one program record that does not move
// the motor. It also keeps a program that jumps for ever from spinning
// without time passing.
constexpr double kRecordSeconds = 0.001;
constexpr std::int64_t kTicksPerSecond = 1000;

// The card runs its program on its millisecond timer: a record starts on a
// tick, a whole number of kRecordSeconds after power-on (elapsed 0), so a
// run reads its inputs at the same moments of the card's time wherever its
// "R" fell between two ticks. Each tick is the same double however it was
// reached.
double tickTime(std::int64_t tick) { return static_cast<double>(tick) * kRecordSeconds; }

// The first tick at or after `t`.
std::int64_t tickFrom(double t) {
    std::int64_t tick = std::llround(t / kRecordSeconds);
    if (tickTime(tick) < t) ++tick;
    return tick;
}

int word(const std::vector<std::uint8_t>& operands) {
    return operands[0] | (operands[1] << 8);
}

// How far a seek for a home switch goes if the switch never shows: weeks
// at any rate the card has, so in practice until "Q".
constexpr std::int64_t kSeekSteps = 1'000'000'000;

// A ramp value of 0 would never reach any speed; it counts as 1.
double rampRate(int value) { return std::max(value, 1) * kRampHzPerSecond; }

}  // namespace

std::int64_t Axis::movedSteps(double now) const {
    // From the moment its end falls due the move is whole, however the
    // subtraction below rounds.
    if (now >= moveEnd()) return move_->sign * move_->profile.steps;
    return move_->sign * stepsDoneAt(move_->profile, now - move_->start);
}

double Axis::moveEnd() const { return move_->end; }

std::int64_t Axis::positionCounter() const {
    return move_ ? move_->counterAtStart + movedSteps(now_) : positionCounter_;
}

std::optional<Axis::MovePlan> Axis::movePlan() const {
    if (!move_) return std::nullopt;
    return MovePlan{move_->start, move_->profile};
}

double Axis::speed() const { return move_ ? rateAt(move_->profile, now_ - move_->start) : 0.0; }

std::int64_t Axis::truePosition() const {
    return move_ ? move_->trueAtStart + movedSteps(now_) : truePosition_;
}

std::int64_t Axis::truePositionAt(double t) const {
    return move_ ? move_->trueAtStart + movedSteps(t) : truePosition_;
}

std::optional<double> Axis::timeReaching(std::int64_t position) const {
    if (!move_) return std::nullopt;
    const std::int64_t steps = (position - move_->trueAtStart) * move_->sign;
    if (steps < 0 || steps > move_->profile.steps) return std::nullopt;
    // The last step is reached at the move's end event itself.
    if (steps == move_->profile.steps) return moveEnd();
    double t = std::min(move_->start + timeForSteps(move_->profile, steps), moveEnd());
    // Adding the start can round below the moment: the position at the
    // moment given must be the one asked for.
    while (movedSteps(t) * move_->sign < steps) {
        t = std::nextafter(t, std::numeric_limits<double>::infinity());
    }
    return t;
}

void Axis::setAnswering(bool answering) {
    if (!answering && answering_) {
        frozenReady_ = readyBit();
        frozenSecond_ = secondBit();
    }
    answering_ = answering;
}

void Axis::strobe(std::uint8_t byte, double now) {
    if (!fitted_ || !answering_) return;
    if (holding_ || presenting_ || (busy() && byte != card::kQuitLetter)) {
        ignore(byte, now);
        return;
    }
    holding_ = true;
    heldByte_ = byte;
    if (received_.size() == kReceivedHistory) received_.pop_front();
    received_.push_back(byte);
}

void Axis::idle(double now) {
    if (!fitted_ || !answering_) return;
    presenting_ = false;
    if (!holding_) return;
    holding_ = false;
    decode(heldByte_, now);
}

void Axis::requestReply() {
    if (!fitted_ || !answering_ || holding_ || presenting_) return;
    presenting_ = true;
    if (replies_.empty()) {
        replyLatch_ = 0;
        return;
    }
    replyLatch_ = replies_.front();
    replies_.pop_front();
}

void Axis::decode(std::uint8_t byte, double now) {
    const card::FramedByte framed = framer_.take(byte);
    if (framed.address >= 0) {
        memory_[static_cast<std::size_t>(framed.address)] = byte;
    } else if (framed.framing == card::Framing::Completed) {
        const card::FramedCommand& command = framer_.current();
        take(command.letter, {command.operands().begin(), command.operands().end()}, now);
    } else if (framed.framing == card::Framing::Unknown) {
        ignore(byte, now);
    }
}

// Kept, and told to the listener, so that a byte lost at the card leaves a
// trace (a HOME strobed in during a move).
void Axis::ignore(std::uint8_t byte, double now) {
    const IgnoredByte ignored{number_, byte, now};
    if (ignored_.size() == kReceivedHistory) ignored_.pop_front();
    ignored_.push_back(ignored);
    if (listener_ != nullptr) listener_->byteIgnored(ignored);
}

// A whole command from the host: carried out, then told to the listener.
void Axis::take(char letter, const std::vector<std::uint8_t>& operands, double now) {
    execute(letter, operands, now);
    if (listener_ != nullptr) listener_->commandTaken({number_, letter, operands, now});
}

void Axis::execute(char letter, const std::vector<std::uint8_t>& operands, double now) {
    using namespace card;
    switch (letter) {
        case kAccelerationLetter: acceleration_ = operands[0]; break;
        case kDecelerationLetter: deceleration_ = operands[0]; break;
        case kBaseRateLetter: baseRate_ = operands[0]; break;
        case kMaxRateLetter: maxRate_ = operands[0]; break;
        case kDividerLetter: divider_ = operands[0]; break;
        case kIndexNumberLetter: indexNumber_ = word(operands); break;
        case kPositionLetter: positionCounter_ = word(operands); break;
        case kZeroLetter: positionCounter_ = 0; break;
        case kPlusLetter: directionPlus_ = true; break;
        case kMinusLetter: directionPlus_ = false; break;
        case kGoLetter: startMove(now); break;
        case kHomeLetter: startHome(operands[0], now); break;
        case kQuitLetter: stop(now); break;
        case kReadBackLetter: readBack(static_cast<char>(operands[0])); break;
        case kRunLetter: startRun(operands[0], now); break;
        case kProgramHeaderLetter:
            // The framer has gone into store mode for the bytes that follow.
            header_ = ProgramHeader{operands[0], operands[1]};
            break;
        default:
            // Loop, branch, output, UNTL and WAIT records only mean something
            // inside a program; sent directly they are taken and dropped.
            break;
    }
}

void Axis::readBack(char registerLetter) {
    replies_.clear();
    std::int64_t value;
    if (registerLetter == card::kIndexNumberLetter) {
        value = indexNumber_;
    } else if (registerLetter == card::kPositionLetter) {
        value = positionCounter_;
    } else {
        return;  // no other register can be read back
    }
    replies_.push_back(static_cast<std::uint8_t>(value & 0xFF));
    replies_.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void Axis::startMove(double now) {
    const double startRate = card::StepRate(divider_, baseRate_);
    const double topRate = card::StepRate(divider_, maxRate_);
    Move move;
    move.start = now;
    move.profile = planMove(indexNumber_, startRate, topRate, rampRate(acceleration_),
                            rampRate(deceleration_));
    move.sign = directionPlus_ ? 1 : -1;
    move.trueAtStart = truePosition_;
    move.counterAtStart = positionCounter_;
    move.end = move.start + move.profile.duration();
    move_ = move;
    ++motionChanges_;
}

void Axis::startHome(int homingType, double now) {
    Move move;
    move.start = now;
    const double rate = card::StepRate(divider_, baseRate_);
    if (homeSwitch_) {
        // Toward the switch, until its input shows active: the card looks at
        // the inputs as soon as the HOME is taken (lookForHomeSwitch), so an
        // axis standing on it, or whose switch input is forced on, stops at
        // once, and one whose input is forced off seeks on.
        move.profile = planConstantMove(kSeekSteps, rate);
        move.sign = truePosition_ > homeSwitch_->to ? -1 : 1;
        move.seeking = true;
    } else {
        move.profile = planConstantMove(truePosition_ < 0 ? -truePosition_ : truePosition_, rate);
        move.sign = truePosition_ > 0 ? -1 : 1;
    }
    move.trueAtStart = truePosition_;
    move.counterAtStart = positionCounter_;
    move.zeroCounterAtEnd = homingType == 0;
    move.homing = true;
    move.end = move.start + move.profile.duration();
    move_ = move;
    ++motionChanges_;
}

void Axis::startRun(int address, double now) {
    if (!header_) return;  // nothing was ever downloaded
    run_ = Run{};
    runEndedOnQuit_ = false;
    run_->pc = address;
    run_->nextTime = tickTime(tickFrom(now));
}

void Axis::stop(double now) {
    if (move_) {
        const std::int64_t moved = movedSteps(now);
        truePosition_ = move_->trueAtStart + moved;
        positionCounter_ = move_->counterAtStart + moved;
        move_.reset();
        ++motionChanges_;
    }
    run_.reset();
    replies_.clear();
}

void Axis::finishMove() {
    const std::int64_t moved = move_->sign * move_->profile.steps;
    truePosition_ = move_->trueAtStart + moved;
    positionCounter_ = move_->zeroCounterAtEnd ? 0 : move_->counterAtStart + moved;
    const double end = moveEnd();
    move_.reset();
    ++motionChanges_;
    if (run_) run_->nextTime = tickTime(tickFrom(std::max(run_->nextTime, end)));
}

// Ends the move where it has got to at `now`, as its end would (a program
// waiting for it carries on from then).
void Axis::endMoveAt(double now) {
    const std::int64_t moved = movedSteps(now);
    truePosition_ = move_->trueAtStart + moved;
    positionCounter_ = move_->zeroCounterAtEnd ? 0 : move_->counterAtStart + moved;
    move_.reset();
    ++motionChanges_;
    if (run_) run_->nextTime = tickTime(tickFrom(std::max(run_->nextTime, now)));
}

void Axis::lookForHomeSwitch(double now, std::uint8_t inputsOn) {
    if (!move_ || !move_->seeking || !homeSwitch_) return;
    if ((inputsOn >> (homeSwitch_->input - 1)) & 1) endMoveAt(now);
}

std::optional<double> Axis::nextEventTime() const {
    if (move_) return moveEnd();
    if (run_ && !run_->waitingForInputs) return run_->nextTime;
    return std::nullopt;
}

void Axis::runEvent(CardIo& io) {
    if (move_) {
        finishMove();
    } else if (run_) {
        runRecord(io);
    }
}

// An UNTL that failed reads the live inputs register again at the next
// tick, and again, as INPT reads it at its own record's tick: a change over
// before the next read is not seen. Between two changes every read gives
// the same answer, so the next read that can match is the first tick at or
// after the change.
void Axis::inputsChanged(double now) {
    if (!run_ || !run_->waitingForInputs) return;
    run_->waitingForInputs = false;
    run_->nextTime = tickTime(std::max(tickFrom(run_->nextTime) + 1, tickFrom(now)));
}

void Axis::runRecord(CardIo& io) {
    using namespace card;
    Run& run = *run_;
    const int pc = run.pc;
    const double t = run.nextTime;
    // Passing the last address, or a record cut short by it, ends the run.
    if (pc > header_->last || pc >= kProgramMemorySize) {
        run_.reset();
        return;
    }
    const char letter = static_cast<char>(memory_[static_cast<std::size_t>(pc)]);
    const int count = operandCount(letter).value_or(0);
    if (pc + count > header_->last) {
        run_.reset();
        return;
    }
    const std::vector<std::uint8_t> operands(memory_.begin() + pc + 1,
                                             memory_.begin() + pc + 1 + count);
    run.pc = pc + 1 + count;
    const std::int64_t tick = tickFrom(t);
    run.nextTime = tickTime(tick + 1);
    switch (letter) {
        case kLoopLetter: {
            int& counter = run.loopCounters[static_cast<std::size_t>(pc)];
            if (counter == 1) {
                counter = 0;
            } else {
                counter = counter == 0 ? operands[0] : counter - 1;
                run.pc = operands[1];
            }
            break;
        }
        case kInputBranchLetter:
            if (inputPatternMatches(operands[0], io.inputsOn)) run.pc = operands[1];
            break;
        case kUntilLetter:
            if (!inputPatternMatches(operands[0], io.inputsOn)) {
                run.pc = pc;
                run.nextTime = t;
                run.waitingForInputs = true;
            }
            break;
        case kWaitLetter: run.nextTime = tickTime(tick + 1 + word(operands) * kTicksPerSecond); break;
        case kOutputLetter: io.outputs = applyOutputPattern(io.outputs, word(operands)); break;
        case kQuitLetter:
            run_.reset();
            runEndedOnQuit_ = true;
            break;
        case kReadBackLetter:
        case kRunLetter:
        case kProgramHeaderLetter:
            break;  // not program records: skipped with their operands
        default: execute(letter, operands, t); break;
    }
}

}  // namespace cardsim
