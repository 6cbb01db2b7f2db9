#include <iostream>

#include "app/live_link.h"

namespace app {

LiveLink openLiveLink(const Options& options, cardsim::SimulatedCard&, platform::Clock&) {
    // Only a socket asked for by name is worth a word: by default the
    // console simply runs without the link.
    if (!options.simSocketOff && !options.simSocket.empty()) {
        std::cerr << "indexcon: --sim-socket: the live link of the simulated card is not "
                     "offered on Windows; the console runs without it\n";
    }
    return {};
}

}  // namespace app
