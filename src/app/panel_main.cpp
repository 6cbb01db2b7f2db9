// indexcon-panel: connects to the live link of a console that runs on the
// simulated card and shows the card live, or its recent past as a scope;
// keys 1 to 6 switch (or force) its inputs.
// While no console serves the socket it says so and tries again.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/help_format.h"
#include "app/version.h"
#include "panel/panel.h"
#include "platform/linux/system_clock.h"
#include "platform/linux/tty_backend.h"
#include "platform/screen.h"
#include "platform/visible_text.h"
#include "simlink/client.h"
#include "simlink/unix_socket.h"

namespace {

// How often the panel tries to connect while no console is there.
constexpr double kRetrySeconds = 0.5;
constexpr int kUsageError = 2;

// Wakes the panel's waits when the link has something to read.
class LinkWake final : public platform::WaitSource {
public:
    void follow(const simlink::LinkClient* client) { client_ = client; }
    void wakeHandles(std::vector<platform::WaitHandle>& handles) override {
        if (client_ != nullptr) handles.push_back(client_->fd());
    }
    void service(double) override {}

private:
    const simlink::LinkClient* client_ = nullptr;
};

// Reads what the link sent; false when the link is over (the model then
// says why).
bool takeMessages(simlink::LinkClient& client, panel::PanelModel& model) {
    std::vector<std::string> lines;
    const bool open = client.receive(lines);
    for (const std::string& line : lines) model.takeLine(line);
    if (!open) model.linkNotice = client.closedBecause();
    return open;
}

// The panel takes the whole terminal: its screen follows the terminal's size.
void fitToTerminal(platform::TtyBackend& terminal, platform::Screen& screen) {
    terminal.followResize();
    const panel::ScreenSize size =
        panel::screenSizeFor(terminal.terminalRows(), terminal.terminalCols());
    if (size.rows != screen.rows() || size.cols != screen.cols()) {
        screen.resize(size.rows, size.cols);
    }
}

int runPanel(const std::string& socketPath) {
    platform::SystemClock clock;
    platform::Screen screen;
    std::string error;
    std::unique_ptr<platform::TtyBackend> terminal =
        platform::TtyBackend::open(error, "indexcon-panel");
    if (!terminal) {
        std::cerr << "indexcon-panel: " << error << "\n";
        return kUsageError;
    }
    terminal->attachClock(clock, screen);
    terminal->setTitle("indexcon-panel");
    LinkWake wake;
    platform::WaitRegistration woken(clock.waits(), wake);

    panel::PanelModel model;
    model.socketPath = socketPath;
    std::unique_ptr<simlink::LinkClient> client;
    double nextTry = 0.0;
    for (;;) {
        const double now = clock.elapsed();
        if (!client && now >= nextTry) {
            std::string message;
            simlink::ConnectFailure why = simlink::ConnectFailure::None;
            client = simlink::LinkClient::connect(socketPath, message, why);
            model.connected = client != nullptr;
            model.connectFailure = why;
            if (!client) model.linkNotice = message;
            nextTry = now + kRetrySeconds;
        }
        if (client && !takeMessages(*client, model)) {
            client.reset();
            model.disconnected();
        }
        wake.follow(client.get());
        fitToTerminal(*terminal, screen);
        panel::draw(model, screen);

        const platform::Key key = terminal->poll();
        const panel::KeyAction action = panel::actionFor(key);
        if (action.kind == panel::KeyAction::Kind::Quit) break;
        if (action.kind == panel::KeyAction::Kind::Input && client) {
            if (const auto request = panel::inputRequest(model, action.input)) {
                client->send(*request);
            }
        }
        panel::apply(action, model);
        if (!key.present()) {
            clock.idle(platform::WaitFor::until(client ? platform::kNoDeadline : nextTry, true));
        }
    }
    wake.follow(nullptr);
    screen.setColours(7, 0);
    screen.clear();
    terminal->render(screen);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("The live panel of indexcon's simulated card: where each axis is, whether it\n"
                 "moves, the outputs and inputs, the commands each axis took. Keys 1 to 6\n"
                 "switch the inputs I1 to I6 (force a bench machine's wired input, and\n"
                 "give it back); s or Tab switch to the scope of the last seconds, + and -\n"
                 "change its span; q, Esc or F10 end the panel.",
                 "indexcon-panel");
    app.set_version_flag("--version", std::string("indexcon-panel ") + app::kVersion,
                         "Show the version and exit");
    app.set_help_flag("-h,--help", "Show this text and exit");
    app::useHelpFormat(app, "indexcon-panel");
    std::string socketPath = simlink::defaultSocketPath();
    app.add_option("--socket", socketPath,
                   "The console's live link (its --sim-socket).\n"
                   "Default: $XDG_RUNTIME_DIR/indexcon-sim.sock, or\n"
                   "/tmp/indexcon-sim-UID.sock without XDG_RUNTIME_DIR")
        ->type_name("PATH")
        ->check(CLI::Validator(
            [](std::string& value) { return value.empty() ? "'' is no socket path" : ""; }, ""));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& refusal) {
        // The argument it quotes is the operator's, shown and not acted on.
        std::cerr << platform::visibleText("indexcon-panel: " + app::refusalWording(refusal))
                  << "\nRun with --help for more information.\n";
        return kUsageError;
    }
    try {
        return runPanel(socketPath);
    } catch (const std::exception& failure) {
        // Caught here, so that the terminal is given back on the way out.
        std::cerr << "indexcon-panel: " << platform::visibleText(failure.what()) << "\n";
        return 1;
    }
}
