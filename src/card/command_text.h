// The one text of each card command, as the panel's log, the live link and
// `indexcon decode` show it.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace card {

// A command or record as the operator reads it: its letter, then its
// operands as they travel, a "," where the loop's and branch's separator
// goes: "A 10", "N 400" (a two-byte number, low byte first), "G",
// "L 3,8" (count, target address), "I 1XXXXX,8", "U XXXXX1" and "O 1XXXX0"
// (the patterns in their six characters), "E 0 17" (first and last address),
// "VN" (the register read back). Operands not all there yet show as the
// bytes that came ("N 144"); an unknown letter shows as itself.
std::string commandText(char letter, std::span<const std::uint8_t> operands);

// Six characters, I6 first, of an input pattern byte (the reverse of
// encodeInputPattern): "1" active, "0" not active, "X" don't care.
std::string inputPatternText(std::uint8_t pattern);
// Six characters, output bit 5 first, of an output pattern word (the reverse
// of encodeOutputPattern): "1" on, "0" off, "X" unchanged, "?" for a bit
// asked both ways.
std::string outputPatternText(int pattern);

}  // namespace card
