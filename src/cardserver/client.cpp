/*
 * Carries out card operations by sending each as a request line over a byte stream and waiting for
 * the one reply line before going on. A RemoteCard is made by overUnixSocket() or overCommand(),
 * which hand it out only after start() has exchanged greeting and hello. The operations go through
 * exchange(), which uses writeLine() and readLine() under one deadline. Any failure there ends in
 * lose(), which drops the stream for good; operations that must still give a result then take it
 * from gone_, a local card on an empty bus.
 */
#include "cardserver/client.h"

#include <variant>

namespace cardserver {

namespace {

// What the network may add to an operation's own time beside the card
// before the console gives the server up.
constexpr double kNetworkAllowance = 5.0;

// The longest an operation takes beside the card, its waits all run out.
double cardTime(const Request& r) {
    // These bounds become part of the request's deadline, so a card that lets its waits run out is
    // reported as timed out by the server rather than the server being taken for lost.
    switch (r.operation) {
        case Operation::Text:
            // Each letter may use up both waits, so the bound grows with the text: three letters
            // allow three times their sum.
            return static_cast<double>(r.text.size()) *
                   (card::kHandshakeWaitBound + card::kTextWaitLimit);
        case Operation::Number: return 2.0 * 2.0 * card::kHandshakeWaitBound;
        case Operation::Reply: return 6.0 * card::kReplyWaitBound;
        case Operation::Resync: return 12 * 0.1;
        case Operation::Settle: return 0.1;
        // Poll, Inputs, Outputs and Idle have no waits counted here, which leaves them the network
        // allowance of 5 s alone.
        default: return 0.0;
    }
}

}  // namespace

namespace {

// PuTTY's plink (and TortoisePlink) takes its own options: -batch for
// OpenSSH's BatchMode, -P for the port, and no "--".
bool isPlink(const std::string& sshProgram) {
    // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so a bare program name
    // is kept whole. "C:\tools\PLINK.EXE" becomes "PLINK.EXE", then "plink" after the two steps
    // below.
    std::string name = sshProgram.substr(sshProgram.find_last_of("/\\") + 1);
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return name == "plink" || name == "tortoiseplink";
}

}  // namespace

std::vector<std::string> sshCommand(const std::string& sshProgram, const std::string& user,
                                    const std::string& host, int port) {
    const bool plink = isPlink(sshProgram);
    std::vector<std::string> command{sshProgram};
    if (plink) {
        command.push_back("-batch");
    } else {
        command.push_back("-o");
        command.push_back("BatchMode=yes");
    }
    if (port != 0) {
        command.push_back(plink ? "-P" : "-p");
        command.push_back(std::to_string(port));
    }
    // "--" ends ssh's options: a host name can never be taken for one
    // (plink has no "--"; a host never starts with '-', the console's
    // options refuse it).
    if (!plink) command.push_back("--");
    // The destination has to come before the remote command. With ssh, user "ann", host "lab" and
    // port 2222 the whole is: ssh -o BatchMode=yes -p 2222 -- ann@lab indexcon-card --stdio.
    command.push_back(user.empty() ? host : user + "@" + host);
    command.push_back("indexcon-card");
    command.push_back("--stdio");
    return command;
}

// gone_ works on noCard_, so noCard_ must stay declared before it in the class: members are built
// in that order and destroyed in reverse.
RemoteCard::RemoteCard(std::unique_ptr<platform::ByteStream> stream, platform::Clock& clock)
    : stream_(std::move(stream)), clock_(clock), gone_(noCard_, clock) {
    clock_.waits().add(*this);
}

// Without this the clock's waits would go on calling service() on a destroyed object.
RemoteCard::~RemoteCard() { clock_.waits().remove(*this); }

std::unique_ptr<RemoteCard> RemoteCard::overUnixSocket(const std::string& path,
                                                       platform::Clock& clock,
                                                       const ClientSetup& setup,
                                                       std::string& error) {
    std::unique_ptr<platform::ByteStream> stream = platform::connectUnixSocket(path, error);
    if (!stream) return nullptr;
    // The constructor is private, so std::make_unique cannot be used here.
    std::unique_ptr<RemoteCard> remote(new RemoteCard(std::move(stream), clock));
    if (!remote->start(setup, error)) {
        error = "the card server at " + path + ": " + error;
        return nullptr;
    }
    return remote;
}

std::unique_ptr<RemoteCard> RemoteCard::overCommand(const std::vector<std::string>& command,
                                                    platform::Clock& clock,
                                                    const ClientSetup& setup, std::string& error) {
    if (command.empty()) {
        error = "no command to reach the card server";
        return nullptr;
    }
    std::unique_ptr<platform::ByteStream> stream = platform::runConnected(command, error);
    if (!stream) return nullptr;
    std::unique_ptr<RemoteCard> remote(new RemoteCard(std::move(stream), clock));
    if (!remote->start(setup, error)) {
        // This adds the command's own words when start() failed with the stream still open, as on
        // a protocol mismatch. If the failure went through lose(), the stream is gone and this is
        // empty, but the reason already carries them.
        const std::string said = remote->childErrorText();
        error = "the card server through " + command[0] + ": " + error + (said.empty() ? "" : " (" + said + ")");
        return nullptr;
    }
    return remote;
}

bool RemoteCard::start(const ClientSetup& setup, std::string& error) {
    // The greeting is read before the hello goes: a server that refuses the
    // console says why and closes, and its words must not be lost to a
    // write on a closed connection.
    const double deadline = clock_.elapsed() + setup.greetingLimit;
    const std::optional<std::string> line = readLine(deadline);
    if (!line) {
        error = lost_.empty() ? "no greeting" : lost_;
        return false;
    }
    if (line->rfind("error ", 0) == 0) {
        // No request has been sent yet, so Settle only fills the operation argument; what matters
        // is the refusal's message.
        const std::variant<Answer, Refusal> said = parseReply(Operation::Settle, *line);
        error = std::get<Refusal>(said).message;
        return false;
    }
    const std::optional<Greeting> greeting = parseGreeting(*line);
    if (!greeting) {
        error = "its greeting is not understood: " + line->substr(0, 80);
        return false;
    }
    // Only an equal number is accepted; neither side falls back to an older protocol.
    if (greeting->protocol != kProtocolVersion) {
        error = "indexcon-card " + greeting->version + " speaks protocol " +
                std::to_string(greeting->protocol) + ", this console (indexcon " +
                setup.consoleVersion + ") protocol " + std::to_string(kProtocolVersion);
        return false;
    }
    if (!writeLine(formatHello({setup.consoleVersion, kProtocolVersion}), deadline)) {
        error = "it closed the connection";
        return false;
    }
    // Kept only once the hello is written; forecasts() relies on the card kind in it.
    greeting_ = *greeting;
    return true;
}

// Gives the last line the far end wrote to its error output, cut to 120 characters. Trailing line
// ends are removed first, or the last line would come out empty: "one\ntwo\n" gives "two".
std::string RemoteCard::childErrorText() {
    if (!stream_) return {};
    std::string text = stream_->farEndErrors();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const std::size_t lastLine = text.rfind('\n');
    if (lastLine != std::string::npos) text = text.substr(lastLine + 1);
    if (text.size() > 120) text = text.substr(0, 120);
    return text;
}

// Ends the connection; the first reason stands and later calls do nothing. The far end's error
// text must be fetched before the stream is reset. The callback comes last, so that it finds lost_
// set, the forecast cleared and the stream closed.
void RemoteCard::lose(const std::string& why) {
    if (!lost_.empty()) return;
    const std::string said = childErrorText();
    lost_ = said.empty() ? why : why + " (" + said + ")";
    forecast_ = platform::kNoDeadline;
    stream_.reset();
    if (tellLost_) tellLost_(lost_);
}

// Writes the line and its newline, going on after partial writes: if 10 of 25 bytes are taken, the
// next turn offers the other 15. The deadline is looked at only when a write took nothing.
bool RemoteCard::writeLine(const std::string& line, double deadline) {
    const std::string bytes = line + "\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (!stream_) return false;
        const platform::StreamResult put = stream_->write(std::string_view(bytes).substr(done));
        if (put.failed()) {
            lose("the connection to the card server broke: " +
                 (put.error.empty() ? std::string("it closed") : put.error));
            return false;
        }
        done += put.count;
        if (put.count > 0) continue;
        const double left = deadline - clock_.elapsed();
        if (left <= 0) {
            lose("the card server took no request for too long");
            return false;
        }
        stream_->awaitWritable(left);
    }
    return true;
}

