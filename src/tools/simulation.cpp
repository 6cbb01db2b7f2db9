#include "tools/simulation.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string_view>

#include "card/axes.h"
#include "card/port_map.h"
#include "console/command_table.h"
#include "console/console.h"
#include "execution/download.h"
#include "execution/host_run.h"
#include "machine/bench_machine.h"
#include "platform/trace/port_trace.h"
#include "shell/shell.h"

namespace tools {

namespace {

// Thrown from the clock's waits when the simulated time is up. Not a
// std::exception, so no handler of the console takes it for a fault.
struct TimeIsUp {};

class NoPrinter final : public platform::Printer {
public:
    bool printJob(const platform::PrintJob&, std::string& reason) override {
        reason = "no printer in a simulation";
        return false;
    }
};

class NoFolder final : public platform::ProgramFolder {
public:
    std::optional<platform::FolderListing> list(std::string_view) override { return std::nullopt; }
    std::optional<std::string> read(std::string_view) override { return std::nullopt; }
    bool replace(std::string_view, std::string_view, std::string& reason) override {
        reason = "no files in a simulation";
        return false;
    }
};

// A ramp is sampled at its ends and at this many moments along it, but
// not closer together than kClosestRampSamples, so that a plot shows the
// curve and a run of short moves does not fill the CSV.
constexpr int kRampSamples = 20;
constexpr double kClosestRampSamples = 0.001;
// The clock lands on a ramp sample's moment to within its arithmetic.
constexpr double kRampSampleSlack = 1e-9;

// The first moment after `now` at which the move's ramps are sampled; none
// when only its end is left, which is a change of its own.
std::optional<double> nextRampSample(const cardsim::Axis::MovePlan& plan, double now) {
    const cardsim::MoveProfile& p = plan.profile;
    const auto after = [&](double from, double length, bool withEnd) -> std::optional<double> {
        if (length <= 0.0) return std::nullopt;
        const int count = std::clamp(static_cast<int>(length / kClosestRampSamples), 1, kRampSamples);
        const double step = length / count;
        const int last = withEnd ? count : count - 1;
        // A moment reached to within the clock's arithmetic counts as passed.
        const double k = std::floor((now - from) / step + 1e-6) + 1;
        if (k > last) return std::nullopt;
        return from + std::max(k, 0.0) * step;
    };
    const double upStart = plan.start;
    const double downStart = plan.start + p.rampUpTime + p.cruiseTime;
    if (auto t = after(upStart, p.rampUpTime, true)) return t;
    // The ramp down from its first moment; its end is the move's end.
    if (now < downStart - 1e-9 && p.rampDownTime > 0.0) return downStart;
    return after(downStart, p.rampDownTime, false);
}

// Watches the card: applies the input schedule at its moments, samples the
// motion at every change and ends the run when the time is up. It is a
// source of the clock's waits, so that every wait lands on its next moment.
class Watcher final : public platform::WaitSource {
public:
    Watcher(cardsim::SimulatedCard& card, const SimulationSetup& setup, MotionSink* sink)
        : card_(card), runSeconds_(setup.untilSeconds), sink_(sink),
          inputs_(setup.inputs.begin(), setup.inputs.end()), outputs_(card.outputRegister()) {}

    // The run begins at `now`: the schedule's times, the time limit and the
    // samples count from here.
    void startRun(double now) {
        origin_ = now;
        until_ = now + runSeconds_;
        for (InputChange& change : inputs_) change.time += now;
        running_ = true;
    }

    double nextDeadline(double now) override {
        (void)now;
        double next = until_;
        if (!inputs_.empty()) next = std::min(next, inputs_.front().time);
        for (const std::optional<double>& due : rampSampleDue_) {
            if (due) next = std::min(next, *due);
        }
        // The report alone counts what the axes' events change (moves,
        // steps, outputs set by a record) and what the host writes; the
        // sink takes a sample at every change of the inputs too.
        return std::min(next, sink_ != nullptr ? card_.nextEvent() : card_.nextStatusEvent());
    }

    void service(double now) override { lookAndEnd(now); }

    // What every idle of the clock does once it has moved: the inputs due,
    // a sample, and the end of the run when its time is up.
    void lookAndEnd(double now) {
        look(now);
        if (now >= until_) throw TimeIsUp{};
    }

