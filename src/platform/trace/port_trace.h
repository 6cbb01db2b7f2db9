// A PortIo decorator that logs every access of the inner PortIo to a text
// file, one line per access: "T DIR PORT VALUE", for example
// "0.012345 out 0x301 0x06". T is seconds since the trace began (6
// decimals), DIR "in" or "out", PORT "0x" and 3 (or, above 0xFFF, 4)
// upper-case hex digits, VALUE "0x" and 2. A run of identical consecutive
// reads (same port, same value: a busy poll) is written once, with the time
// of its first read and " xN" appended when N > 1.
//
// The trace is live: registered with the clock's waits, it writes what it
// holds whenever the console waits, and on the busy path at least every
// kServiceInterval, so the file is never more than that behind. A run of
// reads under way is written as far as it has come; reads that continue it
// start a new line. On a signal that ends the program, writeOutAfterSignal()
// writes the rest with write(2) alone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "platform/port_io.h"
#include "platform/wait_source.h"

namespace platform {

class PortTrace final : public PortIo, public WaitSource {
public:
    // Logs to `out`, which must outlive the trace, writing each line to it
    // at once (the stream buffers it); flush() flushes the stream.
    PortTrace(PortIo& inner, Clock& clock, std::ostream& out);
    // Opens the file at `path` as a log (platform::openLogFile: emptied if
    // it is the user's own regular file, never through a link, never a FIFO
    // or a device); nullptr and `error` set when it cannot be opened.
    // Messages name it as `shownPath` (its printable form) when given.
    static std::unique_ptr<PortTrace> open(PortIo& inner, Clock& clock, const std::string& path,
                                           std::string& error, const std::string& shownPath = {});
    // Writes what is left and closes the file.
    ~PortTrace() override;

    PortTrace(const PortTrace&) = delete;
    PortTrace& operator=(const PortTrace&) = delete;

    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;

    // Writes every access so far, the run of reads under way included.
    void flush();
    // The waits' call: flush().
    void service(double now) override;
    // Writes every access so far; false, with the reason, when the file has
    // not taken every access of the session (a full disk, an I/O error).
    bool finish(std::string& reason);

    // For a signal handler that ends the program: writes what `trace` (a
    // PortTrace*) holds and, when the file has not taken every access, says
    // so on standard error. Async-signal-safe: write(2) and plain reads of
    // what the trace publishes in an order a handler can rely on.
    static void writeOutAfterSignal(void* trace) noexcept;

private:
    PortTrace(PortIo& inner, Clock& clock, int fd, const std::string& shownPath);

    // What a signal handler may read while the console runs on. The handler
    // loads `marks_` once and writes what it names, so every change the
    // console makes is prepared where the handler does not look and then
    // published with one store:
    //  * bytes [0, used) of buffer_ are complete lines not yet written (it is
    //    written out with the ending signals held, so no handler sees that);
    //  * the run of reads under way, when its length is not 0, is the line
    //    start in slot `slot` ("T in PORT VALUE") and the count runCount_[slot].
    // A new run is prepared in the other slot, so a handler never meets a
    // slot that is being rewritten.
    struct Marks {
        std::size_t used = 0;
        std::size_t runLength = 0;
        int slot = 0;
    };
    static std::uint32_t pack(const Marks& m);
    static Marks unpack(std::uint32_t bits);

    // Ends the run of reads under way: its line goes to the buffer.
    void endRun(Marks& m);
    void appendLine(Marks& m, const char* line, std::size_t length);
    // Writes the buffer out; for a file, with the ending signals held, so a
    // handler never writes what is being written.
    void writeOut(Marks& m);
    long long microsNow() const;
    void writeBytes(const char* bytes, std::size_t length);

    PortIo& inner_;
    Clock& clock_;
    std::ostream* stream_ = nullptr;  // set when logging to a stream
    int fd_ = -1;                     // set when the trace owns its file
    double start_;
    // The port and value of the run under way, for comparing the next read.
    std::uint16_t runPort_ = 0;
    std::uint8_t runValue_ = 0;

    static constexpr std::size_t kBufferBytes = 64 * 1024;
    static constexpr std::size_t kLineBytes = 64;
    std::array<char, kBufferBytes> buffer_{};
    std::array<std::array<char, kLineBytes>, 2> runSlots_{};
    std::array<std::atomic<long>, 2> runCount_{};
    std::atomic<std::uint32_t> marks_{0};
    // The errno of the first write that failed (0: none). Nothing more is
    // written after it, so the file ends where the failure left it.
    std::atomic<int> writeError_{0};
    // Said on standard error by the signal path when the file is incomplete.
    std::string incompleteNotice_;
};

}  // namespace platform
