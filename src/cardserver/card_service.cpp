/*
 * Runs one console request at a time on the card and turns the outcome into a reply line. answer()
 * has the trace written out first if the console had waited, passes the request to run(), then
 * adds the forecast and formats the reply. With a trace set, a finished request marks it unwritten
 * and writeOutTrace() clears the mark, so traceDue() has to be asked between requests.
 * OwnPortsOnly filters port access down to the card's own range.
 */
#include "cardserver/card_service.h"

#include "card/port_map.h"

namespace cardserver {

bool OwnPortsOnly::own(std::uint16_t port) const {
    // The subtraction is done in int, so a port below the base would give a negative difference;
    // the first test rules that out.
    return port >= base_ && port - base_ < card::port::Count;
}

std::uint8_t OwnPortsOnly::in8(std::uint16_t port) {
    return own(port) ? card_.in8(port) : EmptyBus().in8(port);
}

void OwnPortsOnly::out8(std::uint16_t port, std::uint8_t value) {
    if (own(port)) card_.out8(port, value);
}

Answer CardService::run(const Request& r) {
    Answer a;
    switch (r.operation) {
        case Operation::Poll: a.first = card_.pollBusy(r.board, r.axis); break;
        case Operation::Text:
            a.first = card_.sendText(r.board, r.axis, r.text);
            a.second = static_cast<int>(card_.lastFailedWait());
            break;
        case Operation::Number:
            a.first = card_.sendNumber(r.board, r.axis, {r.low, r.high}, r.byteCount);
            a.second = static_cast<int>(card_.lastFailedWait());
            break;
        case Operation::Reply: {
            const card::ReplyWord word = card_.readReplyWord(r.board, r.axis);
            a.first = word.status;
            a.second = word.value;
            break;
        }
        case Operation::Inputs: a.first = card_.readInputs(r.board); break;
        case Operation::Outputs: card_.writeOutputs(r.board, r.value); break;
        case Operation::Idle: card_.writeIdle(r.board); break;
        case Operation::Resync: card_.resynchronise(r.board, r.axis); break;
        case Operation::Settle: card_.settleDelay(); break;
    }
    return a;
}

namespace {
// A console writes out its own trace within this while it is busy.
constexpr double kTraceWriteOutSeconds = 0.1;
}  // namespace

void CardService::consoleGone() { writeOutTrace(); }

double CardService::traceDue() const {
    // kNoDeadline is a marker, not a time, so it is passed on without the 0.1 s; a request that
    // ended at 10.0 is due at 10.1.
    return unwrittenSince_ == platform::kNoDeadline ? platform::kNoDeadline
                                                    : unwrittenSince_ + kTraceWriteOutSeconds;
}

void CardService::writeOutTrace() {
    if (trace_ != nullptr) trace_->service(clock_.elapsed());
    unwrittenSince_ = platform::kNoDeadline;
}

std::string CardService::answer(const Request& request) {
    Answer a;
    if (trace_ != nullptr) {
        if (request.waited) trace_->service(clock_.elapsed());
        const platform::WaitRegistration beside(clock_.waits(), *trace_);
        a = run(request);
        // Taken after the run, so the 0.1 s counts from the request's end.
        unwrittenSince_ = clock_.elapsed();
    } else {
        a = run(request);
    }
    if (forecast_ != nullptr) {
        const double next = forecast_->nextChange();
        // Sent as time left, since the console's clock has its own zero: a change at 12.4 seen at
        // 12.0 goes out as 0.4.
        if (next != platform::kNoDeadline) a.nextChange = next - clock_.elapsed();
    }
    return formatAnswer(request.operation, a);
}

}  // namespace cardserver
