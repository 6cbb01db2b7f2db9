/*
 * Passes port reads and writes on to another PortIo and records each as a line of text, folding
 * equal reads in a row into one line with a count. Lines go to a stream, or through a buffer to a
 * file descriptor. The buffer's fill, the open run's length and its slot are packed into one
 * atomic word, marks_, so a signal handler that interrupts at any point reads all three together.
 * The methods work on an unpacked copy, write the bytes first and publish the new marks
 * afterwards. flush() ends the run and empties the buffer; writeOutAfterSignal() does the last
 * writing from a handler.
 */
#include "platform/trace/port_trace.h"

#include <fcntl.h>

#include "platform/output_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace platform {

namespace {

// An atomic built on a lock could hang the handler, if the code it interrupted held that lock.
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && std::atomic<long>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "a signal handler reads these");

// The formatting below uses no library call, so that a signal handler may
// use it as well as the console.
std::size_t putDecimal(char* out, unsigned long long value, int minDigits) {
    // The digits come out lowest first and are turned round below; 24 places hold the 20 digits of
    // the largest 64-bit value. With minDigits 6, 5 becomes "000005".
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || n < minDigits);
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    return static_cast<std::size_t>(n);
}

std::size_t putHex(char* out, unsigned value, int minDigits) {
    constexpr char kHex[] = "0123456789ABCDEF";
    // Counts the digits needed, stopping at 8 because a shift by 32 would be undefined. 0x2F needs
    // two, and minDigits 3 makes it "02F".
    int n = 1;
    while (n < 8 && (value >> (4 * n)) != 0) ++n;
    n = std::max(n, minDigits);
    for (int i = 0; i < n; ++i) out[i] = kHex[(value >> (4 * (n - 1 - i))) & 0xF];
    return static_cast<std::size_t>(n);
}

std::size_t putText(char* out, const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') {
        out[n] = text[n];
        ++n;
    }
    return n;
}

// "T DIR PORT VALUE" without the count and the line end; at most 48 bytes.
std::size_t formatLineStart(char* out, long long micros, bool isOut, std::uint16_t port,
                            std::uint8_t value) {
    const auto whole = static_cast<unsigned long long>(micros);
    // 1234567 microseconds become "1.234567"; the fraction needs its six digits, or 5 microseconds
    // would read as "0.5".
    std::size_t n = putDecimal(out, whole / 1000000, 1);
    out[n++] = '.';
    n += putDecimal(out + n, whole % 1000000, 6);
    n += putText(out + n, isOut ? " out 0x" : " in 0x");
    n += putHex(out + n, port, 3);
    n += putText(out + n, " 0x");
    n += putHex(out + n, value, 2);
    return n;
}

// " xN" for a run of more than one read, then the line end.
std::size_t formatLineEnd(char* out, long count) {
    std::size_t n = 0;
    if (count > 1) {
        n += putText(out, " x");
        n += putDecimal(out + n, static_cast<unsigned long long>(count), 1);
    }
    out[n++] = '\n';
    return n;
}

#ifdef _WIN32
long writeSome(int fd, const char* bytes, std::size_t length) {
    // _write takes an unsigned count and returns an int, so one call is capped; writeBytes() loops
    // for the rest.
    return _write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(length, 1u << 30)));
}
void closeFile(int fd) { _close(fd); }
// No signal ends the program here in the middle of a write.
struct EndingSignalsHeld {};
#else
long writeSome(int fd, const char* bytes, std::size_t length) { return ::write(fd, bytes, length); }
void closeFile(int fd) { ::close(fd); }
// Holds the signals whose handlers write the trace out, for as long as it
// lives.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        sigset_t ending;
        sigemptyset(&ending);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
        sigprocmask(SIG_BLOCK, &ending, &saved_);
    }
    ~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t saved_;
};
#endif

}  // namespace

std::uint32_t PortTrace::pack(const Marks& m) {
    // The fill takes bits 0 to 16, the run's length bits 17 to 23 and the slot bit 24. A fill of
    // 100, a length of 30 and slot 1 give 100 + 3932160 + 16777216 = 20709476.
    return static_cast<std::uint32_t>(m.used) | static_cast<std::uint32_t>(m.runLength) << 17 |
           static_cast<std::uint32_t>(m.slot) << 24;
}

