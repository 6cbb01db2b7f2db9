// The simulated card's live link as main() starts it: served on a Unix
// socket where the system has them (live_link.cpp), not offered on Windows
// (live_link_none.cpp).
#pragma once

#include <memory>

#include "app/options.h"
#include "cardsim/simulated_card.h"
#include "platform/clock.h"
#include "platform/wait_source.h"

namespace app {

// The link, unless it is off or cannot be had; the caller registers it with
// the clock's waits. Why there is none (a path another console serves, a
// system without the link) is said on standard error, before the screen
// starts, and the console runs without it.
std::unique_ptr<platform::WaitSource> openLiveLink(const Options& options,
                                                   cardsim::SimulatedCard& card,
                                                   platform::Clock& clock);

}  // namespace app
