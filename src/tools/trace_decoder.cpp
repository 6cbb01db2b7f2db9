#include "tools/trace_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "card/card_link.h"
#include "card/command_framer.h"
#include "card/command_text.h"
#include "card/program_language.h"

namespace tools {

namespace {

void dropBlanks(std::string_view& text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

// Reads a whole number (in `base`) from the front of `text` and drops it
// with the blanks after it.
template <typename Number>
bool take(std::string_view& text, Number& value, int base = 10) {
    auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || next == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    dropBlanks(text);
    return true;
}

// Reads a time stamp ("2.431902") from the front of `text`; "nan" and
// "inf", which the number reader takes, are no time.
bool takeTime(std::string_view& text, double& value) {
    auto [next, error] = std::from_chars(text.data(), text.data() + text.size(), value,
                                         std::chars_format::fixed);
    if (error != std::errc{} || next == text.data() || !std::isfinite(value)) return false;
    text.remove_prefix(static_cast<std::size_t>(next - text.data()));
    dropBlanks(text);
    return true;
}

bool takeWord(std::string_view& text, std::string_view word) {
    if (text.substr(0, word.size()) != word) return false;
    text.remove_prefix(word.size());
    dropBlanks(text);
    return true;
}

std::string hexByte(std::uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// A byte as it is best read: its character when it is a printable one.
std::string byteName(std::uint8_t value) {
    std::string name = hexByte(value);
    if (value >= 0x20 && value < 0x7F) name += std::string(" '") + static_cast<char>(value) + "'";
    return name;
}

// The six inputs, I6 first, "1" for an active input (its bit reads clear).
std::string inputsText(std::uint8_t reg) {
    std::string text;
    for (int bit = 5; bit >= 0; --bit) text += ((reg >> bit) & 1) ? '0' : '1';
    return text;
}

// The six outputs, bit 5 first, "1" for an output switched on.
std::string outputsText(std::uint8_t reg) {
    std::string text;
    for (int bit = 5; bit >= 0; --bit) text += ((reg >> bit) & 1) ? '1' : '0';
    return text;
}

// How a command or record reads in the decode: the card's own text, with a
// word on what the card does with the commands that are not motion.
std::string decodedText(const card::FramedCommand& c) {
    std::string text = card::commandText(c.letter, c.operands());
    if (!c.complete()) return text;
    if (c.letter == card::kProgramHeaderLetter) text += " (program header)";
    if (c.letter == card::kRunLetter) text += " (run the program)";
    return text;
}

// When and how the first byte of the command or record being framed came.
struct Opening {
    double time = 0.0;
    bool blind = false;
};

// A read-back asked for ("V" and a register letter) and the reply bytes
// fetched for it so far.
struct ReadBack {
    char registerLetter = 0;
    double time = 0.0;
    std::vector<std::uint8_t> reply;
};

// What the decoder keeps for one axis.
struct Channel {
    const char* name = "";
    std::uint8_t readyBit = 0;
    std::uint8_t replyMask = 0;
    std::uint8_t strobe = 0;
    std::uint8_t request = 0;
    std::uint8_t latch = 0;
    bool statusSeen = false;  // the status was read since the control last went idle
    card::CommandFramer framer;
    Opening opening;
    std::optional<ReadBack> readBack;
};

Channel channel(const char* name, std::uint8_t readyBit, std::uint8_t replyMask,
                std::uint8_t strobe, std::uint8_t request) {
    Channel ch;
    ch.name = name;
    ch.readyBit = readyBit;
    ch.replyMask = replyMask;
    ch.strobe = strobe;
    ch.request = request;
    return ch;
}

// A byte strobed in, waiting for the card to acknowledge it.
struct Strobe {
    int axis = 0;
    double time = 0.0;
    std::uint8_t byte = 0;
    bool blind = false;    // no status read before it: a write without handshake
    bool ignored = false;  // strobed while the axis was not ready
    bool polled = false;   // the status was read after the strobe
    bool acknowledged = false;
};

// A reply byte asked for.
struct Request {
    int axis = 0;
    double time = 0.0;
    bool presented = false;
    bool read = false;
};

class Decoder {
public:
    Decoder(std::ostream& out, int boardAddress) : out_(out), base_(boardAddress) {}

    void access(const TraceAccess& a) {
        const int offset = a.port - base_;
        if (offset < 0 || offset > card::port::Output) {  // not the card's
            ++summary.otherAccesses;
            if (summary.lowestOtherPort < 0 || a.port < summary.lowestOtherPort) summary.lowestOtherPort = a.port;
            return;
        }
        ++summary.cardAccesses;
        now_ = a.time;
        if (a.write) {
            write(offset, a.value);
        } else {
            read(offset, a.value);
        }
    }

    // The trace has ended: whatever is still open is told.
    void finish() {
        if (strobe_) {
            fault(strobe_->axis, "trace ends before the axis took byte " + byteName(strobe_->byte));
            strobe_.reset();
        }
        if (request_ && !request_->read) {
            fault(request_->axis, "trace ends before the axis presented its reply byte");
        }
        for (int axis = 0; axis < 2; ++axis) {
            Channel& ch = channels_[axis];
            if (ch.readBack) endReadBack(axis);
            if (ch.framer.open() && !ch.framer.storing()) {
                emit(ch.opening.time, ch.name, decodedText(ch.framer.current()) + " (incomplete)");
            }
            if (ch.framer.storing()) {
                if (ch.framer.open()) emitRecord(axis, " (incomplete)");
                fault(axis, "the download ends " + std::to_string(ch.framer.storeRemaining()) +
                                " bytes short of its header");
            }
        }
    }

    DecodeSummary summary;

private:
    void write(int offset, std::uint8_t value) {
        switch (offset) {
            case card::port::Control: control(value); break;
            case card::port::CommandA: channels_[0].latch = value; break;
            case card::port::CommandB: channels_[1].latch = value; break;
            case card::port::Output:
                giveUpWaits();
                emit(now_, "IO", "outputs " + outputsText(value));
                break;
            default: break;
        }
    }

    void read(int offset, std::uint8_t value) {
        switch (offset) {
            case card::port::Status: status(value); break;
            case card::port::ReplyA: reply(0, value); break;
            case card::port::ReplyB: reply(1, value); break;
            case card::port::Input:
                giveUpWaits();
                if (lastInputs_ != value) emit(now_, "IO", "inputs " + inputsText(value));
                lastInputs_ = value;
                break;
            default: break;
        }
    }

    void status(std::uint8_t value) {
        lastStatus_ = value;
        for (Channel& ch : channels_) ch.statusSeen = true;
        if (strobe_) {
            strobe_->polled = true;
            if ((value & channels_[strobe_->axis].readyBit) == 0) strobe_->acknowledged = true;
        }
        if (request_ && (value & channels_[request_->axis].replyMask) == 0) {
            request_->presented = true;
        }
    }

    // The host left a strobe or a request standing and went on (to another
    // control value, the outputs or the inputs, none of which its waits
    // touch): it gave up waiting for the card.
    // It is told at the moment the host gave up, its wait's limit after
    // the strobe or the request, which the trace's next access may
    // follow by seconds: a letter waits kTextWaitLimit, a number byte
    // kNumberWaitLimit, a reply kReplyWaitBound.
    void giveUpWaits() {
        giveUpStrobe();
        giveUpRequest();
    }

    void giveUpStrobe() {
        if (!strobe_) return;
        // A letter the axis did not take is sent no number: the host's next
        // byte is a letter again.
        const bool letter = !channels_[strobe_->axis].framer.open();
        const double limit = letter ? card::kTextWaitLimit : card::kNumberWaitLimit;
        faultAt(std::min(now_, strobe_->time + limit), strobe_->axis,
                "time-out: the axis did not take byte " + byteName(strobe_->byte));
        strobe_.reset();
    }

    void giveUpRequest() {
        if (!request_) return;
        if (!request_->read) {
            faultAt(std::min(now_, request_->time + card::kReplyWaitBound), request_->axis,
                    "time-out: the axis presented no reply byte");
        }
        request_.reset();
    }

    void control(std::uint8_t value) {
        // Idle ends a strobe normally; any other value leaves it given up.
        if (value != card::control::Idle) giveUpStrobe();
        giveUpRequest();
        for (int axis = 0; axis < 2; ++axis) {
            if (value == channels_[axis].strobe) beginStrobe(axis);
            if (value == channels_[axis].request) request_ = Request{axis, now_};
        }
        if (value == card::control::Idle) {
            if (strobe_) endStrobe();
            for (Channel& ch : channels_) ch.statusSeen = false;
        }
    }

    void beginStrobe(int axis) {
        Channel& ch = channels_[axis];
        Strobe s{axis, now_, ch.latch};
        s.blind = !ch.statusSeen;
        if (!s.blind && lastStatus_ && (*lastStatus_ & ch.readyBit) == 0) {
            fault(axis, "byte " + byteName(s.byte) + " strobed while the axis was not ready");
            // The one byte an axis takes while busy is its stop.
            s.ignored = s.byte != card::kQuitLetter;
        }
        strobe_ = s;
    }

    void endStrobe() {
        const Strobe s = *strobe_;
        strobe_.reset();
        if (s.polled && !s.acknowledged) {
            fault(s.axis, "byte " + byteName(s.byte) + " was not acknowledged");
            return;
        }
        if (s.ignored) return;
        take(s.axis, s.byte, s.time, s.blind);
    }

    void reply(int axis, std::uint8_t value) {
        if (!request_ || request_->axis != axis) {
            fault(axis, "reply port read without a request");
            return;
        }
        if (!request_->presented) fault(axis, "reply byte read before the axis presented it");
        request_->read = true;
        Channel& ch = channels_[axis];
        if (!ch.readBack) {
            emit(now_, ch.name, "reply " + std::to_string(value));
            return;
        }
        ch.readBack->reply.push_back(value);
        if (ch.readBack->reply.size() == 2) endReadBack(axis);
    }

    void endReadBack(int axis) {
        Channel& ch = channels_[axis];
        const ReadBack& rb = *ch.readBack;
        const std::uint8_t registerLetter = static_cast<std::uint8_t>(rb.registerLetter);
        std::string text = card::commandText(card::kReadBackLetter, {&registerLetter, 1}) + " -> ";
        if (rb.reply.size() == 2) {
            text += std::to_string(rb.reply[0] | (rb.reply[1] << 8));
        } else {
            text += "(no reply)";
        }
        emit(rb.time, ch.name, text);
        ch.readBack.reset();
    }

    // A byte the axis took: framed into its command, or stored after a header.
    void take(int axis, std::uint8_t byte, double time, bool blind) {
        Channel& ch = channels_[axis];
        if (!ch.framer.open()) {
            if (ch.readBack && !ch.framer.storing()) endReadBack(axis);
            ch.opening = {time, blind};
        }
        const card::FramedByte framed = ch.framer.take(byte);
        if (framed.framing == card::Framing::Unknown) {
            const std::string note = blind ? " (sent blind)" : "";
            emit(time, ch.name, byteName(byte) + " (not a command)" + note);
        } else if (framed.framing == card::Framing::Completed) {
            if (framed.address >= 0) {
                emitRecord(axis, "");
            } else {
                endCommand(axis);
            }
        } else if (framed.storeEnded) {
            emitRecord(axis, " (cut short by the header's last address)");
        }
    }

    void endCommand(int axis) {
        Channel& ch = channels_[axis];
        const card::FramedCommand& c = ch.framer.current();
        if (c.letter == card::kReadBackLetter) {
            ch.readBack = ReadBack{static_cast<char>(c.bytes[0]), ch.opening.time, {}};
            return;
        }
        emit(ch.opening.time, ch.name, decodedText(c) + (ch.opening.blind ? " (sent blind)" : ""));
    }

    // The record being framed, at the address where it starts.
    void emitRecord(int axis, const std::string& note) {
        const Channel& ch = channels_[axis];
        const card::FramedCommand& r = ch.framer.current();
        emit(ch.opening.time, ch.name,
             decodedText(r) + " (record at " + std::to_string(r.address) + ")" + note);
    }

    void emit(double time, const char* axis, const std::string& text) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%.6f", time);
        out_ << stamp << ' ' << axis << ' ' << text << '\n';
        ++summary.commands;
    }

    void fault(int axis, const std::string& text) { faultAt(now_, axis, text); }

    void faultAt(double time, int axis, const std::string& text) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%.6f", time);
        out_ << stamp << ' ' << channels_[axis].name << " fault: " << text << '\n';
        ++summary.faults;
    }

    std::ostream& out_;
    int base_;
    double now_ = 0.0;
    std::array<Channel, 2> channels_{
        channel("A", 1, 3, card::control::StrobeA, card::control::RequestA),
        channel("B", 4, 12, card::control::StrobeB, card::control::RequestB)};
    std::optional<std::uint8_t> lastStatus_;
    std::optional<std::uint8_t> lastInputs_;
    std::optional<Strobe> strobe_;
    std::optional<Request> request_;
};

}  // namespace

std::optional<TraceAccess> parseTraceLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    TraceAccess a;
    unsigned port = 0;
    unsigned value = 0;
    if (!takeTime(line, a.time) || a.time < 0) return std::nullopt;
    if (takeWord(line, "out ")) {
        a.write = true;
    } else if (!takeWord(line, "in ")) {
        return std::nullopt;
    }
    if (!takeWord(line, "0x") || !take(line, port, 16) || port > 0xFFFF) return std::nullopt;
    if (!takeWord(line, "0x") || !take(line, value, 16) || value > 0xFF) return std::nullopt;
    if (!line.empty()) {
        if (a.write || !takeWord(line, "x") || !take(line, a.count) || a.count < 1 || !line.empty()) {
            return std::nullopt;
        }
    }
    a.port = static_cast<std::uint16_t>(port);
    a.value = static_cast<std::uint8_t>(value);
    return a;
}

