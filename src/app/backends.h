// The backends of the system indexcon is built for, under one set of names:
// the terminal (screen and keyboard), the clock, the program folder, the
// printer and direct ports. main() is the same on every system.
#pragma once

#include "platform/directory_folder.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/win32/console_backend.h"
#include "platform/win32/direct_ports.h"
#include "platform/win32/spool_printer.h"
#include "platform/win32/system_clock.h"
#include "platform/win32/win32_text.h"
#else
#include "platform/linux/direct_ports.h"
#include "platform/linux/lp_printer.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/tty_backend.h"
#include "platform/linux/tty_signals.h"
#endif

#include <string>
#include <vector>

namespace app::backends {

#ifdef _WIN32
using Terminal = platform::ConsoleBackend;
using SystemPrinter = platform::SpoolPrinter;
#else
using Terminal = platform::TtyBackend;
using SystemPrinter = platform::LpPrinter;
#endif
using platform::DirectoryFolder;
using platform::openDirectPorts;
using platform::SystemClock;

// The last words of the console when a signal ends it: each `write(context)`
// added runs in the handler once the terminal is back (it must be
// async-signal-safe).
#ifdef _WIN32
// Windows ends the console from a handler thread of its own, beside the
// running console, where the trace cannot be written safely; there the
// trace is as complete as at the console's last wait.
inline bool addLastWords(void (*)(void*) noexcept, void*) { return true; }
#else
using platform::tty_signals::addLastWords;
#endif

// What the programs print goes out byte for byte: lines end in LF on every
// system (the Windows console starts a new line on LF alone), so the output
// of a subcommand is the same file on Windows as on Linux.
inline void useByteStreams() {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

// The command line after the program's name, in UTF-8 as file names are
// on every system (Windows hands main() the ANSI code page's bytes).
inline std::vector<std::string> arguments([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
#ifdef _WIN32
    return platform::win32::utf8Arguments();
#else
    return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

// What the programs print is UTF-8; a Windows console is told so while
// they run.
#ifdef _WIN32
using Utf8Output = platform::win32::Utf8ConsoleOutput;
#else
struct Utf8Output {};
#endif

}  // namespace app::backends
