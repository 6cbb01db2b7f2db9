// The card link talking to a broken or hostile card: every port read gives
// bytes from the fuzz input (the status, reply and input ports each take
// their own share; once a port's share is used up it keeps reading the
// input's last byte). Whatever the card answers, every card operation must
// end within a bounded virtual time and must not poll without idling.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "card/card_link.h"
#include "card/commands.h"
#include "card/detection.h"
#include "card/speeds.h"
#include "fuzz/fuzz_check.h"
#include "platform/clock.h"
#include "support/recording_ports.h"

namespace {

constexpr int kBoard = 0x300;

// Reads the fuzz input front to back; zeros once it is used up.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::int32_t word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w = (w << 8) | byte();
        std::int32_t out;
        std::memcpy(&out, &w, sizeof out);
        return out;
    }
    std::size_t position() const { return pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The longest a byte's handshake may take: two waits of at most 1 s (the
// longest limit any of them has), each overshooting by at most one idle
// step, plus slack.
constexpr double kPerByte = 2.0 * (card::kHandshakeWaitBound + 0.002);
// A reply byte has three waits of kReplyWaitBound each.
constexpr double kPerReplyByte = 3.0 * (card::kReplyWaitBound + 0.002);

struct Operation {
    const char* name;
    double boundSeconds;
};

Operation runOne(card::CardLink& link, Reader& in) {
    const std::uint8_t selector = in.byte();
    const int axis = selector >> 5 & 3;  // 0..3: also the axis numbers that are neither A nor B
    switch (selector % 9) {
    case 0: {
        const int result = card::ProbeBoard(link, kBoard);
        FUZZ_CHECK(result == card::kNoAxis || result == card::kAxisAOnly ||
                       result == card::kBothAxes || result == card::kAxisBOnly,
                   "a DetectedAxes code");
        // Two sends of "N", a number and "VN" per axis, two reply bytes each,
        // and the ready wait before axis B.
        return {"ProbeBoard", 2 * (5 * kPerByte + 2 * kPerReplyByte) + kPerByte};
    }
    case 1:
        card::InitAxis(link, kBoard, axis);
        // Twelve settle delays, then at most 9 command letters and 9 number bytes.
        return {"InitAxis", 12 * 0.102 + 18 * kPerByte};
    case 2:
        card::SetSpeeds(link, kBoard, axis, in.word() / 16.0, in.word() / 16.0);
        return {"SetSpeeds", 9 * kPerByte};
    case 3: {
        const card::ReplyWord reply = card::ReadReplyWord(link, kBoard, axis);
        FUZZ_CHECK(reply.status == card::kDone || reply.status == card::kTimedOut, "a CardStatus");
        return {"ReadReplyWord", 2 * kPerReplyByte};
    }
    case 4: {
        const int count = in.byte() % 4;  // 0..3: also counts that send nothing
        const card::CardStatus status = card::SendNumber(link, kBoard, axis, in.word() / 4.0, count);
        FUZZ_CHECK(status == card::kDone || status == card::kTimedOut, "a CardStatus");
        return {"SendNumber", 2 * kPerByte};
    }
    case 5: {
        std::string text(in.byte() % 8, 'X');
        for (char& c : text) c = static_cast<char>(in.byte());
        card::SendText(link, kBoard, axis, text);
        return {"SendText", static_cast<double>(text.size()) * kPerByte};
    }
    case 6: {
        const double limit = (in.byte() % 50) / 10.0;
        card::WaitReady(link, kBoard, axis, limit);
        return {"WaitReady", limit + 0.002};
    }
    case 7:
        card::ReadInput(link, kBoard, in.byte() % 8);
        return {"ReadInput", 0.0};
    default:
        card::Home(link, kBoard, axis, in.byte() % 3);
        return {"Home", 2 * kPerByte};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first bytes choose the operations; the answers of the card come
    // from the rest, dealt out to the four readable ports in turn.
    const std::size_t opsLength = 1 + data[0] % 16;
    if (size < 1 + opsLength) return 0;
    Reader ops(data + 1, opsLength);
    const std::uint8_t* answers = data + 1 + opsLength;
    const std::size_t answerCount = size - 1 - opsLength;

    platform::RecordingPorts ports;
    const std::uint16_t readable[] = {kBoard + card::port::Status, kBoard + card::port::ReplyA,
                                      kBoard + card::port::ReplyB, kBoard + card::port::Input};
    std::vector<std::uint8_t> shares[4];
    for (std::size_t i = 0; i < answerCount; ++i) shares[i % 4].push_back(answers[i]);
    for (int p = 0; p < 4; ++p) ports.scriptInputs(readable[p], shares[p]);
    ports.setDefaultInput(answerCount > 0 ? answers[answerCount - 1] : 0xFF);

    platform::VirtualClock clock;
    card::CardLink link{ports, clock};
    while (ops.position() < opsLength) {
        const double start = clock.elapsed();
        const long idlesBefore = clock.idleCount();
        const std::size_t accessesBefore = ports.accesses().size();
        const Operation op = runOne(link, ops);
        const double took = clock.elapsed() - start;
        if (took > op.boundSeconds) {
            std::fprintf(stderr, "%s took %.3f s, bound %.3f s\n", op.name, took, op.boundSeconds);
        }
        FUZZ_CHECK(took <= op.boundSeconds, op.name);
        // Every unsuccessful poll is followed by an idle, so the accesses of
        // one operation are bounded by its idles: no loop spins without time.
        const std::size_t accesses = ports.accesses().size() - accessesBefore;
        const long idles = clock.idleCount() - idlesBefore;
        FUZZ_CHECK(accesses <= 8 * static_cast<std::size_t>(idles) + 256, op.name);
    }
    return 0;
}