    // Applies the inputs due by `now` and samples what changed.
    void look(double now) {
        if (!running_) return;
        const bool inputsDue = !inputs_.empty() && inputs_.front().time <= now;
        // The look after each port access: mostly at the moment of the last
        // one, with nothing done to the card since.
        if (!inputsDue && findsNothingNew(now)) return;
        while (!inputs_.empty() && inputs_.front().time <= now) {
            setInputs(inputs_.front().inputsOn);
            inputs_.pop_front();
        }
        observe(now, false);
    }

    // Takes a sample when anything shown changed, when a ramp sample is
    // due, or when `always`.
    void observe(double now, bool always) {
        if (!always && findsNothingNew(now)) return;
        observeCard(now, always);
    }

    double until() const { return until_; }
    double origin() const { return origin_; }

    SimulationReport report;

private:
    // What the last full look found, for the looks that can skip the work.
    struct LastLook {
        double time = 0.0;
        std::uint64_t changes = 0;  // the card's change count
        bool moving = false;        // either axis
    };

    bool untouched() const { return lastLook_ && card_.changeCount() == lastLook_->changes; }

    // Nothing done to the card since the last look at this moment: it shows
    // what it showed then.
    bool findsNothingNew(double now) const {
        return untouched() && now == lastLook_->time && !rampSampleDue(now);
    }

    // observe() once the card may have changed: it is run up to `now`.
    void observeCard(double now, bool always) {
        const bool untouchedBefore = untouched();
        const cardsim::SimulatedCard::Snapshot card = card_.snapshot();
        // While both axes stand, when the catching up ran nothing, the card
        // shows the same at any moment.
        if (!always && untouchedBefore && !lastLook_->moving && untouched()) {
            lastLook_->time = now;
            return;
        }
        MotionSample s;
        s.time = now - origin_;
        s.inputsOn = card.inputsOn;
        s.outputs = card.outputs;
        bool changed = always || !last_ || s.inputsOn != last_->inputsOn;
        // Counted from the outputs at power-on, so that the first OUT of a
        // run counts even when it comes before the first sample.
        if (s.outputs != outputs_) {
            ++report.outputChanges;
            outputs_ = s.outputs;
            changed = true;
        }
        std::array<std::int64_t, 2> truePositions{};
        for (std::size_t i = 0; i < 2; ++i) {
            const cardsim::Axis& axis = *card.axes[i];
            s.position[i] = axis.positionCounter();
            s.moving[i] = axis.moving();
            if (sink_ != nullptr) s.speed[i] = axis.speed();  // only the samples show it
            const std::int64_t truePosition = axis.truePosition();
            truePositions[i] = truePosition;
            report.axes[i].steps += std::llabs(truePosition - lastTrue_[i]);
            lastTrue_[i] = truePosition;
            if (last_ && s.moving[i] != last_->moving[i]) changed = true;
            // A position set at rest (POS, SETZ, a stop) is a change too.
            if (last_ && !s.moving[i] && s.position[i] != last_->position[i]) changed = true;
            if (s.moving[i] && (!last_ || !last_->moving[i])) ++report.axes[i].moves;
            report.axes[i].position = s.position[i];
            if (sink_ != nullptr && takeRampSample(i, axis, now)) changed = true;
        }
        lastLook_ = LastLook{now, card_.changeCount(), s.moving[0] || s.moving[1]};
        if (!changed) return;
        if (last_ && always && sameAs(*last_, s)) return;
        if (sink_ != nullptr) {
            if (std::optional<MotionSample> trip = endOfTravel(s, truePositions)) sink_->sample(*trip);
            sink_->sample(s);
        }
        last_ = s;
        sampledTrue_ = truePositions;
    }

    // Whether takeRampSample() would find a sample due at `now`.
    bool rampSampleDue(double now) const {
        if (sink_ == nullptr) return false;
        return std::any_of(rampSampleDue_.begin(), rampSampleDue_.end(), [&](const std::optional<double>& due) {
            return due && now >= *due - kRampSampleSlack;
        });
    }

