// Real port I/O on 32-bit x86 Windows: in/out instructions, as portlink.dll
// performs them. Whether this Windows lets a program run them is not asked
// of it but tried: every access runs under a vectored exception handler, so
// an access Windows refuses (the privileged-instruction fault of the NT
// family without a driver that opens the ports) reads 0xFF, as an empty bus
// does, and writes nothing, instead of ending the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/port_io.h"

namespace platform {

inline constexpr int kBoardPortCount = 8;

// The message printed before the console exits with status 2 when this
// Windows refuses port instructions: which ports, and what allows them.
std::string portAccessRefusal(int boardAddress);

class DirectPorts final : public PortIo {
public:
    DirectPorts();
    ~DirectPorts() override;
    DirectPorts(const DirectPorts&) = delete;
    DirectPorts& operator=(const DirectPorts&) = delete;

    std::uint8_t in8(std::uint16_t port) override;
    void out8(std::uint16_t port, std::uint8_t value) override;
    // Whether the last in8 or out8 was refused by Windows.
    bool lastRefused() const { return lastRefused_; }

private:
    void* handler_ = nullptr;  // the vectored exception handler
    bool lastRefused_ = false;
};

// DirectPorts once a read of the board's first port has shown that this
// Windows runs port instructions for the program, or nullptr with `error`
// set (see portAccessRefusal): the caller prints it and exits with status 2.
std::unique_ptr<DirectPorts> openDirectPorts(int boardAddress, std::string& error);

}  // namespace platform
