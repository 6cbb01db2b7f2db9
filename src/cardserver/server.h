// The card server's connections: one console at a time, on a Unix socket
// or on standard input and output (a session of ssh), served from the
// server's own waits so that the simulated card's live link is served
// beside it. The protocol is protocol.h's; every line is checked before
// anything reaches the card, and a client that breaks the protocol's
// rules (a line too long, a request before the reply to the last) is
// sent an error and closed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardserver/card_service.h"
#include "cardserver/protocol.h"
#include "platform/byte_stream.h"
#include "platform/clock.h"
#include "platform/wait_source.h"

namespace cardserver {

class CardServer final : public platform::WaitSource {
public:
    // Serves the consoles that connect to `listenFd` (a listening,
    // non-blocking Unix socket at `path`, which the server then owns and
    // removes when it ends), one at a time.
    static std::unique_ptr<CardServer> listening(CardService& service, Greeting greeting,
                                                 int listenFd, std::string path);
    // Serves the one connection on standard input and output.
    static std::unique_ptr<CardServer> onStandardStreams(CardService& service, Greeting greeting);
    ~CardServer() override;
    CardServer(const CardServer&) = delete;
    CardServer& operator=(const CardServer&) = delete;

    // Serves until the connection on standard streams ends or, between
    // two requests, `stop` says so (a signal). Every wait in between goes
    // through `clock`.
    void run(platform::Clock& clock, const std::function<bool()>& stop);

    // --- platform::WaitSource --------------------------------------------
    void wakeHandles(std::vector<platform::WaitHandle>& handles) override;
    bool holdsInput() override;
    void service(double now) override;

private:
    struct Connection {
        std::unique_ptr<platform::ByteStream> stream;
        std::string input;
        bool greeted = false;  // its hello was taken
    };

    CardServer(CardService& service, Greeting greeting);

    void acceptWaiting();
    void readWaiting();
    void pump() {
        acceptWaiting();
        readWaiting();
    }
    void handleLines();
    void handle(const std::string& line);
    void refuse(const Refusal& refusal, bool close);
    bool send(Connection& to, const std::string& line);
    void close();

    CardService& service_;
    Greeting greeting_;
    std::unique_ptr<platform::StreamListener> listener_;
    std::unique_ptr<Connection> connection_;
    bool standardStreams_ = false;
    bool ended_ = false;
    // A request is being run: a console that connects meanwhile waits in
    // the queue until its reply has gone.
    bool running_ = false;
    // A connection was taken since run() last looked at `stop`: the wait
    // that took it while it serviced the server ends, so that a stop whose
    // only wake-up was that connection is seen.
    bool arrived_ = false;
};

}  // namespace cardserver
