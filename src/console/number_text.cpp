#include "console/number_text.h"

#include <cstdlib>
#include <string>

namespace console {

namespace {

bool isDigitAt(std::string_view text, std::size_t k) {
    return k < text.size() && text[k] >= '0' && text[k] <= '9';
}
bool isSignAt(std::string_view text, std::size_t k) {
    return k < text.size() && (text[k] == '+' || text[k] == '-');
}
bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

}  // namespace

std::size_t numberLength(std::string_view text) {
    std::size_t i = isSignAt(text, 0) ? 1 : 0;
    std::size_t digits = 0;
    while (isDigitAt(text, i)) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (isDigitAt(text, i)) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (i < text.size() && isExponentLetter(text[i])) {
        std::size_t j = isSignAt(text, i + 1) ? i + 2 : i + 1;
        if (!isDigitAt(text, j)) return i;
        while (isDigitAt(text, j)) ++j;
        return j;
    }
    return i;
}

double numberValue(std::string_view number) {
    std::string text(number);
    for (char& c : text) {
        if (c == 'D' || c == 'd') c = 'E';
    }
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace console
