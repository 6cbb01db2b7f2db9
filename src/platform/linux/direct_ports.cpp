/*
 * Reaches hardware I/O ports through a permission function that can be replaced, by default one
 * built on ioperm. A grant covers the eight-port board range, and in8() and out8() pass each port
 * through reachable(), which asks for one outside that range on demand and remembers it. release()
 * undoes both kinds of grant and runs before every new grant and on destruction. Builds for other
 * than x86 keep the same flow, but their default permission refuses with ENOSYS.
 */
#include "platform/linux/direct_ports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define INDEXCON_HAS_PORT_IO 1
#else
#define INDEXCON_HAS_PORT_IO 0
#endif

namespace platform {

namespace {
constexpr int kHighestPort = 0xFFFF;
constexpr int kFirstCardPort = 0x100;  // below: the PC's own system ports
}  // namespace

PortPermission systemPortPermission() {
    return [](unsigned first, unsigned count, bool enable) -> int {
#if INDEXCON_HAS_PORT_IO
        if (ioperm(first, count, enable ? 1 : 0) == 0) return 0;
        // A refusal must never come back as 0, which callers take as granted.
        return errno != 0 ? errno : EPERM;
#else
        (void)first;
        (void)count;
        (void)enable;
        return ENOSYS;
#endif
    };
}

std::string portAccessRefusal(int boardAddress, int errorNumber) {
    char range[48];
    std::snprintf(range, sizeof range, "0x%03X-0x%03X", static_cast<unsigned>(boardAddress),
                  static_cast<unsigned>(boardAddress + kBoardPortCount - 1));
    std::string message = std::string("indexcon: cannot access I/O ports ") + range + ": ";
    if (!INDEXCON_HAS_PORT_IO) return message + "direct port I/O needs an x86 machine";
    if (errorNumber == ENOSYS) return message + "this machine cannot do direct port I/O";
    return message + std::strerror(errorNumber) + " (run as root or grant CAP_SYS_RAWIO)";
}

DirectPorts::DirectPorts(PortPermission permission) : permission_(std::move(permission)) {}

DirectPorts::~DirectPorts() { release(); }

bool DirectPorts::grant(int boardAddress, std::string& error) {
    // Runs before the range check, so a refused address also leaves the former ports given back.
    release();
    // The last port counts: 0xFFF8 ends at 0xFFFF and passes, 0xFFF9 would end at 0x10000 and is
    // refused.
    if (boardAddress < 0 || boardAddress + kBoardPortCount - 1 > kHighestPort) {
        error = portAccessRefusal(boardAddress, EINVAL);
        return false;
    }
    const int refusal =
        permission_(static_cast<unsigned>(boardAddress), kBoardPortCount, true);
    if (refusal != 0) {
        error = portAccessRefusal(boardAddress, refusal);
        return false;
    }
    grantedBase_ = boardAddress;
    return true;
}

void DirectPorts::release() {
    // The extra ports go before the early return, which looks at the board range alone.
    for (std::uint16_t port : extraPorts_) permission_(port, 1, false);
    extraPorts_.clear();
    if (grantedBase_ < 0) return;
    permission_(static_cast<unsigned>(grantedBase_), kBoardPortCount, false);
    grantedBase_ = -1;
}

bool DirectPorts::granted(std::uint16_t port) const {
    if (grantedBase_ >= 0 && port >= grantedBase_ && port < grantedBase_ + kBoardPortCount) {
        return true;
    }
    for (std::uint16_t extra : extraPorts_) {
        if (extra == port) return true;
    }
    return false;
}

bool DirectPorts::reachable(std::uint16_t port) {
    if (granted(port)) return true;
    // The limit is tested first, so the system is never asked for a low port here. A refusal is
    // not remembered: the next access asks again.
    if (port < kFirstCardPort || permission_(port, 1, true) != 0) return false;
    extraPorts_.push_back(port);
    return true;
}

std::uint8_t DirectPorts::in8(std::uint16_t port) {
    if (!reachable(port)) return 0xFF;
#if INDEXCON_HAS_PORT_IO
    return inb(port);
#else
    return 0xFF;
#endif
}

void DirectPorts::out8(std::uint16_t port, std::uint8_t value) {
    if (!reachable(port)) return;
#if INDEXCON_HAS_PORT_IO
    // On Linux outb takes the value first, then the port.
    outb(value, port);
#else
    (void)value;
#endif
}

std::unique_ptr<DirectPorts> openDirectPorts(int boardAddress, std::string& error,
                                             PortPermission permission) {
    auto ports = std::make_unique<DirectPorts>(std::move(permission));
    if (!ports->grant(boardAddress, error)) return nullptr;
    return ports;
}

}  // namespace platform
