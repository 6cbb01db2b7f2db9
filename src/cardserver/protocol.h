// The card server's protocol: one request and one reply for each of the
// card link's operations, as text lines (docs/card-server-protocol.md).
// Pure functions, shared by the server and the console's client; nothing
// here touches a port or a socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace cardserver {

// Raised whenever a message changes so that the other side's old form no
// longer understands it; both sides refuse a peer of another number.
inline constexpr int kProtocolVersion = 1;
// The longest line either side sends or takes, its newline included.
inline constexpr std::size_t kLongestLine = 128;
// The most letters one text request carries.
inline constexpr std::size_t kMostLetters = 16;
// The highest board address a request may name (its eight ports fit).
inline constexpr int kHighestBoardAddress = 0xFFF8;

// The first line the server sends on every connection.
struct Greeting {
    std::string version;  // the server program's own
    int protocol = 0;
    std::string cardKind;  // "sim" or "ports"
    std::uint16_t base = 0;
};
// The first line the console sends.
struct Hello {
    std::string version;
    int protocol = 0;
};

std::string formatGreeting(const Greeting& greeting);
std::string formatHello(const Hello& hello);
// Any protocol number is taken, so that a mismatch can be named.
std::optional<Greeting> parseGreeting(std::string_view line);
std::optional<Hello> parseHello(std::string_view line);

enum class Operation { Poll, Text, Number, Reply, Inputs, Outputs, Idle, Resync, Settle };

// One request. Fields a request does not use stay at their defaults.
struct Request {
    Operation operation = Operation::Settle;
    int board = 0;  // 0 .. kHighestBoardAddress
    int axis = 0;   // 1 (A) or 2 (B)
    std::string text;  // Text: 1 .. kMostLetters bytes
    int byteCount = 0;  // Number: 1 or 2
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    std::uint8_t value = 0;  // Outputs
    // The console waited (serviced its waits) since its last request: the
    // server writes out its trace before it runs this one, where a console
    // on its own card writes out its trace, so the two traces are cut into
    // lines alike.
    bool waited = false;
};

// Why a line was refused: the code names the class of fault, the message
// says what was wrong. A client that sends `TooLong` or `Flood` is closed.
enum class Fault { Malformed, Range, TooLong, Flood, Protocol, Busy };
struct Refusal {
    Fault fault = Fault::Malformed;
    std::string message;
};
std::string_view faultName(Fault fault);

// The line of a request, without its newline.
std::string formatRequest(const Request& request);
// A line without its newline: the request, or why it was refused.
std::variant<Request, Refusal> parseRequest(std::string_view line);

// What an operation gave back. `first` is the busy flag (Poll), the card
// status (Text, Number, Reply) or the register (Inputs); `second` is the
// reply word's value, or for a Text or Number not taken which wait gave
// up (card::FailedWait: 1 the ready wait, 2 the acknowledge wait). `nextChange` is the card's forecast: seconds until a
// read can next give another answer, when the card can tell.
struct Answer {
    int first = 0;
    int second = 0;
    std::optional<double> nextChange;
};

std::string formatAnswer(Operation operation, const Answer& answer);
std::string formatRefusal(const Refusal& refusal);
// The reply to a request of `operation`: the answer, or the refusal the
// server sent, or (a reply that is neither) a Malformed refusal.
std::variant<Answer, Refusal> parseReply(Operation operation, std::string_view line);

}  // namespace cardserver
