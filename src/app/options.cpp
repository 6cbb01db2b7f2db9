#include "app/options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <functional>

#include "app/help_format.h"
#include "app/version.h"
#include "card/axes.h"
#include "card/detection.h"
#include "card/port_map.h"
#include "platform/file_reading.h"
#include "platform/visible_text.h"

namespace app {

// "300", "0x310": a port address of one to four hexadecimal digits.
bool parseHexBase(const std::string& text, std::uint16_t& base) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
    }
    if (digits.empty() || digits.size() > 4) return false;
    for (char ch : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    }
    base = static_cast<std::uint16_t>(std::stoul(digits, nullptr, 16));
    return true;
}

std::string defaultBaseText() { return card::hexAddressText(card::kDefaultBoardAddress); }

CLI::Validator hexBase(std::uint16_t highest) {
    return accepts(
        [highest](const std::string& v) {
            std::uint16_t base;
            return parseHexBase(v, base) && base <= highest;
        },
        "is not a port address of 1 to 4 hexadecimal digits");
}

namespace {

#ifdef _WIN32
// The live link needs Unix sockets, which the Windows console does without.
constexpr const char* kSimSocketHelp =
    "Not offered on Windows: the live link needs Unix\n"
    "sockets; the console says so and runs without it";
#else
constexpr const char* kSimSocketHelp =
    "The live link's Unix socket; off: no link.\n"
    "Default: $XDG_RUNTIME_DIR/indexcon-sim.sock, or\n"
    "/tmp/indexcon-sim-UID.sock without XDG_RUNTIME_DIR";
#endif

}  // namespace

bool parseInputPattern(const std::string& text, std::uint8_t& inputsOn) {
    if (text.size() != 6) return false;
    std::uint8_t bits = 0;
    for (char ch : text) {
        if (ch != '0' && ch != '1') return false;
        bits = static_cast<std::uint8_t>((bits << 1) | (ch == '1' ? 1 : 0));
    }
    inputsOn = bits;
    return true;
}

namespace {

// Whether `name` ("--machine") is an option of the command line or one of
// its subcommands that takes a value.
bool takesValue(CLI::App& app, const std::string& name) {
    std::vector<CLI::App*> apps{&app};
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) apps.push_back(sub);
    return std::any_of(apps.begin(), apps.end(), [&](CLI::App* each) {
        const CLI::Option* option = each->get_option_no_throw(name);
        return option != nullptr && option->get_items_expected_max() > 0;
    });
}

// CLI11 takes the argument after "--name=" as the option's value when the
// one after the "=" is empty, so "simulate --machine= W.TX6" would read the
// program as the machine file: such an option is handed the empty value it
// was given, which its check refuses.
std::vector<std::string> withEmptyValuesKept(CLI::App& app, const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    bool options = true;  // until "--"
    for (const std::string& arg : args) {
        if (arg == "--") options = false;
        const std::string name = arg.substr(0, arg.size() - 1);
        if (options && arg.size() > 3 && arg.starts_with("--") && arg.find('=') == arg.size() - 1 &&
            takesValue(app, name)) {
            kept.push_back(name);
            kept.emplace_back();
        } else {
            kept.push_back(arg);
        }
    }
    return kept;
}

}  // namespace

bool parseServerCard(const std::string& text, Options& options, std::string& why) {
    for (char ch : text) {
        if (static_cast<unsigned char>(ch) <= ' ' || ch == 0x7F) {
            why = "holds a blank or a control character";
            return false;
        }
    }
    if (text.rfind("unix:", 0) == 0) {
        options.serverPath = text.substr(5);
        if (options.serverPath.empty()) {
            why = "names no socket";
            return false;
        }
        options.card = Options::Card::Unix;
        return true;
    }
    if (text.rfind("ssh:", 0) != 0) {
        why = "is not sim, ports, unix:PATH or ssh:[USER@]HOST[:PORT]";
        return false;
    }
    std::string rest = text.substr(4);
    const std::size_t at = rest.rfind('@');
    options.sshUser = at == std::string::npos ? std::string() : rest.substr(0, at);
    if (at != std::string::npos) rest = rest.substr(at + 1);
    options.sshPort = 0;
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string::npos && rest.find(':') == colon) {
        const std::string port = rest.substr(colon + 1);
        const bool digits = !port.empty() && port.size() <= 5 &&
                            port.find_first_not_of("0123456789") == std::string::npos;
        const long value = digits ? std::stol(port) : 0;
        if (value < 1 || value > 65535) {
            why = "has no port number 1 to 65535 after its host";
            return false;
        }
        options.sshPort = static_cast<int>(value);
        rest = rest.substr(0, colon);
    }
    options.sshHost = rest;
    // A host or user that starts with '-' would be taken by ssh for an option.
    if (options.sshHost.empty() || options.sshHost[0] == '-' ||
        (at != std::string::npos && (options.sshUser.empty() || options.sshUser[0] == '-'))) {
        why = "names no host (or user) that does not start with '-'";
        return false;
    }
    options.card = Options::Card::Ssh;
    return true;
}

