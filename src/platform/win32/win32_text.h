// Text between the console's UTF-8 and the Windows API's UTF-16, and the
// system's words for an error code.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);
// The system's message for a GetLastError() code, one line, no full stop.
std::string errorText(unsigned long code);

}  // namespace platform::win32
