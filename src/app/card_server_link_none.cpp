/*
 * Refuses each server link: sets the error and returns null operations.
 */
#include "app/card_server_link.h"

namespace app {

ServerLink openServerLink(const Options&, platform::Clock&, std::string& error) {
    error = "indexcon: a card server's card is not offered in this build";
    return ServerLink{};
}

}  // namespace app