PortTrace::Marks PortTrace::unpack(std::uint32_t bits) {
    return {bits & 0x1FFFFu, (bits >> 17) & 0x7Fu, static_cast<int>((bits >> 24) & 1u)};
}

static_assert(std::size_t{64} * 1024 < (1u << 17) && 64 < (1u << 7), "the marks fit their fields");

PortTrace::PortTrace(PortIo& inner, Clock& clock, std::ostream& out)
    : inner_(inner), clock_(clock), stream_(&out), start_(clock.elapsed()) {}

// The notice is put together now because a signal handler may not allocate memory.
PortTrace::PortTrace(PortIo& inner, Clock& clock, int fd, const std::string& shownPath)
    : inner_(inner), clock_(clock), fd_(fd), start_(clock.elapsed()),
      incompleteNotice_("indexcon: the port trace " + shownPath + " is incomplete: it could not be written\n") {}

std::unique_ptr<PortTrace> PortTrace::open(PortIo& inner, Clock& clock, const std::string& path,
                                           std::string& error, const std::string& shownPath) {
    const std::string& shown = shownPath.empty() ? path : shownPath;
    std::string reason;
    const int fd = openLogFile(path, reason);
    if (fd < 0) {
        error = "cannot open trace file " + shown + ": " + reason;
        return nullptr;
    }
    return std::unique_ptr<PortTrace>(new PortTrace(inner, clock, fd, shown));
}

PortTrace::~PortTrace() {
    flush();
    if (fd_ >= 0) closeFile(fd_);
}

long long PortTrace::microsNow() const {
    const double seconds = clock_.elapsed() - start_;
    // Never negative, since formatLineStart() converts the value to unsigned.
    return seconds > 0 ? std::llround(seconds * 1e6) : 0;
}

std::uint8_t PortTrace::in8(std::uint16_t port) {
    // Taken before the read, so a run carries the time at which its first read began.
    const long long micros = microsNow();
    const std::uint8_t value = inner_.in8(port);
    Marks m = unpack(marks_.load(std::memory_order_relaxed));
    // A repeated read only raises the atomic count. The marks stay as they are, and the handler
    // still sees the new count.
    if (m.runLength > 0 && runPort_ == port && runValue_ == value) {
        std::atomic<long>& count = runCount_[static_cast<std::size_t>(m.slot)];
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return value;
    }
    // The old run is copied to the buffer behind the published fill. Until the new marks are
    // stored, a handler still finds the old run in its own slot.
    endRun(m);
    // The new run goes into the slot the handler is not told of yet.
    const int slot = m.slot ^ 1;
    m.runLength = formatLineStart(runSlots_[static_cast<std::size_t>(slot)].data(), micros, false, port, value);
    runCount_[static_cast<std::size_t>(slot)].store(1, std::memory_order_relaxed);
    m.slot = slot;
    runPort_ = port;
    runValue_ = value;
    // Keeps the compiler from moving the slot and buffer writes below the store that tells the
    // handler of them.
    std::atomic_signal_fence(std::memory_order_release);
    marks_.store(pack(m), std::memory_order_relaxed);
    return value;
}

void PortTrace::out8(std::uint16_t port, std::uint8_t value) {
    Marks m = unpack(marks_.load(std::memory_order_relaxed));
    // A run of reads that came before this write must stand before it in the trace.
    endRun(m);
    char line[kLineBytes];
    std::size_t n = formatLineStart(line, microsNow(), true, port, value);
    n += formatLineEnd(line + n, 1);
    appendLine(m, line, n);
    std::atomic_signal_fence(std::memory_order_release);
    marks_.store(pack(m), std::memory_order_relaxed);
    // The line is recorded before the port is touched, so a signal during the write still finds
    // it.
    inner_.out8(port, value);
}

void PortTrace::service(double) { flush(); }

