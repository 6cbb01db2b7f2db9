/*
 * Runs the conversation with one console: bytes are read into the connection's buffer, cut into
 * lines, and each request goes to the service, whose reply is sent back. run() loops over taking
 * in, handling, trace writing and idling. The clock's waits can call service() in between, even
 * while a request is being answered, so connection_ may be gone after a call that waits and must
 * be tested again. A connection starts with the server's greeting and the console's hello;
 * requests count only after that.
 */
#include "cardserver/server.h"

#include <variant>

namespace cardserver {

namespace {

// A client that sends without waiting for replies fills the buffer no
// further than this; the rest stays in its socket.
constexpr std::size_t kMostBytesRead = 2 * kLongestLine;

}  // namespace

CardServer::CardServer(CardService& service, Greeting greeting)
    : service_(service), greeting_(std::move(greeting)) {}

std::unique_ptr<CardServer> CardServer::listening(CardService& service, Greeting greeting,
                                                  int listenFd, std::string path) {
    // The constructor is private, which make_unique cannot reach.
    std::unique_ptr<CardServer> server(new CardServer(service, std::move(greeting)));
    server->listener_ = platform::unixListener(listenFd, std::move(path));
    return server;
}

std::unique_ptr<CardServer> CardServer::onStandardStreams(CardService& service, Greeting greeting) {
    std::unique_ptr<CardServer> server(new CardServer(service, std::move(greeting)));
    // Set before the greeting is sent: if that fails, close() then marks the server as ended and
    // run() returns on its first pass.
    server->standardStreams_ = true;
    auto connection = std::make_unique<Connection>();
    connection->stream = platform::standardStreams();
    server->connection_ = std::move(connection);
    if (!server->send(*server->connection_, formatGreeting(server->greeting_))) server->close();
    return server;
}

// Tells the service that a console still connected is gone, so the service must outlive the
// server.
CardServer::~CardServer() { close(); }

void CardServer::run(platform::Clock& clock, const std::function<bool()>& stop) {
    platform::WaitRegistration registered(clock.waits(), *this);
    for (;;) {
        pump();
        // Cleared after pump() and before `stop` is asked: a connection taken during the idle
        // below keeps holdsInput() true until this pass, which then looks at `stop`.
        arrived_ = false;
        handleLines();
        if (ended_ || stop()) return;
        const double traceDue = service_.traceDue();
        if (traceDue <= clock.elapsed()) {
            service_.writeOutTrace();
            // Goes round again instead of idling, so input that came during the writing is handled
            // first.
            continue;
        }
        clock.idle(traceDue == platform::kNoDeadline ? platform::WaitFor::key()
                                                     : platform::WaitFor::until(traceDue, true));
    }
}

void CardServer::wakeHandles(std::vector<platform::WaitHandle>& handles) {
    if (listener_) handles.push_back(listener_->readable());
    if (connection_) handles.push_back(connection_->stream->readable());
}

bool CardServer::holdsInput() {
    // Half a line does not count, as nothing can be done with it until more bytes come.
    return arrived_ || (connection_ && connection_->input.find('\n') != std::string::npos);
}

// Only takes in connections and bytes. Lines are left to run(), so a wait inside one request
// cannot start another.
void CardServer::service(double) { pump(); }

void CardServer::acceptWaiting() {
    if (!listener_ || running_) return;
    for (;;) {
        Connection arrived;
        arrived.stream = listener_->accept();
        if (!arrived.stream) return;
        // Set for a newcomer that is about to be refused as well, since its arrival may equally
        // have ended the wait.
        arrived_ = true;
        // A console that went just before the newcomer came is seen gone
        // first, so one that reconnects at once is not refused.
        readWaiting();
        if (connection_) {
            // The card has its console: the newcomer hears who holds it.
            send(arrived, formatRefusal({Fault::Busy, "the card is held by " + connection_->stream->peer()}));
            continue;
        }
        connection_ = std::make_unique<Connection>(std::move(arrived));
        if (!send(*connection_, formatGreeting(greeting_))) close();
    }
}

void CardServer::readWaiting() {
    // Ends when the stream has nothing more for now, when it fails, or when the buffer is full;
    // `room` keeps the buffer from passing its limit.
    while (connection_ && connection_->input.size() < kMostBytesRead) {
        char bytes[kMostBytesRead];
        const std::size_t room = kMostBytesRead - connection_->input.size();
        const platform::StreamResult got = connection_->stream->read(bytes, room);
        if (got.count > 0) {
            connection_->input.append(bytes, got.count);
            continue;
        }
        if (!got.failed()) return;
        // The console is gone; whatever half line it left never reaches the card.
        close();
        return;
    }
}

void CardServer::handleLines() {
    while (connection_) {
        std::string& input = connection_->input;
        const std::size_t end = input.find('\n');
        if (end == std::string::npos) {
            // 128 bytes without a newline would make at least 129 with it. With 127 the newline
            // can still come and the line is allowed.
            if (input.size() >= kLongestLine) {
                refuse({Fault::TooLong, "a line is longer than " + std::to_string(kLongestLine) +
                                            " bytes"},
                       true);
            }
            return;
        }
        // Copied out and erased before handling, because handle() may close the connection and
        // destroy the buffer `input` refers to. The loop tests connection_ afresh each time.
        std::string line = input.substr(0, end);
        input.erase(0, end + 1);
        // A line ended by a carriage return and newline is taken too; words() would refuse the
        // carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        handle(line);
    }
}

void CardServer::handle(const std::string& line) {
    Connection& c = *connection_;
    if (!c.greeted) {
        const std::optional<Hello> hello = parseHello(line);
        if (!hello) {
            refuse({Fault::Protocol, "the first line is not a console's hello"}, true);
            return;
        }
        if (hello->protocol != kProtocolVersion) {
            refuse({Fault::Protocol, "indexcon-card " + greeting_.version + " speaks protocol " +
                                         std::to_string(kProtocolVersion) + ", the console (indexcon " +
                                         hello->version + ") protocol " +
                                         std::to_string(hello->protocol)},
                   true);
            return;
        }
        // An accepted hello gets no reply, and bytes behind it are not tested here, so a console
        // may send its first request along with it.
        c.greeted = true;
        return;
    }
    // One request, one reply: a console waits for each reply before it
    // sends its next request, so bytes behind a request are a flood.
    if (!c.input.empty()) {
        refuse({Fault::Flood, "a request came before the reply to the last"}, true);
        return;
    }
    std::variant<Request, Refusal> parsed = parseRequest(line);
    if (const Refusal* refused = std::get_if<Refusal>(&parsed)) {
        // After a malformed or out-of-range request the connection stays open for the next one.
        refuse(*refused, refused->fault == Fault::TooLong);
        return;
    }
    // While this is set, service() still reads from the console but accepts no newcomer. That
    // reading may find the console gone and close the connection, so `c` must not be used after
    // the answer.
    running_ = true;
    const std::string reply = service_.answer(std::get<Request>(parsed));
    running_ = false;
    if (!connection_) return;  // lost while the card was busy: the reply has nobody to go to
    // Read before the reply goes out: bytes here by now were sent without waiting for it. After
    // the send they could be a proper next request. The reply is still sent, and the flood refusal
    // follows it.
    readWaiting();
    if (!connection_) return;
    if (!send(*connection_, reply)) {
        close();
        return;
    }
    if (!connection_->input.empty()) {
        refuse({Fault::Flood, "a request came before the reply to the last"}, true);
    }
}

void CardServer::refuse(const Refusal& refusal, bool closeAfter) {
    if (!connection_) return;
    const bool sent = send(*connection_, formatRefusal(refusal));
    if (!sent || closeAfter) close();
}

// Leaves closing to the caller, since `to` may be a newcomer that never became connection_. On
// false, part of the line may already have gone out.
bool CardServer::send(Connection& to, const std::string& line) {
    const std::string bytes = line + "\n";
    std::size_t done = 0;
    while (done < bytes.size()) {
        const platform::StreamResult put = to.stream->write(std::string_view(bytes).substr(done));
        // A socket that cannot take one line holds replies its console never read.
        if (put.failed() || put.count == 0) return false;
        done += put.count;
    }
    return true;
}

// Does nothing without a connection, so the service is told once for each. On standard streams the
// end of the connection also ends run(); with a listener the next console can be taken.
void CardServer::close() {
    if (!connection_) return;
    service_.consoleGone();
    connection_.reset();
    if (standardStreams_) ended_ = true;
}

}  // namespace cardserver
