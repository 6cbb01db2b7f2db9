#include "platform/trace/port_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

PortTrace::PortTrace(PortIo& inner, Clock& clock, std::ostream& out)
    : inner_(inner), clock_(clock), out_(out), start_(clock.elapsed()) {}

PortTrace::PortTrace(PortIo& inner, Clock& clock, std::unique_ptr<std::ofstream> file)
    : inner_(inner), clock_(clock), file_(std::move(file)), out_(*file_),
      start_(clock.elapsed()) {}

std::unique_ptr<PortTrace> PortTrace::open(PortIo& inner, Clock& clock, const std::string& path,
                                           std::string& error) {
    // Binary: the same bytes (LF line ends) on every system.
    auto file = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::trunc |
                                                          std::ios::binary);
    if (!*file) {
        error = "cannot open trace file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<PortTrace>(new PortTrace(inner, clock, std::move(file)));
}

PortTrace::~PortTrace() { flush(); }

std::uint8_t PortTrace::in8(std::uint16_t port) {
    const double time = clock_.elapsed() - start_;
    const std::uint8_t value = inner_.in8(port);
    if (pending_.count > 0 && pending_.port == port && pending_.value == value) {
        ++pending_.count;
        return value;
    }
    writePending();
    pending_ = {time, port, value, 1};
    return value;
}

void PortTrace::out8(std::uint16_t port, std::uint8_t value) {
    writePending();
    writeLine(clock_.elapsed() - start_, "out", port, value, 1);
    inner_.out8(port, value);
}

void PortTrace::flush() {
    writePending();
    out_.flush();
}

void PortTrace::writePending() {
    if (pending_.count == 0) return;
    writeLine(pending_.time, "in", pending_.port, pending_.value, pending_.count);
    pending_.count = 0;
}

void PortTrace::writeLine(double time, const char* direction, std::uint16_t port,
                          std::uint8_t value, long count) {
    char line[80];
    int length = std::snprintf(line, sizeof line, "%.6f %s 0x%03X 0x%02X", time, direction,
                               static_cast<unsigned>(port), static_cast<unsigned>(value));
    if (count > 1 && length > 0 && static_cast<std::size_t>(length) < sizeof line) {
        std::snprintf(line + length, sizeof line - length, " x%ld", count);
    }
    out_ << line << '\n';
}

}  // namespace platform
