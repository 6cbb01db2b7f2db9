/*
 * Connects to a card server over a Unix socket or through an ssh command and packs the connection
 * into a ServerLink. The link's operations own the remote card, while the forecast and both
 * callbacks hold plain pointers to the same object, so none of them may be used once operations is
 * gone.
 */
#include "app/card_server_link.h"

#include <cstdlib>

#include "app/version.h"
#include "cardserver/client.h"

namespace app {

namespace {

// What runs ssh: INDEXCON_SSH when set, else the system's ssh.
std::string sshProgram() {
    const char* chosen = std::getenv("INDEXCON_SSH");
    return chosen != nullptr && *chosen != '\0' ? chosen : "ssh";
}

}  // namespace

ServerLink openServerLink(const Options& options, platform::Clock& clock, std::string& error) {
    cardserver::ClientSetup setup{kVersion, 10.0};
    std::unique_ptr<cardserver::RemoteCard> remote;
    ServerLink link;
    if (options.card == Options::Card::Unix) {
        remote = cardserver::RemoteCard::overUnixSocket(options.serverPath, clock, setup, error);
        link.title = "indexcon - card served at " + options.serverPath;
    } else {
        // Logging in may take ssh a while.
        setup.greetingLimit = 30.0;
        const auto command = cardserver::sshCommand(sshProgram(), options.sshUser,
                                                    options.sshHost, options.sshPort);
        remote = cardserver::RemoteCard::overCommand(command, clock, setup, error);
        link.title = "indexcon - card served by " + options.sshHost;
    }
    if (!remote) {
        error = "indexcon: " + error;
        // A fresh link rather than the one begun above, whose title is already set; its null
        // operations mark the failure.
        return ServerLink{};
    }
    // Taken before the move below empties `remote`; the object itself stays where it is.
    cardserver::RemoteCard* card = remote.get();
    if (card->forecasts()) link.forecast = card;
    link.lostReason = [card] { return card->lostReason(); };
    link.onLost = [card](std::function<void(const std::string&)> tell) { card->onLost(std::move(tell)); };
    link.operations = std::move(remote);
    return link;
}

}  // namespace app
