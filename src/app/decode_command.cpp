#include "app/decode_command.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <optional>
#include <streambuf>

#include "app/options.h"
#include "app/subcommand_shared.h"
#include "tools/trace_decoder.h"

namespace app {

namespace {

// A trace is the tools' own output and grows with the run it logs (10^5
// moves write 18 MB): it may be far larger than any program file.
constexpr std::size_t kMaxTraceBytes = std::size_t{1} << 30;

// Reads a text in place, without the copy an istringstream makes of it.
class TextReader : public std::streambuf {
public:
    explicit TextReader(std::string& text) { setg(text.data(), text.data(), text.data() + text.size()); }
};

}  // namespace

DecodeCommand::DecodeCommand(CLI::App& app) {
    decode_ = app.add_subcommand(
        "decode", "Tell the conversation in a port trace written by\n"
                  "--trace, per axis: TIME AXIS TEXT. Exit status 0\n"
                  "decoded, 1 no card traffic at --base or not a trace,\n"
                  "2 the trace cannot be read");
    decode_->option_defaults()->always_capture_default();
    decode_->add_option("TRACE", traceToDecode_, "The trace file; - reads standard input")
        ->default_str("")
        ->required()
        ->type_name("");
    decode_->add_option("--base", decodeBase_, "The card's port address, in hexadecimal")
        ->check(accepts(
            [](const std::string& v) {
                std::uint16_t base;
                return parseHexBase(v, base);
            },
            "is not a port address of 1 to 4 hexadecimal digits"))
        ->type_name("HEX");
}

int DecodeCommand::run() {
    std::string bytes;
    std::string error;
    if (!readInput(traceToDecode_, bytes, error, kMaxTraceBytes)) {
        say("decode", shown(traceToDecode_) + ": cannot read it: " + error);
        return kUnreadable;
    }
    std::uint16_t base = 0x300;
    parseHexBase(decodeBase_, base);
    TextReader text(bytes);
    std::istream in(&text);
    const tools::DecodeSummary summary = tools::decodeTrace(in, std::cout, base);
    if (!summary.error.empty()) {
        say("decode", shown(traceToDecode_) + ":" + summary.error);
        return kFound;
    }
    if (std::optional<std::string> none = tools::noTrafficText(summary, base)) {
        say("decode", shown(traceToDecode_) + ": " + *none);
        return kFound;
    }
    return kClean;
}

}  // namespace app
