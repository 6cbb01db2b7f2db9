/*
 * Opens the simulated card's live link on a Unix socket and gathers what the caller needs to run
 * it. openLiveLink() settles the path and tries the server; when that fails, the reason goes to
 * standard error and a short note into the result. On success the result owns the server, and its
 * watcher and signal context both point into that server, so they are of use only while it lives.
 */
#include "app/live_link.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "simlink/server/server.h"
#include "simlink/unix_socket.h"

namespace app {

namespace {

// A byte the host gave up on is reported as one the card ignored: a HOME
// typed during a move leaves a trace on the link, not only in CardStatus.
class NotTakenToLink final : public card::TransferWatch {
public:
    NotTakenToLink(simlink::LinkServer& server, platform::Clock& clock)
        : server_(server), clock_(clock) {}
    void notTaken(int axisNumber, std::uint8_t byte) override {
        server_.byteIgnored(cardsim::IgnoredByte{axisNumber, byte, clock_.elapsed()});
    }

private:
    simlink::LinkServer& server_;
    platform::Clock& clock_;
};

// Looks up who holds the path once opening has failed. A holder that is not live gives the plain
// note, and a process number of 0 or less counts as unknown: 1234 under this user gives "live link
// held by process 1234", 0 gives "another console".
std::string missingNote(const std::string& path) {
    const simlink::SocketListener holder = simlink::listenerAt(path);
    if (!holder.live) return "no live link";
    if (holder.thisUser) {
        return holder.pid > 0 ? "live link held by process " + std::to_string(holder.pid)
                              : "live link held by another console";
    }
    return holder.pid > 0 ? "live link held by another user's process " + std::to_string(holder.pid)
                          : "live link held by another user";
}

}  // namespace

LiveLink openLiveLink(const Options& options, cardsim::SimulatedCard& card,
                      platform::Clock& clock) {
    LiveLink link;
    // A link turned off leaves the note empty too, so the title reports nothing missing.
    if (options.simSocketOff) return link;
    const std::string path =
        options.simSocket.empty() ? simlink::defaultSocketPath() : options.simSocket;
    std::string message;
    std::unique_ptr<simlink::LinkServer> server =
        simlink::LinkServer::open(path, card, clock, message);
    if (!server) {
        std::cerr << "indexcon: no live link to the simulated card: " << message << "\n";
        link.missing = missingNote(path);
        return link;
    }
    if (options.simMachine) {
        simlink::MachineView view;
        for (const machine::WiredInput& input : options.simMachine->inputs) {
            view.inputs.push_back({input.number, input.name, std::string(machine::kindName(input))});
        }
        // Puts the inputs in order of their numbers: 5, 2 becomes 2, 5.
        std::sort(view.inputs.begin(), view.inputs.end(),
                  [](const auto& a, const auto& b) { return a.number < b.number; });
        server->describeMachine(std::move(view));
    }
    link.notTaken = std::make_unique<NotTakenToLink>(*server, clock);
    link.removeAfterSignal = &simlink::LinkServer::removeSocketAfterSignal;
    // Must be taken before the move below, which leaves `server` null; the object itself stays
    // where it is, so this pointer and the watcher's reference still hold.
    link.signalContext = server.get();
    link.server = std::move(server);
    return link;
}

}  // namespace app
