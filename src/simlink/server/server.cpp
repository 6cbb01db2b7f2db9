#include "simlink/server/server.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <type_traits>
#include <variant>

#include "card/axes.h"
#include "simlink/server/card_view.h"
#include "simlink/unix_socket.h"

namespace simlink {

namespace {

// A client with unsent bytes is tried again this soon.
constexpr double kRetryInterval = 0.01;
constexpr std::size_t kReadChunk = 4096;
// A wait may end a little before the moment it was given; a state due this
// much later still goes now, in the slot it was due in.
constexpr double kStateSlack = 0.001;

const char kTooManyClients[] = "the live link serves at most 32 clients at once; try again later";
static_assert(kMostClients == 32, "the refusal names the limit");
const char kLineTooLong[] = "a request line is at most 4096 bytes; this one is longer, so the link is closed";
static_assert(kLongestLine == 4096, "the refusal names the limit");

bool anyMoving(const CardView& view) {
    return std::any_of(view.axes.begin(), view.axes.end(),
                       [](const AxisView& axis) { return axis.moving; });
}

}  // namespace

std::unique_ptr<LinkServer> LinkServer::open(const std::string& path,
                                             cardsim::SimulatedCard& card,
                                             platform::Clock& clock, std::string& message) {
    ListenRefusal why = ListenRefusal::None;
    const int listener = listenAt(path, why, message);
    if (listener < 0) return nullptr;
    std::unique_ptr<LinkServer> server(new LinkServer(listener, path, card));
    server->lastSent_ = viewOf(card, clock.elapsed());
    return server;
}

LinkServer::LinkServer(int listener, std::string path, cardsim::SimulatedCard& card)
    : listener_(listener), path_(std::move(path)), card_(card) {
    struct stat made {};
    if (::stat(path_.c_str(), &made) == 0) {
        pathDevice_ = made.st_dev;
        pathInode_ = made.st_ino;
    }
    card_.setListener(this);
    card_.setIoWatcher(this);
}

LinkServer::~LinkServer() {
    card_.setListener(nullptr);
    card_.setIoWatcher(nullptr);
    for (Client& client : clients_) ::close(client.fd);
    if (ownsSocketFile()) ::unlink(path_.c_str());
    ::close(listener_);
}

// Only the socket this server made: another console may have replaced it.
bool LinkServer::ownsSocketFile() const {
    struct stat atPath {};
    return ::stat(path_.c_str(), &atPath) == 0 && atPath.st_dev == pathDevice_ &&
           atPath.st_ino == pathInode_;
}

void LinkServer::removeSocketAfterSignal(void* server) noexcept {
    const auto* self = static_cast<const LinkServer*>(server);
    if (self->ownsSocketFile()) ::unlink(self->path_.c_str());
}

void LinkServer::wakeHandles(std::vector<platform::WaitHandle>& handles) {
    handles.push_back(listener_);
    for (const Client& client : clients_) {
        // A finished one polls readable for ever; a throttled one has more
        // lines waiting, taken at its retry moment.
        if (!client.finished && !client.throttled) handles.push_back(client.fd);
    }
}

double LinkServer::nextDeadline(double now) {
    if (clients_.empty()) return platform::kNoDeadline;
    // A state goes no sooner than its slot. A moving axis changes all the
    // time, so the card is looked at again one interval after the last look;
    // otherwise it changes by itself only at its next event (a program
    // record, a move's end): a program waiting on the inputs costs no
    // wake-ups.
    const double slot = lastStateTime_ + kStateInterval;
    double deadline = platform::kNoDeadline;
    if (!commands_.empty() || !ignored_.empty() || !changes_.empty() || skipped_ > 0 ||
        changesDropped_ > 0) {
        deadline = now;
    } else if (stateHeld_) {
        deadline = slot;
    } else if (axisMoving_) {
        deadline = std::max(slot, lastLook_ + kStateInterval);
    } else {
        deadline = std::max(slot, card_.nextEvent());
    }
    for (const Client& client : clients_) {
        if (!client.out.empty() || client.throttled) {
            deadline = std::min(deadline, now + kRetryInterval);
        }
    }
    return deadline;
}

void LinkServer::service(double now) {
    acceptClients(now);
    for (Client& client : clients_) readFrom(client);
    // The card is brought up to now first: every change until now is held
    // before the state that shows it goes.
    const CardView view = viewOf(card_, now);
    sendEvents();
    sendState(view);
    sendRefusals(now);
    for (Client& client : clients_) {
        flush(client);
        if (client.lostChanges > 0 && client.out.size() <= kLosingBytes) {
            tellLost(client);
            flush(client);
        }
    }
    dropClosed();
}

void LinkServer::commandTaken(const cardsim::TakenCommand& command) {
    if (clients_.empty()) return;
    if (commands_.size() == kMostCommandsHeld) {
        skippedTime_ = commands_.front().time;
        commands_.pop_front();
        ++skipped_;
    }
    commands_.push_back(command);
}

void LinkServer::byteIgnored(const cardsim::IgnoredByte& ignored) {
    if (clients_.empty()) return;
    if (ignored_.size() == kMostCommandsHeld) ignored_.pop_front();
    ignored_.push_back(ignored);
}

void LinkServer::ioChanged(const cardsim::IoChange& change) {
    if (clients_.empty()) return;
    if (changes_.size() == kMostChangesHeld) {
        droppedTime_ = changes_.front().time;
        changes_.pop_front();
        ++changesDropped_;
    }
    changes_.push_back(change);
}

double LinkServer::stamp(double t) {
    lastSentTime_ = std::max(lastSentTime_, t);
    return lastSentTime_;
}

// A client not yet sent its first state gets none of what came before it:
// the state shows it.
void LinkServer::queueToAll(const std::string& line) {
    for (Client& client : clients_) {
        if (!client.wantsState) queue(client, line);
    }
}

void LinkServer::sendEvents() {
    // Each kind is held in the order it happened; they go out merged by
    // time. Those counted away (skipped commands, changes beyond what is
    // held) are told at the time of the latest of them.
    constexpr double kNone = platform::kNoDeadline;
    std::size_t command = 0, ignored = 0, change = 0;
    for (;;) {
        const double skippedAt = skipped_ > 0 ? skippedTime_ : kNone;
        const double droppedAt = changesDropped_ > 0 ? droppedTime_ : kNone;
        const double commandAt = command < commands_.size() ? commands_[command].time : kNone;
        const double ignoredAt = ignored < ignored_.size() ? ignored_[ignored].time : kNone;
        const double changeAt = change < changes_.size() ? changes_[change].time : kNone;
        const double next = std::min({skippedAt, droppedAt, commandAt, ignoredAt, changeAt});
        if (next == kNone) break;
        if (next == skippedAt) {
            queueToAll(encodeSkipped(skipped_, stamp(skippedAt)));
            skipped_ = 0;
        } else if (next == droppedAt) {
            stamp(droppedAt);
            for (Client& client : clients_) {
                if (!client.wantsState) client.lostChanges += changesDropped_;
            }
            changesDropped_ = 0;
        } else if (next == commandAt) {
            CommandView view = viewOf(commands_[command++]);
            view.time = stamp(view.time);
            queueToAll(encodeCommand(view));
        } else if (next == ignoredAt) {
            const cardsim::IgnoredByte& byte = ignored_[ignored++];
            queueToAll(encodeIgnored(
                IgnoredView{stamp(byte.time), std::string(1, card::axisLetter(byte.axisNumber)), byte.byte}));
        } else {
            sendChange(changes_[change++]);
        }
    }
    commands_.clear();
    ignored_.clear();
    changes_.clear();
}

// A client that has fallen behind is sent no change, only the count of
// those it lost, once it has room again.
void LinkServer::sendChange(const cardsim::IoChange& change) {
    const std::string line = encodeIo(
        IoView{stamp(change.time), change.inputsOn, change.outputs, change.forced, change.positions});
    for (Client& client : clients_) {
        if (client.wantsState) continue;
        if (client.out.size() > kLosingBytes) {
            ++client.lostChanges;
            continue;
        }
        if (client.lostChanges > 0) tellLost(client);
        queue(client, line);
    }
}

// The refusals of this look's requests, after everything until now (the
// changes before them, the state): at the time they were made.
void LinkServer::sendRefusals(double now) {
    for (Client& client : clients_) {
        for (const std::string& refusal : client.refusals) {
            queue(client, encodeError(refusal, stamp(now)));
        }
        client.refusals.clear();
    }
}

void LinkServer::tellLost(Client& client) {
    queue(client, encodeLost({client.lostChanges, lastSentTime_}));
    client.lostChanges = 0;
}

void LinkServer::acceptClients(double now) {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;  // none waiting (or a client that gave up at once)
        if (!peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        if (clients_.size() >= kMostClients) {
            // One line into an empty socket buffer: it goes out whole.
            const std::string refusal = encodeError(kTooManyClients, std::max(now, lastSentTime_));
            [[maybe_unused]] const ssize_t sent =
                ::send(fd, refusal.data(), refusal.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        Client client;
        client.fd = fd;
        clients_.push_back(std::move(client));
    }
}

void LinkServer::readFrom(Client& client) {
    client.throttled = false;
    client.linesTaken = 0;
    // The lines already read come first; bytes are read only while the
    // allowance of this service lasts, so a flood stays in its socket.
    if (!takeLines(client)) return;
    char chunk[kReadChunk];
    while (!client.finished && !client.dropped && !client.throttled) {
        const ssize_t got = ::recv(client.fd, chunk, sizeof(chunk), MSG_DONTWAIT);
        if (got == 0) {
            client.finished = true;  // it may still read what it is owed
            return;
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            client.dropped = true;  // the client went away
            return;
        }
        if (got < 0) return;
        client.in.append(chunk, static_cast<std::size_t>(got));
        if (!takeLines(client)) return;
    }
}

// Handles the whole lines held, up to this service's allowance; false when
// the client is dropped or its allowance is used up.
bool LinkServer::takeLines(Client& client) {
    std::size_t start = 0;
    for (std::size_t end; !client.dropped && (end = client.in.find('\n', start)) != std::string::npos;
         start = end + 1) {
        if (client.linesTaken == kMostLinesPerService) {
            client.throttled = true;
            break;
        }
        if (end - start > kLongestLine) {
            refuseLongLine(client);
            return false;
        }
        handleLine(client, client.in.substr(start, end - start));
        ++client.linesTaken;
    }
    client.in.erase(0, start);
    if (client.in.size() > kLongestLine && client.in.find('\n') == std::string::npos) {
        refuseLongLine(client);
    }
    return !client.dropped && !client.finished && !client.throttled;
}

// A line longer than any request: the client is told so and closed once
// the line is sent; nothing more of it is read.
void LinkServer::refuseLongLine(Client& client) {
    client.in.clear();
    client.in.shrink_to_fit();
    client.refusals.emplace_back(kLineTooLong);
    client.finished = true;
}

void LinkServer::handleLine(Client& client, const std::string& line) {
    std::string text = line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos) return;  // blank line
    const Request request = parseRequest(text);
    if (const auto* refusal = std::get_if<std::string>(&request)) {
        client.refusals.push_back(*refusal);
        return;
    }
    std::visit(
        [this](const auto& change) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(change)>, std::string>) {
                apply(change, card_);
            }
        },
        request);
}

