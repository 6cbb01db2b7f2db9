// How the bytes an axis takes make commands, the one framing that the
// simulated card and the trace decoder both feed their bytes into.
//
// Outside store mode a byte that opens a command is its letter, and as many
// operand bytes follow as operandCount() gives; a loop or branch command has
// a slot after its first operand where a "," is dropped (any other byte
// there is its second operand). A program header whose last address is not
// below its first puts the framer in store mode: the next last - first + 1
// bytes, separators not counted, fill program memory from the first address
// and are framed into records the same way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace card {

// A command or record: its letter and the operand bytes taken so far (the
// separator not among them).
struct FramedCommand {
    char letter = 0;
    int expected = 0;  // operand bytes the letter takes
    int taken = 0;
    std::array<std::uint8_t, 2> bytes{};
    int address = -1;  // where a record starts in program memory; -1 for a command

    bool complete() const { return taken >= expected; }
    std::span<const std::uint8_t> operands() const {
        return {bytes.data(), static_cast<std::size_t>(taken)};
    }
};

// What one byte was.
enum class Framing {
    Partial,    // part of a command or record that awaits more operand bytes
    Separator,  // the "," of a loop or branch: on the wire, not in memory
    Completed,  // the last byte of the command or record current()
    Unknown,    // outside store mode, a letter the card does not know: dropped
};

struct FramedByte {
    Framing framing = Framing::Partial;
    int address = -1;         // the program memory address it went to; -1 if none
    bool storeEnded = false;  // it was the last byte the header made room for
};

class CommandFramer {
public:
    FramedByte take(std::uint8_t byte);

    // The command or record the latest byte belonged to; after a store ended
    // in the middle of a record, that record as far as it came.
    const FramedCommand& current() const { return current_; }
    // A command or record awaits operand bytes.
    bool open() const { return open_; }
    bool storing() const { return storeRemaining_ > 0; }
    // The bytes store mode still makes room for.
    int storeRemaining() const { return storeRemaining_; }

private:
    FramedByte takeOperand(std::uint8_t byte, int address);
    FramedByte opening(std::uint8_t byte, int address);
    FramedByte stored(FramedByte framed);
    void enterStoreMode();

    FramedCommand current_;
    bool open_ = false;
    bool separatorSlot_ = false;  // the next byte may be a loop's or branch's ","
    int storeAddress_ = 0;
    int storeRemaining_ = 0;
};

}  // namespace card
