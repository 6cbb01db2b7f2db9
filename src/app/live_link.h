// The simulated card's live link as main() starts it: served on a Unix
// socket where the system has them (live_link.cpp), not offered on Windows
// (live_link_none.cpp).
#pragma once

#include <memory>
#include <string>

#include "app/options.h"
#include "card/card_link.h"
#include "cardsim/simulated_card.h"
#include "platform/clock.h"
#include "platform/wait_source.h"

namespace app {

struct LiveLink {
    // The link; the caller registers it with the clock's waits. nullptr
    // when it is off or cannot be had.
    std::unique_ptr<platform::WaitSource> server;
    // Told of each command byte the console gave up on (the axis never got
    // ready for it), which the card itself never sees: the link reports it
    // as a byte the card did not take. The caller hands it to the card
    // link; nullptr without a link.
    std::unique_ptr<card::TransferWatch> notTaken;
    // Removes the socket file from a signal handler that ends the console
    // (async-signal-safe), called with `signalContext`; nullptr without a link.
    void (*removeAfterSignal)(void*) noexcept = nullptr;
    void* signalContext = nullptr;
    // Why a link asked for is missing, for the terminal's title while the
    // console runs ("live link held by process 1234"); empty otherwise.
    std::string missing;
};

// Opens the link unless it is off. Why there is none (a path another
// console serves, naming its process, or a system without the link) is
// said on standard error before the screen starts, and the console runs
// without it.
LiveLink openLiveLink(const Options& options, cardsim::SimulatedCard& card,
                      platform::Clock& clock);

}  // namespace app