CLI::Validator accepts(std::function<bool(const std::string&)> test, const std::string& why) {
    return CLI::Validator(
        [test, why](std::string& value) { return test(value) ? std::string() : "'" + value + "' " + why; },
        "");
}

// CLI11 appends a validator's description to the option's type name; the
// type names already say what is accepted.
CLI::Validator oneOf(std::vector<std::string> values) {
    return CLI::IsMember(std::move(values)).description("");
}

CLI::Option* addSimAxesOption(CLI::App& app, std::string& axes) {
    return app.add_option("--sim-axes", axes, "The fitted axes; an absent axis never answers")
        ->check(oneOf({"AB", "A", "B", "none"}))
        ->type_name("AB|A|B|none");
}

void fitAxes(const std::string& axes, cardsim::CardOptions& card) {
    card.axisA = card::namesAxis(axes, card::kAxisA);
    card.axisB = card::namesAxis(axes, card::kAxisB);
}

machine::MachineRead readMachineFor(const std::string& path, const cardsim::CardOptions& card) {
    // Read as the tools read their files: a FIFO or a device is refused at
    // once, never waited on or read without end.
    const platform::FileBytes read = platform::readRegularFile(path, machine::kLargestFileBytes);
    if (!read.bytes) return platform::Error{path + ": cannot read it: " + read.error};
    return machine::parseMachineFile(*read.bytes, path, {card.axisA, card.axisB});
}

CLI::Validator outputFileName() {
    return accepts([](const std::string& v) { return !v.empty() && v != "-"; }, "is no file name to write to");
}

CLI::Validator inputFileName() {
    return accepts([](const std::string& v) { return !v.empty(); }, "is no file name");
}

CLI::Option* addTraceOption(CLI::App& app, std::string& file) {
    return app.add_option("--trace", file, "Log every port access to FILE")
        ->check(outputFileName())
        ->type_name("FILE");
}

CommandLine::CommandLine()
    : app_(std::make_unique<CLI::App>(
          "The operator console of the TRX640 series indexer card.\n"
          "With no options it runs on the built-in simulated card at 0x" + defaultBaseText() + ".",
          "indexcon")) {
    app_->set_version_flag("--version", std::string("indexcon ") + kVersion, "Show the version and exit");
    app_->set_help_flag("-h,--help", "Show this text and exit");
    useHelpFormat(*app_, "indexcon");
    // Options are written --name on every system. CLI11 would also take
    // /name on Windows, and so turn an absolute path given under Wine
    // (/tmp/card.log) into an unknown option.
    app_->allow_windows_style_options(false);
    app_->option_defaults()->always_capture_default();

    app_->add_option("--card", card_,
                    "sim: the built-in simulated card;\n"
                    "unix:PATH, ssh:[USER@]HOST[:PORT]: the card an\n"
                    "indexcon-card serves on that socket, or runs\n"
                    "on that host through ssh (INDEXCON_SSH: another\n"
                    "command than ssh);\n"
                    "ports: a real card through direct port I/O\n"
#ifdef _WIN32
                    "(needs a port access driver that opens the ports)")
#else
                    "(needs root or CAP_SYS_RAWIO)")
#endif
        ->check(accepts(
            [](const std::string& v) {
                Options parsed;
                std::string why;
                return v == "sim" || v == "ports" || parseServerCard(v, parsed, why);
            },
            "is not sim, ports, unix:PATH or ssh:[USER@]HOST[:PORT]"))
        ->type_name("sim|ports|unix:PATH|ssh:HOST");
    addTraceOption(*app_, options_.traceFile);

    const std::string group = "Simulated card";
    addSimAxesOption(*app_, simAxes_)->group(group);
    app_->add_option("--sim-base", simBase_,
                    "The card's port address, in hexadecimal; at any\n"
                    "other than " + defaultBaseText() + " the console's start-up asks for\n"
                    "it (addresses whose three digits are all 0..9\n"
                    "can be typed there)")
        ->check(hexBase())
        ->type_name("HEX")
        ->group(group);
    app_->add_option("--sim-inputs", simInputs_,
                    "The inputs at power-on: six characters 0 or 1,\n"
                    "the first for I6, the last for I1; 1 = active")
        ->check(accepts(
                      [](const std::string& v) {
                          std::uint8_t bits;
                          return parseInputPattern(v, bits);
                      },
                      "is not six characters 0 or 1"))
        ->type_name("PATTERN")
        ->group(group);
    app_->add_option("--sim-socket", simSocket_, kSimSocketHelp)
        ->check(accepts([](const std::string& v) { return !v.empty(); },
                      "is no socket path"))
        ->type_name("PATH|off")
        ->group(group);
    app_->add_option("--sim-machine", simMachine_,
                    "A machine file (TOML) naming what drives each wired\n"
                    "input: position switches, sensors that follow an\n"
                    "output, pulses; the other inputs stay hand-switched")
        ->check(inputFileName())
        ->type_name("FILE")
        ->group(group);
}

