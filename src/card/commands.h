// The card's direct commands: a letter, and for most a number of one or two
// bytes; plus the two general-purpose port operations.
#pragma once

#include <array>

#include "card/card_link.h"

namespace card {

// One axis command: SendText of the letter, then SendNumber of the value in
// as many bytes as the card's language gives the letter (operandCount; a
// letter without operand sends no number). kTimedOut when either transfer
// timed out. A letter the axis did not take (it was still moving) sends no
// number: its bytes would reach the card as commands of their own (71 is
// "G", 72 "H").
CardStatus SendAxisCommand(CardLink& link, int boardAddress, int axisNumber, char letter,
                           double value = 0.0);

CardStatus SetAcceleration(CardLink& link, int boardAddress, int axisNumber, double value);  // "A", 1 byte
CardStatus SetDeceleration(CardLink& link, int boardAddress, int axisNumber, double value);  // "D", 1 byte
CardStatus SetIndexNumber(CardLink& link, int boardAddress, int axisNumber, double value);   // "N", 2 bytes
CardStatus SetPosition(CardLink& link, int boardAddress, int axisNumber, double value);      // "P", 2 bytes
CardStatus GoIndex(CardLink& link, int boardAddress, int axisNumber);                        // "G"
CardStatus Home(CardLink& link, int boardAddress, int axisNumber, double homingType);        // "H", 1 byte
CardStatus DirectionPlus(CardLink& link, int boardAddress, int axisNumber);                  // "+"
CardStatus DirectionMinus(CardLink& link, int boardAddress, int axisNumber);                 // "-"
CardStatus ZeroPosition(CardLink& link, int boardAddress, int axisNumber);                   // "Z"

// Writes o1*32 + o2*16 + ... + o6 (rounded) to the output register.
void SetOutputs(CardLink& link, int boardAddress, const std::array<float, 6>& states);
// Reads the input register once; 1 when input n (1..6) is on (its bit clear),
// 0 when off; 1 for an input number outside 1..6.
int ReadInput(CardLink& link, int boardAddress, int inputNumber);

}  // namespace card
