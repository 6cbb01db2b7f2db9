// Program files: saving and loading the program as a ".TX6" file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace files {

inline constexpr const char* kProgramExtension = ".TX6";
// The longest name a save accepts, without the extension.
inline constexpr std::size_t kMaxSaveNameLength = 8;

// F4 in main mode; returns to the main-mode key loop.
void saveProgram(console::Console& c);
// F5 in main mode; returns to the main-mode key loop.
void loadProgram(console::Console& c);

// The program file of the program in memory when no file holds it: not
// empty, and not the program last saved or loaded. nullopt when nothing
// would be lost.
std::optional<std::string> unsavedProgram(const console::ConsoleState& state);

// A name stays in the current directory: no "/" or "\", no NUL or other
// control character, and not "." or "..".
bool isSafeProgramName(std::string_view name);

}  // namespace files
