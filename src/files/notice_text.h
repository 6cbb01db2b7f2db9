// The one-line failure notices of the program files and the printout.
#pragma once

#include <string>
#include <string_view>

namespace files {

// "<lead><REASON>": the reason in capitals like every console notice, cut so
// the line stays inside one screen row.
inline std::string noticeText(std::string_view lead, std::string_view reason) {
    constexpr std::size_t kRowWidth = 79;
    std::string text(lead);
    for (char c : reason) text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return text.substr(0, kRowWidth);
}

}  // namespace files
