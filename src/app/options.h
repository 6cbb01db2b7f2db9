// The command line of indexcon: it chooses the hardware side only.
#pragma once

#include <string>
#include <vector>

namespace app {

struct Options {
    enum class Card { Simulated, Ports };
    Card card = Card::Simulated;
    std::string traceFile;  // empty: no trace
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // non-empty when the command line was refused
};

ParsedOptions parseOptions(const std::vector<std::string>& args);

std::string usageText();

}  // namespace app
