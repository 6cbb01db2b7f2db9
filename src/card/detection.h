// Board detection and axis start-up.
#pragma once

#include <string>

#include "card/card_link.h"

namespace card {

// Result of the presence probe.
inline constexpr int kNoAxis = 0, kAxisAOnly = 1, kBothAxes = 2, kAxisBOnly = 99;

// The fixed test values the probe writes as index number and reads back.
inline constexpr int kProbeValueA = 0x5AA5;
inline constexpr int kProbeValueB = 0x3CC3;

// Sends each axis a test index number and reads it back with "VN";
// 0 none, 1 A only, 2 both, 99 B only.
int ProbeBoard(CardLink& link, int boardAddress);

// Resynchronises an axis and loads the start-up settings.
CardStatus InitAxis(CardLink& link, int boardAddress, int axisNumber);

// The typed address: its first three decimal digits read as hexadecimal
// (300 -> 0x300); 100 or less gives 0.
int HexTextToNumber(double typed);
// "0".."9" -> 0..9, "A".."F" -> 10..15, anything else 0.
int HexDigitValue(char digit);
// An address as the console shows it and the options write it: upper-case
// hexadecimal without leading zeros (0x300 -> "300").
std::string hexAddressText(int address);

}  // namespace card