    // Whether a sample of axis `i`'s ramps is due at `now`; sets the next.
    bool takeRampSample(std::size_t i, const cardsim::Axis& axis, double now) {
        const std::optional<cardsim::Axis::MovePlan> plan = axis.movePlan();
        if (!plan) {
            rampSampleDue_[i].reset();
            return false;
        }
        const bool due = rampSampleDue_[i] && now >= *rampSampleDue_[i] - kRampSampleSlack;
        if (due || !rampSampleDue_[i] || plan->start != rampMoveStart_[i]) {
            rampMoveStart_[i] = plan->start;
            rampSampleDue_[i] = nextRampSample(*plan, now);
        }
        return due;
    }

    // Where a move that ends at `s` got to before its counter was set (a
    // type-0 home zeroes it at its end): a sample of the move at its end,
    // so the trip shows; none when the counter ends where the move went.
    std::optional<MotionSample> endOfTravel(const MotionSample& s,
                                            const std::array<std::int64_t, 2>& truePositions) const {
        if (!last_) return std::nullopt;
        std::optional<MotionSample> trip;
        for (std::size_t i = 0; i < 2; ++i) {
            if (!last_->moving[i] || s.moving[i]) continue;
            const std::int64_t travelled = last_->position[i] + (truePositions[i] - sampledTrue_[i]);
            if (travelled == s.position[i]) continue;
            if (!trip) trip = s;
            trip->position[i] = travelled;
            trip->moving[i] = true;
            trip->speed[i] = last_->speed[i];
        }
        return trip;
    }

    static bool sameAs(const MotionSample& a, const MotionSample& b) {
        return a.time == b.time && a.position == b.position && a.moving == b.moving &&
               a.inputsOn == b.inputsOn && a.outputs == b.outputs;
    }

    // The schedule switches the inputs the machine does not drive.
    void setInputs(std::uint8_t on) {
        for (int n = 1; n <= 6; ++n) {
            if (((card_.wiredInputs() >> (n - 1)) & 1) == 0) card_.setInput(n, (on >> (n - 1)) & 1);
        }
    }

    cardsim::SimulatedCard& card_;
    double runSeconds_;
    double origin_ = 0.0;
    double until_ = platform::kNoDeadline;
    bool running_ = false;
    MotionSink* sink_;
    std::deque<InputChange> inputs_;
    std::optional<MotionSample> last_;
    std::array<std::int64_t, 2> sampledTrue_{};  // the true positions at last_
    std::uint8_t outputs_;                        // the outputs last counted
    std::array<std::int64_t, 2> lastTrue_{};
    std::array<std::optional<double>, 2> rampSampleDue_{};
    std::array<double, 2> rampMoveStart_{};
    std::optional<LastLook> lastLook_;
};

// The card as the console sees it: every access is watched, and a command
// byte for an axis the card lacks is noted once the start-up is over.
class WatchedPorts final : public platform::PortIo {
public:
    WatchedPorts(platform::PortIo& inner, platform::Clock& clock, Watcher& watcher,
                 const cardsim::CardOptions& card)
        : inner_(inner), clock_(clock), watcher_(watcher), card_(card) {}
    std::uint8_t in8(std::uint16_t port) override {
        const std::uint8_t value = inner_.in8(port);
        watcher_.look(clock_.elapsed());
        return value;
    }
    void out8(std::uint16_t port, std::uint8_t value) override {
        inner_.out8(port, value);
        if (afterStartUp) {
            if (port == card_.base + card::port::CommandA && !card_.axisA) sentToAbsent[0] = true;
            if (port == card_.base + card::port::CommandB && !card_.axisB) sentToAbsent[1] = true;
        }
        watcher_.look(clock_.elapsed());
    }

    // Set once the start-up has probed the card: from then on a byte for an
    // absent axis is the program's (a download's or a run's).
    bool afterStartUp = false;
    std::array<bool, 2> sentToAbsent{};

private:
    platform::PortIo& inner_;
    platform::Clock& clock_;
    Watcher& watcher_;
    const cardsim::CardOptions& card_;
};

// The keys of a simulation: the answers the console's dialogues need, typed
// ahead; then none. A run that goes round without changing anything is paced
// by the run itself (execution/pass_pacing.h), as in the console.
class SimulationKeys final : public platform::Keyboard {
public:
    platform::Key poll() override {
        if (keys_.empty() && dismissNotice_) {
            dismissNotice_ = false;
            noticeDismissed_ = true;
            return platform::Key::ch(' ');
        }
        if (keys_.empty()) return platform::Key::none();
        const platform::Key key = keys_.front();
        keys_.pop_front();
        return key;
    }

