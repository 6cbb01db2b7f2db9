// indexcon decode: the conversation in a port trace, told per axis.
#pragma once

#include <string>

#include "app/cli_types.h"

namespace app {

class DecodeCommand {
public:
    // Adds the subcommand to `app`, the console's top-level command.
    explicit DecodeCommand(CLI::App& app);
    DecodeCommand(const DecodeCommand&) = delete;
    DecodeCommand& operator=(const DecodeCommand&) = delete;

    CLI::App* command() const { return decode_; }
    // Decodes the trace given; the exit status.
    int run();

private:
    CLI::App* decode_ = nullptr;

    std::string traceToDecode_;
    std::string decodeBase_ = "300";
};

}  // namespace app
