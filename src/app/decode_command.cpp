/*
 * Binds the decode subcommand to the parser and runs a port trace through the decoder to standard
 * output. Parsing writes straight into the object's own strings, which run() reads afterwards, so
 * the object must outlive the parse. run() checks for failure in a fixed order and returns at the
 * first that applies: a trace that cannot be opened, a read that broke off, text that is no trace,
 * then a trace without card traffic.
 */
#include "app/decode_command.h"

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <optional>

#include "app/options.h"
#include "app/subcommand_shared.h"
#include "platform/file_reading.h"
#include "platform/line_reader.h"
#include "tools/trace_decoder.h"

namespace app {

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
                // Only the verdict counts here: the number is dropped and run() parses the text
                // again.
                std::uint16_t base;
                return parseHexBase(v, base);
            },
            "is not a port address of 1 to 4 hexadecimal digits"))
        ->type_name("HEX");
}

int DecodeCommand::run() {
    // A trace is the tools' own output and grows with the run it logs (the
    // console's busy run writes a gigabyte in seconds): it is read as a
    // stream, whatever its size.
    platform::OpenedFile opened;
    if (traceToDecode_ == kStandardInput) {
        opened.source = platform::standardInput();
    } else {
        opened = platform::openRegularFile(traceToDecode_);
    }
    // A null source is the one sign of failure for both ways of opening.
    if (opened.source == nullptr) {
        say("decode", shown(traceToDecode_) + ": cannot read it: " + opened.error);
        return kUnreadable;
    }
    std::uint16_t base = 0x300;
    // The text is the default or one the option's check accepted, so the result goes untested:
    // "0x310" gives 0x310.
    parseHexBase(decodeBase_, base);
    platform::LineReader lines(*opened.source);
    const tools::DecodeSummary summary = tools::decodeTrace(lines, std::cout, base);
    if (!summary.readError.empty()) {
        say("decode", shown(traceToDecode_) + ": cannot read it: " + summary.readError);
        return kUnreadable;
    }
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