    // Once the typed-ahead keys are used up, one key dismisses a notice that
    // waits for any key (the download's, when the axis did not answer).
    void dismissOneNotice() {
        dismissNotice_ = true;
        noticeDismissed_ = false;
    }
    // Whether a notice was dismissed since dismissOneNotice(); the offer ends.
    bool noticeDismissed() {
        dismissNotice_ = false;
        return noticeDismissed_;
    }

    void answer(std::string_view text) {
        for (unsigned char ch : text) keys_.push_back(platform::Key::ch(ch));
        keys_.push_back(platform::Key::ch(platform::kEnter));
    }

private:
    std::deque<platform::Key> keys_;
    bool dismissNotice_ = false;
    bool noticeDismissed_ = false;
};

// The command bytes each axis did not take, and the program line the host
// run was on when the first went (a letter sent while the axis still moved).
class NotTaken final : public card::TransferWatch {
public:
    void notTaken(int axisNumber, std::uint8_t byte) override {
        AxisReport& axis = axes[axisNumber == card::kAxisA ? 0 : 1];
        if (axis.notTaken++ == 0) {
            axis.firstNotTaken = byte;
            if (line != nullptr) axis.notTakenLine = *line;
        }
    }
    std::array<AxisReport, 2> axes{};
    const int* line = nullptr;  // CurrentLine while a host run goes on
};

// Every part of one simulation.
struct Machine {
    explicit Machine(const SimulationSetup& setup, MotionSink* sink)
        : bench(setup.machine ? std::make_unique<machine::BenchMachine>(*setup.machine) : nullptr),
          card(clock, setup.card), watcher(card, setup, sink),
          registration(clock.waits(), watcher), watched(card, clock, watcher, setup.card) {
        // Nothing in a simulation watches the clock between its moments.
        clock.setLongestJump(platform::kNoDeadline);
        clock.onIdle([this] { watcher.lookAndEnd(clock.elapsed()); });
        card.setBench(bench.get());
        platform::PortIo* ports = &watched;
        if (setup.trace != nullptr) {
            trace = std::make_unique<platform::PortTrace>(watched, clock, *setup.trace);
            ports = trace.get();
        }
        console = std::make_unique<console::Console>(
            console::Devices{screen, keys, clock, *ports, printer, folder});
        console->link.watch = &notTaken;
    }

