// The TRX640 card's register map: the eight ports from the board address,
// the control values the host writes, the status bits it reads, and the
// input and output registers. The card link and the simulated card both
// take these from here.
#pragma once

#include <cstdint>

namespace card {

// Port offsets from the board address.
namespace port {
inline constexpr int Status = 0;    // read: handshake bits of both axes
inline constexpr int Control = 1;   // write: handshake control values
inline constexpr int ReplyA = 2;    // read: one reply byte from axis A
inline constexpr int CommandA = 3;  // write: one command byte to axis A
inline constexpr int ReplyB = 4;    // read: one reply byte from axis B
inline constexpr int CommandB = 5;  // write: one command byte to axis B
inline constexpr int Input = 6;     // read: the six inputs, active low
inline constexpr int Output = 7;    // write: the six outputs, 1 = on
inline constexpr int Count = 8;     // ports the card occupies
}  // namespace port

// Values written to the control register (no others are ever written).
namespace control {
inline constexpr std::uint8_t Idle = 7;       // after every byte
inline constexpr std::uint8_t DataSetup = 6;  // before a command byte goes on a data port
inline constexpr std::uint8_t StrobeA = 4;    // axis A takes the byte on its command port
inline constexpr std::uint8_t StrobeB = 2;    // axis B takes the byte on its command port
inline constexpr std::uint8_t RequestA = 5;   // axis A presents its next reply byte
inline constexpr std::uint8_t RequestB = 3;   // axis B presents its next reply byte
}  // namespace control

// Bits of the status register (bits 4..7 are unused and read 0).
namespace status {
inline constexpr std::uint8_t ReadyA = 0x01;   // axis A can take the next byte
inline constexpr std::uint8_t SecondA = 0x02;  // axis A's second handshake bit
inline constexpr std::uint8_t ReadyB = 0x04;
inline constexpr std::uint8_t SecondB = 0x08;
inline constexpr std::uint8_t BothA = ReadyA | SecondA;  // both clear: a reply byte is presented
inline constexpr std::uint8_t BothB = ReadyB | SecondB;
inline constexpr std::uint8_t AllBits = BothA | BothB;
}  // namespace status

// The input and output registers: bit n-1 is input or output n.
inline constexpr std::uint8_t kInputOutputBits = 0x3F;
inline constexpr int kInputCount = 6;

// The board address the console starts with, and the simulated card's and
// the tools' unless told another: ports 0x300..0x307.
inline constexpr std::uint16_t kDefaultBoardAddress = 0x300;

// The port at `offset` from the board address.
inline std::uint16_t portAt(int boardAddress, int offset) {
    return static_cast<std::uint16_t>(boardAddress + offset);
}

}  // namespace card
