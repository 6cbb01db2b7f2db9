#include "app/live_link.h"

#include <iostream>
#include <string>

#include "simlink/server.h"
#include "simlink/unix_socket.h"

namespace app {

std::unique_ptr<platform::WaitSource> openLiveLink(const Options& options,
                                                   cardsim::SimulatedCard& card,
                                                   platform::Clock& clock) {
    if (options.simSocketOff) return nullptr;
    const std::string path =
        options.simSocket.empty() ? simlink::defaultSocketPath() : options.simSocket;
    std::string message;
    std::unique_ptr<simlink::LinkServer> link =
        simlink::LinkServer::open(path, card, clock, message);
    if (!link) std::cerr << "indexcon: no live link to the simulated card: " << message << "\n";
    return link;
}

}  // namespace app