// Takes one line off input_, reading more as needed. Bytes after the newline stay in input_ for
// the next call, so input is not lost when several lines arrive together. nullopt means the server
// is lost.
std::optional<std::string> RemoteCard::readLine(double deadline) {
    for (;;) {
        if (!stream_) return std::nullopt;
        const std::size_t end = input_.find('\n');
        if (end != std::string::npos) {
            std::string line = input_.substr(0, end);
            input_.erase(0, end + 1);
            return line;
        }
        // No newline was found above, so a full buffer can only be an overlong line. The test also
        // keeps the read size below at least 1 and input_ within kLongestLine.
        if (input_.size() >= kLongestLine) {
            lose("the card server sent a line longer than the protocol allows");
            return std::nullopt;
        }
        char bytes[kLongestLine];
        const platform::StreamResult got = stream_->read(bytes, kLongestLine - input_.size());
        // Bytes are used before the closed flag is looked at, so a last line sent just before
        // closing is still delivered.
        if (got.count > 0) {
            input_.append(bytes, got.count);
            continue;
        }
        if (got.closed) {
            lose("the card server closed the connection");
            return std::nullopt;
        }
        if (!got.error.empty()) {
            lose("the connection to the card server broke: " + got.error);
            return std::nullopt;
        }
        const double left = deadline - clock_.elapsed();
        if (left <= 0) {
            lose("the card server did not answer in time");
            return std::nullopt;
        }
        stream_->awaitReadable(left);
    }
}

