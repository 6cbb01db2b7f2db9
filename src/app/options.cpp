#include "app/options.h"

namespace app {

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--card=sim") {
            o.card = Options::Card::Simulated;
        } else if (arg == "--card=ports") {
            o.card = Options::Card::Ports;
        } else if (arg.rfind("--trace=", 0) == 0 && arg.size() > 8) {
            o.traceFile = arg.substr(8);
        } else {
            parsed.error = "indexcon: unknown option '" + arg + "'";
            return parsed;
        }
    }
    return parsed;
}

std::string usageText() {
    return "Usage: indexcon [--card=sim|ports] [--trace=FILE] [--help] [--version]\n"
           "\n"
           "The operator console of the TRX640 series indexer card.\n"
           "\n"
           "  --card=sim     run on the built-in simulated card at 0x300 (the default)\n"
           "  --card=ports   drive a real card through direct port I/O (needs root or\n"
           "                 CAP_SYS_RAWIO)\n"
           "  --trace=FILE   log every port access to FILE\n"
           "  --help         show this text\n"
           "  --version      show the version\n";
}

}  // namespace app