DecodeSummary decodeTrace(platform::LineReader& lines, std::ostream& out, int boardAddress) {
    using Got = platform::LineReader::Got;
    Decoder decoder(out, boardAddress);
    std::string_view line;
    long number = 0;
    for (Got got = lines.next(line); got != Got::End; got = lines.next(line)) {
        if (got == Got::Failed) {
            decoder.finish();
            decoder.summary.readError = lines.error();
            return decoder.summary;
        }
        ++number;
        if (got == Got::Line && line.empty()) continue;
        std::optional<TraceAccess> access;
        if (got == Got::Line) access = parseTraceLine(line);
        if (!access) {
            decoder.finish();
            decoder.summary.error = std::to_string(number) + ": not a port trace line";
            return decoder.summary;
        }
        decoder.access(*access);
    }
    decoder.finish();
    return decoder.summary;
}

std::optional<std::string> noTrafficText(const DecodeSummary& summary, int boardAddress) {
    if (summary.cardAccesses > 0) return std::nullopt;
    if (summary.otherAccesses == 0) return std::string("the trace holds no port accesses");
    char text[160];
    const int other = summary.lowestOtherPort;
    std::snprintf(text, sizeof text,
                  "no port accesses at 0x%03X..0x%03X; the trace's traffic is at 0x%03X..0x%03X: --base=%X",
                  static_cast<unsigned>(boardAddress), static_cast<unsigned>(boardAddress + card::port::Output),
                  static_cast<unsigned>(other), static_cast<unsigned>(other + card::port::Output),
                  static_cast<unsigned>(other));
    return std::string(text);
}

}  // namespace tools
