#include "card/detection.h"

#include <cstdio>
#include <string>

#include "card/commands.h"
#include "card/program_language.h"
#include "card/speeds.h"
#include "platform/screen.h"

namespace card {

namespace {

// Loads the axis's index number with `testValue` and asks for it back with
// "VN"; false at the first transfer that failed, which ends the exchange.
bool askForTestValue(CardLink& link, int boardAddress, int axisNumber, int testValue) {
    constexpr char kReadIndexNumber[] = {kReadBackLetter, kIndexNumberLetter};
    return SendText(link, boardAddress, axisNumber, {&kIndexNumberLetter, 1}) == kDone &&
           SendNumber(link, boardAddress, axisNumber, testValue,
                      *operandCount(kIndexNumberLetter)) == kDone &&
           SendText(link, boardAddress, axisNumber, {kReadIndexNumber, 2}) == kDone;
}

// The test value read back; a failed step, or a reply that timed out, reads
// as no match.
ReplyWord sendAndReadBack(CardLink& link, int boardAddress, int axisNumber, int testValue) {
    if (!askForTestValue(link, boardAddress, axisNumber, testValue)) return {0, kTimedOut};
    return ReadReplyWord(link, boardAddress, axisNumber);
}

bool matches(const ReplyWord& reply, int testValue) {
    return reply.status == kDone && reply.value == testValue;
}

}  // namespace

int ProbeBoard(CardLink& link, int boardAddress) {
    const ReplyWord replyA = sendAndReadBack(link, boardAddress, kAxisA, kProbeValueA);
    WriteIdle(link, boardAddress);  // whether or not the axis-A part got as far as the reply
    int result = matches(replyA, kProbeValueA) ? kAxisAOnly : kNoAxis;

    // An axis B that is still not ready after kHandshakeWaitBound counts as a
    // failed first step, so an empty address is not waited on for a whole
    // move bound; its next step would wait for the same ready bit anyway.
    if (WaitReady(link, boardAddress, kAxisB, kHandshakeWaitBound) != kDone) return result;
    if (!askForTestValue(link, boardAddress, kAxisB, kProbeValueB)) return result;
    const ReplyWord replyB = ReadReplyWord(link, boardAddress, kAxisB);
    WriteIdle(link, boardAddress);
    if (matches(replyB, kProbeValueB)) result = (result == kAxisAOnly) ? kBothAxes : kAxisBOnly;
    return result;
}

CardStatus InitAxis(CardLink& link, int boardAddress, int axisNumber) {
    Resynchronise(link, boardAddress, axisNumber);
    if (SetAcceleration(link, boardAddress, axisNumber, 10) != kDone) return kTimedOut;

    // Later failures are only reported: every remaining step is still carried out.
    CardStatus status = kDone;
    const auto note = [&status](CardStatus step) {
        if (step != kDone) status = kTimedOut;
    };
    note(SetDeceleration(link, boardAddress, axisNumber, 10));
    note(SetSpeeds(link, boardAddress, axisNumber, kStartupBaseSpeed, kStartupMaxSpeed));
    note(SetIndexNumber(link, boardAddress, axisNumber, 400));
    note(DirectionPlus(link, boardAddress, axisNumber));
    SetOutputs(link, boardAddress, {0, 0, 0, 0, 0, 0});
    note(ZeroPosition(link, boardAddress, axisNumber));
    return status;
}

int HexTextToNumber(double typed) {
    if (!(typed > 100)) return 0;
    // The console's own text form of the number: a blank for the sign, then
    // the digits; its first three digits are read as hexadecimal digits.
    const std::string text = platform::formatNumber(typed);
    const auto digitAt = [&text](std::size_t position) {
        return position <= text.size() ? HexDigitValue(text[position - 1]) : 0;
    };
    return digitAt(2) * 256 + digitAt(3) * 16 + digitAt(4);
}

int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return 0;
}

std::string hexAddressText(int address) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(address));
    return text;
}

}  // namespace card
