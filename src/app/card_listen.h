// What the card server does with the system's sockets and signals. Linux
// serves consoles on a Unix socket as well as on standard streams; Windows
// only on standard streams (ssh runs it so).
#pragma once

#include <string>

namespace app {

// Whether --listen is offered.
bool listenOffered();

// A listening, non-blocking Unix socket at `path`, open to its group when
// `toGroup`; -1 with `error`.
int listenForConsoles(const std::string& path, bool toGroup, std::string& error);

// Has `note` called on the signals that end the server, so that it ends
// between two requests; a console that goes away raises no signal.
void onStopSignals(void (*note)(int));

}  // namespace app