// Requests and replies carry no matching number here: the next line read is taken as this
// request's reply. That holds because one request is out at a time, and a request that runs past
// its deadline loses the server, so a late reply cannot be taken for a later request's.
std::optional<Answer> RemoteCard::exchange(const Request& request, double limit) {
    if (!lost_.empty()) return std::nullopt;
    const double deadline = clock_.elapsed() + limit;
    Request marked = request;
    marked.waited = waited_;
    // Cleared as the mark is moved into the request, so each wait is reported once; a wait noted
    // after this point goes with the next request.
    waited_ = false;
    if (!writeLine(formatRequest(marked), deadline)) return std::nullopt;
    const std::optional<std::string> line = readLine(deadline);
    if (!line) return std::nullopt;
    std::variant<Answer, Refusal> reply = parseReply(request.operation, *line);
    if (const Refusal* refused = std::get_if<Refusal>(&reply)) {
        lose("the card server refused a request: " + std::string(faultName(refused->fault)) + " " +
             refused->message);
        return std::nullopt;
    }
    Answer& answer = std::get<Answer>(reply);
    // The server sends the time left, which is turned into a reading of this clock: 0.4 received
    // at 3.1 gives 3.5. A reply without one clears the old forecast.
    forecast_ = answer.nextChange ? clock_.elapsed() + *answer.nextChange : platform::kNoDeadline;
    return answer;
}

namespace {
// Operations on a whole board leave the axis at 0.
Request request(Operation operation, int board, int axis = 0) {
    Request r;
    r.operation = operation;
    r.board = board;
    r.axis = axis;
    return r;
}
}  // namespace

// Any value other than Ready is noted as Acknowledge, so after a byte not taken failedWait_ is not
// left at None.
card::CardStatus RemoteCard::notTaken(const Answer& answer) {
    failedWait_ = answer.second == static_cast<int>(card::FailedWait::Ready) ? card::FailedWait::Ready
                                                                             : card::FailedWait::Acknowledge;
    return card::kTimedOut;
}

