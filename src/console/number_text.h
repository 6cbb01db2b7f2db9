// The one form the console reads a number in, from an entry as from a
// program line's field: [+-]digits[.digits][E|D[+-]digits], with a digit
// before the exponent at least ("5", "-.5", "1.5E3", "2D-1"); and the range
// of the single-precision numbers it keeps.
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

namespace console {

// The largest single-precision value (3.4028234663852886e38).
inline constexpr double kLargestNumber = std::numeric_limits<float>::max();

// The length of the number that `text` begins with (blanks are not skipped):
// its longest prefix of the form; 0 when it does not begin with one. An
// exponent letter with no digit after it is not part of the number.
std::size_t numberLength(std::string_view text);

// The value, in double precision, of a text that is one number of the form
// and nothing else (D read as E); beyond the double range, infinity.
double numberValue(std::string_view number);

}  // namespace console
