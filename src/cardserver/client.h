// The console's side of the card server: the card link's operations sent
// as requests to an indexcon-card on a Unix socket or at the far end of a
// command (ssh), each with a time limit. A server that is lost (gone,
// silent past a limit, or breaking the protocol) leaves the console with a
// card that does not answer: from then on the operations run on an empty
// bus, as they would with no card, and the console is told once why.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/card_link.h"
#include "cardserver/card_service.h"
#include "cardserver/protocol.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/port_io.h"
#include "platform/wait.h"

namespace cardserver {

// The console's version, said in its hello.
struct ClientSetup {
    std::string consoleVersion;
    // The longest wait for the greeting, in seconds (ssh may take a while
    // to log in).
    double greetingLimit = 10.0;
};

// The command that runs the server at the far end of ssh: `sshProgram`
// (ssh, or what INDEXCON_SSH names) in batch mode, then "indexcon-card
// --stdio". `port` 0 leaves ssh's own default. PuTTY's plink is given its
// own options for the same.
std::vector<std::string> sshCommand(const std::string& sshProgram, const std::string& user,
                                    const std::string& host, int port);

// Registered with the clock's waits for its lifetime, it notes when the
// console has waited, so that the server writes out its trace where a
// console on its own card would (Request::waited).
class RemoteCard final : public card::CardOperations,
                         public platform::ChangeForecast,
                         public platform::WaitSource {
public:
    // Connects to the server listening at `path`; nullptr with `error`.
    static std::unique_ptr<RemoteCard> overUnixSocket(const std::string& path, platform::Clock& clock,
                                                      const ClientSetup& setup, std::string& error);
    // Runs `command` (an argument vector, no shell) with its standard input
    // and output on the connection; nullptr with `error`.
    static std::unique_ptr<RemoteCard> overCommand(const std::vector<std::string>& command,
                                                   platform::Clock& clock, const ClientSetup& setup,
                                                   std::string& error);
    ~RemoteCard() override;
    RemoteCard(const RemoteCard&) = delete;
    RemoteCard& operator=(const RemoteCard&) = delete;

    const Greeting& greeting() const { return greeting_; }
    // Whether the server's card forecasts its next change (the simulated
    // card does; real ports cannot), so the console's waits may use it.
    bool forecasts() const { return greeting_.cardKind == "sim"; }
    // Why the server was lost; empty while it serves.
    const std::string& lostReason() const { return lost_; }
    // Called once, when the server is lost, with the reason.
    void onLost(std::function<void(const std::string&)> tell) { tellLost_ = std::move(tell); }

    // --- card::CardOperations ----------------------------------------------
    int pollBusy(int boardAddress, int axisNumber) override;
    card::CardStatus sendText(int boardAddress, int axisNumber, std::string_view text) override;
    card::CardStatus sendNumber(int boardAddress, int axisNumber, card::NumberBytes bytes,
                                int byteCount) override;
    card::ReplyWord readReplyWord(int boardAddress, int axisNumber) override;
    std::uint8_t readInputs(int boardAddress) override;
    void writeOutputs(int boardAddress, std::uint8_t value) override;
    void writeIdle(int boardAddress) override;
    void resynchronise(int boardAddress, int axisNumber) override;
    void settleDelay() override;
    card::FailedWait lastFailedWait() const override { return failedWait_; }

    // --- platform::ChangeForecast ------------------------------------------
    double nextChange() override { return forecast_; }

    // --- platform::WaitSource ------------------------------------------------
    void service(double) override { waited_ = true; }

private:
    RemoteCard(std::unique_ptr<platform::ByteStream> stream, platform::Clock& clock);

    bool start(const ClientSetup& setup, std::string& error);
    // Sends `request` and waits for its reply, at most `limit` seconds;
    // nullopt once the server is lost (then or before).
    std::optional<Answer> exchange(const Request& request, double limit);
    bool writeLine(const std::string& line, double deadline);
    std::optional<std::string> readLine(double deadline);
    void lose(const std::string& why);
    // A byte not taken, with the wait the server says gave it up.
    card::CardStatus notTaken(const Answer& answer);
    // A status of the stand-in for a lost server, noting its failed wait.
    card::CardStatus fromGone(card::CardStatus status);
    std::string childErrorText();

    std::unique_ptr<platform::ByteStream> stream_;  // nullptr once the server is lost
    platform::Clock& clock_;
    std::string input_;
    Greeting greeting_;
    std::string lost_;
    std::function<void(const std::string&)> tellLost_;
    double forecast_ = platform::kNoDeadline;
    EmptyBus noCard_;  // what the console meets once the server is gone
    card::LocalCard gone_;
    card::FailedWait failedWait_ = card::FailedWait::None;
    bool waited_ = false;  // the console waited since its last request
};

}  // namespace cardserver