void LinkServer::sendState(const CardView& now) {
    if (clients_.empty()) return;
    CardView view = now;
    lastLook_ = now.time;
    axisMoving_ = anyMoving(view);
    const bool changed = !view.sameCard(lastSent_);
    const double slot = lastStateTime_ + kStateInterval;
    const bool due = now.time >= slot - kStateSlack;
    // A change is stamped with the card's time of it (a move's end, an
    // input set), not with the moment it is sent; while an axis moves, the
    // change is its position now. Never before a message already sent.
    if (changed && !axisMoving_) view.time = std::min(now.time, card_.lastChange());
    stateHeld_ = changed && !due;
    const bool anyNew = std::any_of(clients_.begin(), clients_.end(),
                                    [](const Client& client) { return client.wantsState; });
    if (!(changed && due) && !anyNew) return;
    view.time = stamp(view.time);
    const std::string line = encodeState(view);
    for (Client& client : clients_) {
        if (client.wantsState || (changed && due)) queue(client, line);
        if (client.wantsState && !machine_.inputs.empty()) queue(client, encodeMachine(machine_));
        client.wantsState = false;
    }
    if (changed && due) {
        lastSent_ = view;
        lastStateTime_ = std::max(now.time, slot);
    }
}

void LinkServer::queue(Client& client, const std::string& line) {
    if (client.dropped) return;
    client.out += line;
    if (client.out.size() > kMostBytesHeld) client.dropped = true;  // it stopped reading
}

void LinkServer::flush(Client& client) {
    while (!client.dropped && !client.out.empty()) {
        const ssize_t sent =
            ::send(client.fd, client.out.data(), client.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) client.dropped = true;
            return;
        }
        client.out.erase(0, static_cast<std::size_t>(sent));
    }
}

void LinkServer::dropClosed() {
    const auto gone = std::remove_if(clients_.begin(), clients_.end(), [](const Client& client) {
        const bool goes = client.dropped || (client.finished && client.out.empty());
        if (goes) ::close(client.fd);
        return goes;
    });
    clients_.erase(gone, clients_.end());
}

}  // namespace simlink
