// Puts the terminal back in order when the console ends by a signal:
// interrupt, terminate or hang-up (restore, then exit with 128 + signal),
// crashes and quit (restore, then die of the signal as before). A broken pipe
// is ignored meanwhile, so the write fails instead. Also notes window size
// changes for the tty backend.
#pragma once

namespace platform::tty_signals {

// Saves the settings of the terminal on `ttyFd` and installs the handlers;
// call before the terminal is switched to raw mode. False when already
// installed (one tty backend at a time) or `ttyFd` is no terminal.
bool install(int ttyFd);
// Puts the default handlers back; after the backend's own restore. Also
// forgets the last words below.
void uninstall();
// Last words: every handler that ends the program calls each `write(context)`
// added, in the order added, once the terminal is restored (e.g. to write out
// the port trace, to remove the live link's socket). Each must be
// async-signal-safe. At most kMostLastWords; false when they are all taken.
inline constexpr int kMostLastWords = 4;
bool addLastWords(void (*write)(void*) noexcept, void* context);
// True once after each window size change since the last call.
bool takeResize();
// A descriptor that polls readable from a window size change until
// takeResize() is called, so a wait that sleeps wakes for it; -1 when the
// handlers are not installed.
int resizeWakeFd();

}  // namespace platform::tty_signals
