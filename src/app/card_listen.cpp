/*
 * Makes the card server's listening Unix socket through simlink and routes the stop signals to one
 * handler with sigaction.
 */
#include "app/card_listen.h"

#include <signal.h>
#include <sys/stat.h>

#include "simlink/unix_socket.h"

namespace app {

bool listenOffered() { return true; }

int listenForConsoles(const std::string& path, bool toGroup, std::string& error) {
    simlink::ListenRefusal why = simlink::ListenRefusal::None;
    std::string message;
    const int fd = simlink::listenAt(path, why, message);
    if (fd < 0) {
        error = "cannot listen at " + path + ": " + message;
        return -1;
    }
    if (toGroup && chmod(path.c_str(), 0660) != 0) {
        error = "cannot open " + path + " to its group";
        return -1;
    }
    return fd;
}

void onStopSignals(void (*note)(int)) {
    // A write to a console that has closed its end would otherwise kill the process; with the
    // signal ignored, the write fails with an error.
    signal(SIGPIPE, SIG_IGN);
    struct sigaction stop {};
    stop.sa_handler = note;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);
}

}  // namespace app
