// Real port I/O on Linux x86: the eight ports of the board address are
// granted with ioperm (root or CAP_SYS_RAWIO), then read and written with
// in/out instructions. On other machines every grant is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/port_io.h"

namespace platform {

inline constexpr int kBoardPortCount = 8;

// Grants (enable true) or gives back access to `count` ports from `first`;
// returns 0 or the errno value of the refusal. The default is ioperm.
using PortPermission = std::function<int(unsigned first, unsigned count, bool enable)>;
PortPermission systemPortPermission();

// The message printed before the console exits with status 2 when port I/O
// is refused, e.g. "indexcon: cannot access I/O ports 0x300-0x307:
// Operation not permitted (run as root or grant CAP_SYS_RAWIO)".
std::string portAccessRefusal(int boardAddress, int errorNumber);

class DirectPorts final : public PortIo {
public:
    explicit DirectPorts(PortPermission permission = systemPortPermission());
    ~DirectPorts() override;

    DirectPorts(const DirectPorts&) = delete;
    DirectPorts& operator=(const DirectPorts&) = delete;

    // Grants the eight ports of `boardAddress` and gives back those of the
    // address granted before; false and `error` (see portAccessRefusal) when
    // refused, in which case no port is reachable.
    bool grant(int boardAddress, std::string& error);

    // The console may move to another board address after start-up (the
    // detection dialogue). A port outside the granted eight is therefore
    // granted on its first access, one port at a time; ports below 0x100
    // (the PC's own system ports) never are. A port that cannot be granted
    // is never touched: reads give 0xFF, as an empty bus does, and writes
    // are dropped.
    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;

private:
    bool granted(std::uint16_t port) const;
    bool reachable(std::uint16_t port);
    void release();

    PortPermission permission_;
    int grantedBase_ = -1;  // -1: nothing granted
    std::vector<std::uint16_t> extraPorts_;  // granted one by one after start-up
};

// DirectPorts with the ports of `boardAddress` granted, or nullptr with
// `error` set: the caller prints it and exits with status 2.
std::unique_ptr<DirectPorts> openDirectPorts(int boardAddress, std::string& error,
                                             PortPermission permission = systemPortPermission());

}  // namespace platform