    std::unique_ptr<machine::BenchMachine> bench;
    platform::VirtualClock clock;
    cardsim::SimulatedCard card;
    Watcher watcher;
    platform::WaitRegistration registration;
    WatchedPorts watched;
    std::unique_ptr<platform::PortTrace> trace;
    SimulationKeys keys;
    platform::Screen screen;
    NoPrinter printer;
    NoFolder folder;
    std::unique_ptr<console::Console> console;
    NotTaken notTaken;
};

void loadStore(console::ConsoleState& state, const console::ProgramStore& program) {
    for (int k = 1; k <= console::kLastLine; ++k) state.Store.edit(k) = program.at(k);
    state.CurrentLine = 1;
    console::countLines(state);
}

RunEnd runEndOf(execution::RunSummary::End end) {
    using End = execution::RunSummary::End;
    switch (end) {
        case End::Quit: return RunEnd::Quit;
        case End::End: return RunEnd::End;
        case End::Running: return RunEnd::TimeLimit;
        case End::Stopped:
        case End::MissingAxis:
        case End::HandBack: return RunEnd::Stopped;
    }
    return RunEnd::Stopped;
}

void hostRun(Machine& m, SimulationReport& report) {
    console::Console& c = *m.console;
    execution::RunSummary summary;
    m.watcher.startRun(m.clock.elapsed());
    m.notTaken = NotTaken{};  // the start-up's are not the run's
    m.notTaken.line = &c.state.CurrentLine;
    try {
        execution::runProgram(c, summary);
    } catch (const TimeIsUp&) {
        summary.end = execution::RunSummary::End::Running;
        summary.line = c.state.CurrentLine;
    }
    report.ended = runEndOf(summary.end);
    report.line = summary.line;
    report.linesPerformed = summary.linesPerformed;
    using End = execution::RunSummary::End;
    if (summary.end == End::MissingAxis) report.why = "an AXIS line named an axis the card lacks";
    if (summary.end == End::HandBack) report.why = "a command of code 27";
}

// Why the download would refuse the program, in the words of its notice.
std::optional<std::string> downloadRefusal(const console::ConsoleState& st) {
    if (st.LineCount == 0) return std::string("THERE IS NO PROGRAM TO SEND");
    return execution::programRefusal(console::programFacts(st.Store, st.LineCount));
}

// Lets the card go on by itself while `busy` says it has work: time goes
// from one of its changes (or of the inputs) to the next. False when the
// time ran out first.
template <typename Busy>
bool followCard(Machine& m, Busy busy) {
    for (;;) {
        const double now = m.clock.elapsed();
        m.watcher.look(now);
        if (!busy()) return true;
        if (now >= m.watcher.until()) return false;
        double next = m.watcher.nextDeadline(now);
        // A change due now has been run by the look above; move on a little.
        if (next <= now) next = now + 1e-6;
        m.clock.advance(next - now);
    }
}

bool anyAxisMoving(Machine& m) { return m.card.axisNow(1).moving() || m.card.axisNow(2).moving(); }

// The card runs the program by itself until it stops and the axis is at
// rest, or the time is up.
void cardRun(Machine& m, int axisNumber, SimulationReport& report) {
    console::Console& c = *m.console;
    const std::string axis(1, card::axisLetter(axisNumber));
    m.keys.answer(axis);
    m.keys.dismissOneNotice();
    execution::sendProgram(c);
    if (m.keys.noticeDismissed()) {
        m.watcher.startRun(m.clock.elapsed());  // no run: no time of its own
        report.ended = RunEnd::Stopped;
        report.why = "the download was not taken: axis " + axis + " did not answer";
        return;
    }
    m.keys.answer(axis);
    execution::runProgramOnCard(c);
    m.watcher.startRun(m.clock.elapsed());
    const cardsim::Axis& running = m.card.axisNow(axisNumber);
    const bool ended = followCard(m, [&] { return running.running() || running.moving(); });
    report.ended = !ended ? RunEnd::TimeLimit : running.runEndedOnQuit() ? RunEnd::Quit : RunEnd::End;
}

}  // namespace

SimulationOutcome simulate(const console::ProgramStore& program, const SimulationSetup& setup,
                           MotionSink* sink) {
    SimulationOutcome outcome;
    Machine m(setup, sink);
    console::Console& c = *m.console;
    // Without an axis the start-up asks for the card's address: carry on
    // without a card, as the operator would.
    if (!setup.card.axisA && !setup.card.axisB) m.keys.answer("0");
    shell::startUp(c);
    m.watched.afterStartUp = true;
    loadStore(c.state, program);
    c.state.axis(1).active = setup.active[0] ? 1.0f : 0.0f;
    c.state.axis(2).active = setup.active[1] ? 1.0f : 0.0f;

    SimulationReport report;
    if (setup.onCardAxis != 0) {
        if (auto why = downloadRefusal(c.state)) {
            outcome.refusal = "the download refuses the program: " + *why;
            return outcome;
        }
    }
    if (setup.onCardAxis == 0) {
        hostRun(m, report);
        // The axes finish the moves the run started.
        followCard(m, [&] { return anyAxisMoving(m); });
    } else {
        cardRun(m, setup.onCardAxis, report);
    }
    const double end = std::min(m.clock.elapsed(), m.watcher.until());
    m.watcher.observe(end, true);
    report.simulatedSeconds = std::min(end - m.watcher.origin(), setup.untilSeconds);
    report.axes = m.watcher.report.axes;
    for (std::size_t i = 0; i < 2; ++i) {
        report.axes[i].notTaken = m.notTaken.axes[i].notTaken;
        report.axes[i].firstNotTaken = m.notTaken.axes[i].firstNotTaken;
        report.axes[i].notTakenLine = m.notTaken.axes[i].notTakenLine;
    }
    report.outputChanges = m.watcher.report.outputChanges;
    for (std::size_t i = 0; i < 2; ++i) {
        const char letter = card::axisLetter(card::kAxisA + static_cast<int>(i));
        if (m.watched.sentToAbsent[i]) report.unanswered.emplace_back(1, letter);
    }
    outcome.report = report;
    return outcome;
}

}  // namespace tools
