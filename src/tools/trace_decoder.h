// The protocol decoder of `indexcon decode`: reads a port trace (as written
// by --trace) and tells the conversation with the card per axis, as a logic
// analyser's decoder would. It knows the card's handshake and its command
// letters and nothing of the console.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/line_reader.h"

namespace tools {

// One line of a trace: "T DIR PORT VALUE [xN]".
struct TraceAccess {
    double time = 0.0;
    bool write = false;
    std::uint16_t port = 0;
    std::uint8_t value = 0;
    long count = 1;  // a run of identical reads
};

// Parses one trace line; nullopt when it is not one.
std::optional<TraceAccess> parseTraceLine(std::string_view line);

// What a decode found.
struct DecodeSummary {
    long commands = 0;  // lines written for commands, records and replies
    long faults = 0;    // handshake faults and time-outs seen
    long cardAccesses = 0;   // accesses to the card's eight ports
    long otherAccesses = 0;  // accesses to any other port
    int lowestOtherPort = -1;
    // Set when the trace could not be read: "LINE: reason".
    std::string error;
    // Set when the source failed before the trace's end, in words.
    std::string readError;
};

// Decodes the trace in `in` for a card at `boardAddress` and writes one line
// per command the host sent, "TIME AXIS TEXT" ("2.431902 A N 400"), in the
// order of the trace: read-backs with their reply ("A VN -> 400"), the
// download's header and records marked as such, the outputs written and the
// inputs read (when they change, axis "IO"), and the handshake faults seen;
// a time-out at the moment the host gave up (its wait's limit after the
// strobe or request), not at the next access.
// Stops at the first line that is not a trace line. The trace is read a
// line at a time: memory stays flat whatever its length.
DecodeSummary decodeTrace(platform::LineReader& lines, std::ostream& out, int boardAddress = 0x300);

// Why a decode of a readable trace told nothing: it holds no accesses, or
// none at the card's ports ("no port accesses at 0x310..0x317; the trace's
// traffic is at 0x300..0x307: --base=300"); nullopt when it had traffic.
std::optional<std::string> noTrafficText(const DecodeSummary& summary, int boardAddress);

}  // namespace tools
