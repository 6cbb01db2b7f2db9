#include "app/live_link.h"

#include <algorithm>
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
    if (!link) {
        std::cerr << "indexcon: no live link to the simulated card: " << message << "\n";
        return link;
    }
    if (options.simMachine) {
        simlink::MachineView view;
        for (const machine::WiredInput& input : options.simMachine->inputs) {
            view.inputs.push_back({input.number, input.name, std::string(machine::kindName(input))});
        }
        std::sort(view.inputs.begin(), view.inputs.end(),
                  [](const auto& a, const auto& b) { return a.number < b.number; });
        link->describeMachine(std::move(view));
    }
    return link;
}

}  // namespace app
