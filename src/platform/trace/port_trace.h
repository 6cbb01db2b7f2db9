// A PortIo decorator that logs every access of the inner PortIo to a text
// file, one line per access: "T DIR PORT VALUE", for example
// "0.012345 out 0x301 0x06". T is seconds since the trace began (6
// decimals), DIR "in" or "out", PORT "0x" and 3 (or, above 0xFFF, 4)
// upper-case hex digits, VALUE "0x" and 2. A run of identical consecutive
// reads (same port, same value: a busy poll) is written once, with the time
// of its first read and " xN" appended when N > 1.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "platform/port_io.h"

namespace platform {

class PortTrace final : public PortIo {
public:
    // Logs to `out`, which must outlive the trace.
    PortTrace(PortIo& inner, Clock& clock, std::ostream& out);
    // Opens (replacing) the file at `path`; nullptr and `error` set when it
    // cannot be opened.
    static std::unique_ptr<PortTrace> open(PortIo& inner, Clock& clock, const std::string& path,
                                           std::string& error);
    ~PortTrace() override;

    PortTrace(const PortTrace&) = delete;
    PortTrace& operator=(const PortTrace&) = delete;

    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;

    // Writes the pending run of reads, if any, and flushes the stream.
    void flush();

private:
    PortTrace(PortIo& inner, Clock& clock, std::unique_ptr<std::ofstream> file);

    struct PendingRun {
        double time = 0.0;
        std::uint16_t port = 0;
        std::uint8_t value = 0;
        long count = 0;  // 0: nothing pending
    };

    void writeLine(double time, const char* direction, std::uint16_t port, std::uint8_t value,
                   long count);
    void writePending();

    PortIo& inner_;
    Clock& clock_;
    std::unique_ptr<std::ofstream> file_;  // set when the trace owns its file
    std::ostream& out_;
    double start_;
    PendingRun pending_;
};

}  // namespace platform
