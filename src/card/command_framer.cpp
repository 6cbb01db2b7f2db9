/*
 * Cuts an incoming byte stream into commands, one byte per call, so bytes must arrive in wire
 * order. take() settles a possible separator first, then sends the byte to opening() or
 * takeOperand() according to open_. While storing, stored() advances the address and counts down
 * the room; otherwise a finished program header may start storing.
 */
#include "card/command_framer.h"

#include <optional>

#include "card/program_language.h"

namespace card {

FramedByte CommandFramer::take(std::uint8_t byte) {
    if (separatorSlot_) {
        // The slot lasts for one byte, so a second "," in a row is taken as operand value 44.
        separatorSlot_ = false;
        if (byte == kOperandSeparator) return {Framing::Separator};
    }
    const int address = storing() ? storeAddress_ : -1;
    const FramedByte framed = open_ ? takeOperand(byte, address) : opening(byte, address);
    // Returning here keeps a header letter stored as a record from restarting store mode.
    if (address >= 0) return stored(framed);
    if (framed.framing == Framing::Completed && current_.letter == kProgramHeaderLetter) {
        enterStoreMode();
    }
    return framed;
}

FramedByte CommandFramer::opening(std::uint8_t byte, int address) {
    const char letter = static_cast<char>(byte);
    const std::optional<int> count = operandCount(letter);
    current_ = FramedCommand{letter, count.value_or(0), 0, {}, address};
    // In program memory an unknown letter is a record of its own byte.
    if (!count && address < 0) return {Framing::Unknown};
    open_ = !current_.complete();
    return {open_ ? Framing::Partial : Framing::Completed, address};
}

FramedByte CommandFramer::takeOperand(std::uint8_t byte, int address) {
    current_.bytes[static_cast<std::size_t>(current_.taken++)] = byte;
    separatorSlot_ = hasOperandSeparator(current_.letter) && current_.taken == 1;
    open_ = !current_.complete();
    return {open_ ? Framing::Partial : Framing::Completed, address};
}

FramedByte CommandFramer::stored(FramedByte framed) {
    ++storeAddress_;
    if (--storeRemaining_ == 0) {
        // A record the header's last address cuts short ends here too.
        framed.storeEnded = true;
        open_ = false;
        separatorSlot_ = false;
    }
    return framed;
}

void CommandFramer::enterStoreMode() {
    const int first = current_.bytes[0];
    const int last = current_.bytes[1];
    if (last < first) return;
    storeAddress_ = first;
    // Both ends count: 0 and 17 make room for 18 bytes.
    storeRemaining_ = last - first + 1;
}

}  // namespace card