std::string CommandLine::crossCheck() const {
    if (options_.card == Options::Card::Simulated) return {};
    const bool served = options_.card != Options::Card::Ports;
    const std::string cardForm = served ? "a card server's card" : "--card=ports";
    for (const char* simOption :
         {"--sim-axes", "--sim-base", "--sim-inputs", "--sim-socket", "--sim-machine"}) {
        if (app_->count(simOption) > 0) {
            return std::string(simOption) + " sets up the simulated card and cannot be used with " +
                   cardForm + (served ? " (give it to indexcon-card)" : "");
        }
    }
    if (served && app_->count("--trace") > 0) {
        return "--trace logs the ports of a card of this console's own; a card server's card "
               "is traced by indexcon-card --trace";
    }
    return {};
}

std::string CommandLine::firstUnknownOption() const {
    std::vector<const CLI::App*> parsed{app_.get()};
    for (const CLI::App* sub : app_->get_subcommands()) parsed.push_back(sub);
    for (const CLI::App* app : parsed) {
        for (const std::string& left : app->remaining()) {
            if (left.size() > 1 && left[0] == '-') return left;
        }
    }
    return {};
}

std::string CommandLine::refusalText(const CLI::ParseError& refusal) const {
    // Named by the subcommand it was given to, when there is one.
    std::string text = "indexcon";
    for (const CLI::App* sub : app_->get_subcommands()) text += " " + sub->get_name();
    text += ": ";
    // "indexcon check --frob" lacks its file too, but the option typed wrong
    // is what the operator needs to hear of first.
    if (dynamic_cast<const CLI::RequiredError*>(&refusal) != nullptr) {
        if (std::string unknown = firstUnknownOption(); !unknown.empty()) {
            return platform::visibleText(text + "unknown option " + unknown);
        }
    }
    // The argument it quotes is the operator's, shown and not acted on.
    return platform::visibleText(text + refusalWording(refusal));
}

CommandLine::~CommandLine() = default;

std::string CommandLine::helpText() const { return app_->help(); }

ParseOutcome CommandLine::parse(const std::vector<std::string>& args) {
    ParseOutcome outcome;
    const std::vector<std::string> kept = withEmptyValuesKept(*app_, args);
    std::vector<std::string> reversed(kept.rbegin(), kept.rend());
    try {
        app_->parse(reversed);
    } catch (const CLI::CallForHelp&) {
        outcome.out = app_->help();
        return outcome;
    } catch (const CLI::CallForVersion& version) {
        outcome.out = std::string(version.what()) + "\n";
        return outcome;
    } catch (const CLI::ParseError& refusal) {
        outcome.exitStatus = kUsageError;
        outcome.err = refusalText(refusal) + "\nRun with --help for more information.\n";
        return outcome;
    }

    options_.card = card_ == "ports" ? Options::Card::Ports : Options::Card::Simulated;
    if (card_ != "sim" && card_ != "ports") {
        std::string why;
        parseServerCard(card_, options_, why);
    }
    cardsim::CardOptions& sim = options_.simCard;
    fitAxes(simAxes_, sim);
    parseHexBase(simBase_, sim.base);
    parseInputPattern(simInputs_, sim.inputsOn);
    options_.simSocketOff = simSocket_ == "off";
    options_.simSocket = options_.simSocketOff ? std::string() : simSocket_;

    if (std::string refusal = crossCheck(); !refusal.empty()) {
        outcome.exitStatus = kUsageError;
        outcome.err = "indexcon: " + refusal + "\n";
        return outcome;
    }
    if (!simMachine_.empty()) {
        machine::MachineRead read = readMachineFor(simMachine_, sim);
        if (!read.ok()) {
            outcome.exitStatus = kUsageError;
            outcome.err = "indexcon: --sim-machine: " + read.error() + "\n";
            return outcome;
        }
        options_.simMachine = std::move(read).value();
    }
    outcome.run = true;
    return outcome;
}

}  // namespace app
