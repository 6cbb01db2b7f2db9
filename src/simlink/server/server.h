// The live link's server: serves the simulated card on a Unix socket to any
// number of clients, from the console's own waits (a platform::WaitSource,
// so no second thread touches the card). It never blocks: a client that
// stops reading is disconnected; one that sends a line longer than
// kLongestLine is sent an error line saying so and disconnected.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cardsim/simulated_card.h"
#include "platform/clock.h"
#include "platform/wait_source.h"
#include "simlink/protocol.h"

namespace simlink {

// At most this many state messages a second go to each client; a change
// that comes sooner is sent when the interval is up, never held back longer.
inline constexpr double kStateInterval = 1.0 / 50.0;
// A client whose unsent messages pass this many bytes has stopped reading.
inline constexpr std::size_t kMostBytesHeld = 1 << 20;
// Commands held for the log between two services (the busy console is
// serviced every 50 ms, so at most about 10000 a second reach a client, more
// than any log can show); more are counted and reported as skipped, so a
// flood of commands costs the console little and its clients' memory none.
inline constexpr std::size_t kMostCommandsHeld = 512;
// Input and output changes held between two services (a signal faster
// than about 80 kHz); more are counted and each client told how many it lost.
inline constexpr std::size_t kMostChangesHeld = 4096;
// A client with more unsent bytes than this is sent no more changes until
// it has read them; it is told how many it lost.
inline constexpr std::size_t kLosingBytes = kMostBytesHeld / 2;
// Clients served at once; one more is sent an error line saying so and is
// closed.
inline constexpr std::size_t kMostClients = 32;
// Request lines taken from one client in one service; the rest wait in its
// socket for the next. A client that writes without pause thus costs the
// console a bounded share, and the run and the keys go on.
inline constexpr std::size_t kMostLinesPerService = 64;

class LinkServer final : public platform::WaitSource,
                         public cardsim::CardListener,
                         public cardsim::IoWatcher {
public:
    // Listens at `path` and watches `card`; nullptr with `message` set when
    // it cannot (the path is served by a live console, or not usable). The
    // caller registers the server with the clock's waits.
    static std::unique_ptr<LinkServer> open(const std::string& path,
                                            cardsim::SimulatedCard& card, platform::Clock& clock,
                                            std::string& message);
    // Stops watching the card, disconnects every client, removes the socket.
    ~LinkServer() override;
    LinkServer(const LinkServer&) = delete;
    LinkServer& operator=(const LinkServer&) = delete;

    // --- platform::WaitSource --------------------------------------------
    void wakeHandles(std::vector<platform::WaitHandle>& handles) override;
    double nextDeadline(double now) override;
    void service(double now) override;

    // --- cardsim::CardListener -------------------------------------------
    void commandTaken(const cardsim::TakenCommand& command) override;
    void byteIgnored(const cardsim::IgnoredByte& ignored) override;
    // --- cardsim::IoWatcher ----------------------------------------------
    void ioChanged(const cardsim::IoChange& change) override;

    std::size_t clientCount() const { return clients_.size(); }
    // The bench machine behind the card, told to each client after its
    // first state (none is told when it has no inputs).
    void describeMachine(MachineView machine) { machine_ = std::move(machine); }

    // Removes the socket file, if it is still this server's; for the
    // handlers of the signals that end the console (async-signal-safe:
    // stat and unlink only, on a path made before).
    static void removeSocketAfterSignal(void* server) noexcept;

private:
    struct Client {
        int fd = -1;
        std::string in;   // bytes of a line not yet ended
        std::string out;  // bytes not yet sent
        bool wantsState = true;
        bool finished = false;  // the client sent all it will; it goes once answered
        bool dropped = false;
        std::size_t linesTaken = 0;  // in this service
        bool throttled = false;  // its lines for this service are taken; more wait
        long lostChanges = 0;     // changes not sent to it since it last was told
        std::vector<std::string> refusals;  // of its requests, sent after the state
    };

    LinkServer(int listener, std::string path, cardsim::SimulatedCard& card);
    void acceptClients(double now);
    // Sends the commands, ignored bytes and changes held, in time order.
    void sendEvents();
    void sendChange(const cardsim::IoChange& change);
    void tellLost(Client& client);
    void sendRefusals(double now);
    void queueToAll(const std::string& line);
    // The time a message of time `t` goes out with: never before one sent.
    double stamp(double t);
    void readFrom(Client& client);
    bool takeLines(Client& client);
    bool ownsSocketFile() const;
    void handleLine(Client& client, const std::string& line);
    void refuseLongLine(Client& client);
    void sendState(const CardView& now);
    void flush(Client& client);
    void dropClosed();
    void queue(Client& client, const std::string& line);

    int listener_;
    std::string path_;
    // The socket file this server made, so that it never removes another's.
    unsigned long long pathDevice_ = 0;
    unsigned long long pathInode_ = 0;
    cardsim::SimulatedCard& card_;
    std::vector<Client> clients_;
    std::deque<cardsim::TakenCommand> commands_;
    std::deque<cardsim::IgnoredByte> ignored_;  // sent with the commands, as few held
    std::deque<cardsim::IoChange> changes_;
    long skipped_ = 0;
    double skippedTime_ = 0.0;  // of the latest command skipped
    long changesDropped_ = 0;   // changes beyond kMostChangesHeld since the last service
    double droppedTime_ = 0.0;  // of the latest of them
    double lastSentTime_ = 0.0;  // the latest time a message went out with
    CardView lastSent_;
    MachineView machine_;
    double lastStateTime_ = -1.0;  // the slot of the last state sent
    double lastLook_ = -1.0;       // when the card was last looked at
    bool stateHeld_ = false;   // a change waits for the interval
    bool axisMoving_ = false;  // a position changes by itself
};

}  // namespace simlink