void PortTrace::flush() {
    Marks m = unpack(marks_.load(std::memory_order_relaxed));
    // Reads that go on unchanged after a flush start a new line: five equal reads with a flush
    // after the third give " x3" and " x2".
    endRun(m);
    std::atomic_signal_fence(std::memory_order_release);
    // Published before writeOut(), which keeps the run it finds in marks_; otherwise the handler
    // would write the ended run a second time.
    marks_.store(pack(m), std::memory_order_relaxed);
    writeOut(m);
}

bool PortTrace::finish(std::string& reason) {
    flush();
    const int error = writeError_.load();
    if (error == 0) return true;
    reason = std::strerror(error);
    return false;
}

// Changes only the caller's copy of the marks; the caller has to publish it.
void PortTrace::endRun(Marks& m) {
    if (m.runLength == 0) return;
    const auto slot = static_cast<std::size_t>(m.slot);
    char line[kLineBytes];
    std::memcpy(line, runSlots_[slot].data(), m.runLength);
    std::size_t n = m.runLength;
    n += formatLineEnd(line + n, runCount_[slot].load(std::memory_order_relaxed));
    m.runLength = 0;
    appendLine(m, line, n);
}

void PortTrace::appendLine(Marks& m, const char* line, std::size_t length) {
    // A stream buffers by itself.
    if (stream_ != nullptr) {
        stream_->write(line, static_cast<std::streamsize>(length));
        return;
    }
    // Makes room first, so a line is never split between two fills of the buffer.
    if (m.used + length > kBufferBytes) writeOut(m);
    std::memcpy(buffer_.data() + m.used, line, length);
    m.used += length;
}

void PortTrace::writeOut(Marks& m) {
    if (stream_ != nullptr) {
        stream_->flush();
        return;
    }
    if (m.used == 0) return;
    // Held until the marks say the buffer is empty; an ending signal between the write and that
    // store would make its handler write the same bytes again.
    [[maybe_unused]] EndingSignalsHeld held;
    writeBytes(buffer_.data(), m.used);
    // The buffer is empty again; the run the handler knows of stays.
    Marks published = unpack(marks_.load(std::memory_order_relaxed));
    published.used = 0;
    marks_.store(pack(published), std::memory_order_relaxed);
    // Emptied even when the write failed: those bytes are dropped, and writeError_ keeps the
    // reason for finish().
    m.used = 0;
}

void PortTrace::writeBytes(const char* bytes, std::size_t length) {
    // Goes on after a partial write. The first error sticks, so later calls write nothing and the
    // trace has no gap in its middle.
    while (length > 0 && writeError_.load(std::memory_order_relaxed) == 0) {
        const long n = writeSome(fd_, bytes, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is noted as EIO.
            writeError_.store(n < 0 ? errno : EIO, std::memory_order_relaxed);
            return;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

// Has the signature addLastWords() takes. It uses only plain copies, atomics and write(2), and
// leaves the marks unchanged.
void PortTrace::writeOutAfterSignal(void* context) noexcept {
    auto* trace = static_cast<PortTrace*>(context);
    if (trace == nullptr || trace->fd_ < 0) return;
    const Marks m = unpack(trace->marks_.load(std::memory_order_relaxed));
    std::atomic_signal_fence(std::memory_order_acquire);
    trace->writeBytes(trace->buffer_.data(), m.used);
    // The open run is not in the buffer yet, so its line is finished here on the stack, with the
    // count reached so far.
    if (m.runLength > 0) {
        const auto slot = static_cast<std::size_t>(m.slot);
        char line[kLineBytes];
        std::memcpy(line, trace->runSlots_[slot].data(), m.runLength);
        std::size_t n = m.runLength;
        n += formatLineEnd(line + n, trace->runCount_[slot].load(std::memory_order_relaxed));
        trace->writeBytes(line, n);
    }
    if (trace->writeError_.load(std::memory_order_relaxed) != 0) {
        const std::string& notice = trace->incompleteNotice_;
        // Goes to standard error; a failure here has nowhere left to be reported.
        [[maybe_unused]] const long ignored = writeSome(2, notice.data(), notice.size());
    }
}

}  // namespace platform
