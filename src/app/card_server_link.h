// The card an indexcon-card serves, as main() reaches it for
// --card=unix:PATH and --card=ssh:HOST: on systems with Unix sockets and
// ssh (card_server_link.cpp), refused elsewhere (card_server_link_none.cpp).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/options.h"
#include "card/card_link.h"
#include "platform/clock.h"
#include "platform/wait.h"

namespace app {

struct ServerLink {
    // The card link's operations, sent to the server; nullptr when it
    // could not be reached.
    std::unique_ptr<card::CardOperations> operations;
    // The server's card forecast, for the clock's waits; nullptr when its
    // card cannot tell (real ports).
    platform::ChangeForecast* forecast = nullptr;
    // Why the server was lost; empty while it serves.
    std::function<std::string()> lostReason;
    // Sets what is told, once, when the server is lost.
    std::function<void(std::function<void(const std::string&)>)> onLost;
    std::string title;  // the terminal's title
};

// Reaches the server the options name; `error` set when it cannot.
ServerLink openServerLink(const Options& options, platform::Clock& clock, std::string& error);

}  // namespace app