// A successful status leaves the last noted wait as it was.
card::CardStatus RemoteCard::fromGone(card::CardStatus status) {
    if (status != card::kDone) failedWait_ = gone_.lastFailedWait();
    return status;
}

// The lost server shows as an empty exchange, and the poll is then made on the empty bus; the
// operations below that return a value follow the same pattern.
int RemoteCard::pollBusy(int boardAddress, int axisNumber) {
    const Request r = request(Operation::Poll, boardAddress, axisNumber);
    if (auto a = exchange(r, cardTime(r) + kNetworkAllowance)) return a->first;
    return gone_.pollBusy(boardAddress, axisNumber);
}

card::CardStatus RemoteCard::sendText(int boardAddress, int axisNumber, std::string_view text) {
    // Sent in parts the protocol carries; the card takes them as one text.
    while (!text.empty()) {
        // Each part has its own deadline, sized by its own letters, and the next goes out only
        // after the card has taken this one. An empty text sends nothing and counts as done.
        Request r = request(Operation::Text, boardAddress, axisNumber);
        r.text = std::string(text.substr(0, kMostLetters));
        text.remove_prefix(r.text.size());
        std::optional<Answer> a = exchange(r, cardTime(r) + kNetworkAllowance);
        // This part was already cut from `text`, so it is put back in front: with "ABC" in hand
        // and "DE" left, the empty bus is given "ABCDE". Parts already taken are not repeated.
        if (!a) return fromGone(gone_.sendText(boardAddress, axisNumber, r.text + std::string(text)));
        if (a->first != card::kDone) return notTaken(*a);
    }
    return card::kDone;
}

card::CardStatus RemoteCard::sendNumber(int boardAddress, int axisNumber, card::NumberBytes bytes,
                                        int byteCount) {
    Request r = request(Operation::Number, boardAddress, axisNumber);
    r.byteCount = byteCount;
    r.low = bytes.low;
    r.high = bytes.high;
    if (auto a = exchange(r, cardTime(r) + kNetworkAllowance)) {
        return a->first == card::kDone ? card::kDone : notTaken(*a);
    }
    return fromGone(gone_.sendNumber(boardAddress, axisNumber, bytes, byteCount));
}

card::ReplyWord RemoteCard::readReplyWord(int boardAddress, int axisNumber) {
    const Request r = request(Operation::Reply, boardAddress, axisNumber);
    if (auto a = exchange(r, cardTime(r) + kNetworkAllowance)) {
        // The reply carries the status first and the word second; ReplyWord takes them the other
        // way round.
        return {static_cast<std::uint16_t>(a->second), a->first};
    }
    return gone_.readReplyWord(boardAddress, axisNumber);
}

std::uint8_t RemoteCard::readInputs(int boardAddress) {
    const Request r = request(Operation::Inputs, boardAddress);
    if (auto a = exchange(r, kNetworkAllowance)) return static_cast<std::uint8_t>(a->first);
    return gone_.readInputs(boardAddress);
}

void RemoteCard::writeOutputs(int boardAddress, std::uint8_t value) {
    Request r = request(Operation::Outputs, boardAddress);
    r.value = value;
    // The reply is awaited but not used. Nothing is done for a lost server, since a write to an
    // empty bus has no effect.
    exchange(r, kNetworkAllowance);
}

void RemoteCard::writeIdle(int boardAddress) {
    exchange(request(Operation::Idle, boardAddress), kNetworkAllowance);
}

void RemoteCard::resynchronise(int boardAddress, int axisNumber) {
    const Request r = request(Operation::Resync, boardAddress, axisNumber);
    // A lost server leaves the resynchronising to the local card, on the empty bus.
    if (!exchange(r, cardTime(r) + kNetworkAllowance)) gone_.resynchronise(boardAddress, axisNumber);
}

void RemoteCard::settleDelay() {
    // Board 0 only fills the field; settling concerns no particular board.
    const Request r = request(Operation::Settle, 0);
    if (!exchange(r, cardTime(r) + kNetworkAllowance)) gone_.settleDelay();
}

}  // namespace cardserver
