/*
 * Refuses each request to listen with -1 and a message, and takes two stop signals through
 * std::signal.
 */
#include <csignal>

#include "app/card_listen.h"

namespace app {

bool listenOffered() { return false; }

int listenForConsoles(const std::string&, bool, std::string& error) {
    error = "--listen is not offered on Windows: serve with --stdio";
    return -1;
}

void onStopSignals(void (*note)(int)) {
    std::signal(SIGTERM, note);
    std::signal(SIGINT, note);
}

}  // namespace app
