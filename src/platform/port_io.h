// Byte-wide I/O port access: the only way the card link reaches the card.
#pragma once

#include <cstdint>

namespace platform {

class PortIo {
public:
    virtual ~PortIo() = default;
    // Reads one byte from an I/O port.
    virtual std::uint8_t in8(std::uint16_t port) = 0;
    // Writes one byte to an I/O port.
    virtual void out8(std::uint16_t port, std::uint8_t value) = 0;
};

}  // namespace platform
