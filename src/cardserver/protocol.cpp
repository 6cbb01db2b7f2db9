/*
 * Turns greetings, hellos, requests, answers and refusals into text lines and back, keeping no
 * state between calls. A request goes out through formatRequest and is read by parseRequest. Its
 * outcome goes back through formatAnswer or formatRefusal and is read by parseReply. An answer
 * line does not name its operation, so parseReply must be given the one that was asked. Parsers
 * split a line with words() and check the word count before they index the fields, so those two
 * steps must stay in that order. Formatters do not check their values; the parser at the other end
 * does.
 */
#include "cardserver/protocol.h"

#include <array>
#include <charconv>
#include <cmath>
#include <vector>

namespace cardserver {

namespace {

// Formatter and parser share each name, so a peer whose first word differs by one letter is not
// understood.
constexpr std::string_view kServerProgram = "indexcon-card";
constexpr std::string_view kConsoleProgram = "indexcon";
// The longest forecast carried: a day, in microseconds; a longer one is sent as this.
constexpr long long kLongestForecastMicros = 86'400'000'000LL;

struct Named {
    Operation operation;
    std::string_view word;
};
// Read in both directions: wordOf looks up the word to send, parseRequest the operation received.
// An operation left out here would be sent as "?" and refused as no such request.
constexpr std::array<Named, 9> kOperations{{
    {Operation::Poll, "poll"},
    {Operation::Text, "text"},
    {Operation::Number, "number"},
    {Operation::Reply, "reply"},
    {Operation::Inputs, "inputs"},
    {Operation::Outputs, "outputs"},
    {Operation::Idle, "idle"},
    {Operation::Resync, "resync"},
    {Operation::Settle, "settle"},
}};

std::string_view wordOf(Operation operation) {
    for (const Named& named : kOperations) {
        if (named.operation == operation) return named.word;
    }
    return "?";
}

// Words separated by single spaces; nullopt for an empty word (two spaces,
// a space at either end) or a byte that is not printable ASCII.
std::optional<std::vector<std::string_view>> words(std::string_view line) {
    // The views point into the caller's line, which must outlive them. A result holds at least one
    // word, since an empty line gives one empty word and so nullopt; callers rely on this when
    // they read the first word unchecked.
    std::vector<std::string_view> out;
    for (char ch : line) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned they fail the second.
        if (ch < 0x20 || ch > 0x7E) return std::nullopt;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t space = line.find(' ', start);
        // At the last word `space` is npos, and substr cuts the huge length down to what is left.
        // After a space at the end, `start` equals the line's size and the word comes out empty,
        // which refuses the line.
        const std::string_view word = line.substr(start, space - start);
        if (word.empty()) return std::nullopt;
        out.push_back(word);
        if (space == std::string_view::npos) return out;
        start = space + 1;
    }
}

// Digits in `base`, no sign, no prefix, at most `maxDigits`.
std::optional<long long> number(std::string_view word, int base, std::size_t maxDigits) {
    // The digit limit bounds the value before it is read: 4 hexadecimal digits give at most 65535,
    // so callers can narrow the result.
    if (word.empty() || word.size() > maxDigits) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    // from_chars stops at the first character that is no digit, so "12x" would read as 12;
    // comparing `end` with the word's end refuses it.
    if (error != std::errc() || end != word.data() + word.size() || value < 0) return std::nullopt;
    return value;
}

// `width` is the least number of digits, not the most: with 3, 0x2a gives "02a" and 0xfff8 gives
// "fff8". The value must not be negative, or the remainder would index before the table.
std::string hex(long long value, int width) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    // Digits come lowest first, hence the insertion at the front; 42 gives 'a', then '2'. The body
    // runs once even for 0, which gives "0".
    do {
        out.insert(out.begin(), kDigits[value % 16]);
        value /= 16;
    } while (value != 0);
    while (static_cast<int>(out.size()) < width) out.insert(out.begin(), '0');
    return out;
}

// With no space among the allowed characters a version stays one word, so the words after it keep
// their places. A version handed to the formatters must pass this too, or the peer refuses the
// line.
bool plainVersion(std::string_view version) {
    if (version.empty() || version.size() > 32) return false;
    for (char ch : version) {
        const bool fits = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') ||
                          (ch >= 'A' && ch <= 'Z') || ch == '.' || ch == '-' || ch == '+' ||
                          ch == '~';
        if (!fits) return false;
    }
    return true;
}

Refusal malformed(std::string message) { return {Fault::Malformed, std::move(message)}; }
Refusal outOfRange(std::string message) { return {Fault::Range, std::move(message)}; }

// The words each request takes after its own.
std::size_t fieldCount(Operation operation) {
    // Counts board, axis and payload, but not a closing "waited", which parseRequest has removed
    // by then. Number's five are board, axis, byte count, low and high. These counts must match
    // what readFields takes, as it indexes without checking.
    switch (operation) {
        case Operation::Settle: return 0;
        case Operation::Inputs:
        case Operation::Idle: return 1;
        case Operation::Poll:
        case Operation::Reply:
        case Operation::Resync:
        case Operation::Outputs: return 2;
        case Operation::Text: return 3;
        case Operation::Number: return 5;
    }
    return 0;
}

// Used by both formatRequest and readFields, so the two agree on whether an axis word is there. An
// operation added to the enum takes an axis unless it is excluded here.
bool takesAxis(Operation operation) {
    return operation != Operation::Settle && operation != Operation::Inputs &&
           operation != Operation::Idle && operation != Operation::Outputs;
}

std::optional<Refusal> readByte(std::string_view word, const char* what, std::uint8_t& byte) {
    const std::optional<long long> value = number(word, 16, 2);
    // number() also takes a single digit, so the length is tested separately: "5" is refused and
    // "05" is taken.
    if (!value || word.size() != 2) {
        return malformed(std::string(what) + " is not two hexadecimal digits");
    }
    byte = static_cast<std::uint8_t>(*value);
    return std::nullopt;
}

std::optional<Refusal> readText(std::string_view word, std::string& text) {
    // An even length makes size / 2 the exact letter count below: 32 digits are 16 letters and
    // pass, 34 are refused. The word is never empty, because words() lets no empty word through.
    if (word.size() % 2 != 0) return malformed("the letters are not pairs of hexadecimal digits");
    if (word.size() / 2 > kMostLetters) {
        return outOfRange("more than " + std::to_string(kMostLetters) + " letters");
    }
    for (std::size_t i = 0; i < word.size(); i += 2) {
        std::uint8_t byte = 0;
        if (auto refused = readByte(word.substr(i, 2), "a letter", byte)) return refused;
        // Letters are appended, so `text` must start empty, as it does in a fresh Request; "4142"
        // becomes "AB".
        text.push_back(static_cast<char>(byte));
    }
    return std::nullopt;
}

// The fields after the request's word, checked and taken into `request`.
std::optional<Refusal> readFields(const std::vector<std::string_view>& w, Request& request) {
    // Word 0 is the operation. parseRequest has already matched the number of words to fieldCount,
    // so each w[next] below exists.
    std::size_t next = 1;
    if (request.operation != Operation::Settle) {
        const std::optional<long long> board = number(w[next++], 16, 4);
        if (!board) return malformed("the board address is not 1 to 4 hexadecimal digits");
        // Four digits reach ffff, so fff9 to ffff are well formed but must still be refused here.
        if (*board > kHighestBoardAddress) return outOfRange("the board address is above fff8");
        request.board = static_cast<int>(*board);
    }
    if (takesAxis(request.operation)) {
        const std::string_view axis = w[next++];
        // The whole word is compared, so "01" is refused too, and the single character left
        // converts directly to its number.
        if (axis != "1" && axis != "2") return outOfRange("the axis is not 1 or 2");
        request.axis = axis[0] - '0';
    }
    switch (request.operation) {
        case Operation::Text: return readText(w[next], request.text);
        case Operation::Number: {
            const std::string_view count = w[next++];
            if (count != "1" && count != "2") return outOfRange("the byte count is not 1 or 2");
            // Both bytes follow even when the count is 1, so the request has the same number of
            // fields either way.
            request.byteCount = count[0] - '0';
            if (auto refused = readByte(w[next++], "the low byte", request.low)) return refused;
            return readByte(w[next], "the high byte", request.high);
        }
        case Operation::Outputs: return readByte(w[next], "the outputs", request.value);
        default: return std::nullopt;
    }
}

}  // namespace

// These words travel on the error line and parseReply matches them, so changing one changes the
// protocol.
std::string_view faultName(Fault fault) {
    switch (fault) {
        case Fault::Malformed: return "malformed";
        case Fault::Range: return "range";
        case Fault::TooLong: return "too-long";
        case Fault::Flood: return "flood";
        case Fault::Protocol: return "protocol";
        case Fault::Busy: return "busy";
    }
    return "malformed";
}

// Gives eight words, for example "indexcon-card 1.2 protocol 1 card sim base 300" for a base of
// 0x300. parseGreeting takes no card kind but "sim" and "ports".
std::string formatGreeting(const Greeting& g) {
    return std::string(kServerProgram) + " " + g.version + " protocol " + std::to_string(g.protocol) +
           " card " + g.cardKind + " base " + hex(g.base, 3);
}

std::string formatHello(const Hello& h) {
    return std::string(kConsoleProgram) + " " + h.version + " protocol " + std::to_string(h.protocol);
}

std::optional<Greeting> parseGreeting(std::string_view line) {
    const auto w = words(line);
    // The tests run left to right, so the size is known to be 8 before a word is indexed.
    if (!w || w->size() != 8 || (*w)[0] != kServerProgram || (*w)[2] != "protocol" ||
        (*w)[4] != "card" || (*w)[6] != "base" || !plainVersion((*w)[1])) {
        return std::nullopt;
    }
    // Six decimal digits always fit an int, and a base of at most fff8 fits the 16 bits it is
    // narrowed to.
    const auto protocol = number((*w)[3], 10, 6);
    const auto base = number((*w)[7], 16, 4);
    const std::string_view kind = (*w)[5];
    if (!protocol || !base || *base > kHighestBoardAddress || (kind != "sim" && kind != "ports")) {
        return std::nullopt;
    }
    return Greeting{std::string((*w)[1]), static_cast<int>(*protocol), std::string(kind),
                    static_cast<std::uint16_t>(*base)};
}

std::optional<Hello> parseHello(std::string_view line) {
    const auto w = words(line);
    if (!w || w->size() != 4 || (*w)[0] != kConsoleProgram || (*w)[2] != "protocol" ||
        !plainVersion((*w)[1])) {
        return std::nullopt;
    }
    const auto protocol = number((*w)[3], 10, 6);
    if (!protocol) return std::nullopt;
    return Hello{std::string((*w)[1]), static_cast<int>(*protocol)};
}

// Writes the fields in the order readFields takes them: Number for board 0x300, axis 1, two bytes
// 0x10 and 0x27 gives "number 300 1 2 10 27". A Text needs at least one letter, since an empty one
// leaves a space at the end, which words() refuses.
std::string formatRequest(const Request& r) {
    std::string line(wordOf(r.operation));
    if (r.operation != Operation::Settle) line += " " + hex(r.board, 3);
    if (takesAxis(r.operation)) line += " " + std::to_string(r.axis);
    switch (r.operation) {
        case Operation::Text: {
            line += ' ';
            // The cast keeps a letter above 0x7F from reaching hex() as a negative value.
            for (char ch : r.text) line += hex(static_cast<std::uint8_t>(ch), 2);
            break;
        }
        case Operation::Number:
            line += " " + std::to_string(r.byteCount) + " " + hex(r.low, 2) + " " + hex(r.high, 2);
            break;
        case Operation::Outputs: line += " " + hex(r.value, 2); break;
        default: break;
    }
    if (r.waited) line += " waited";
    return line;
}

std::variant<Request, Refusal> parseRequest(std::string_view line) {
    // The limit counts the newline, which is already gone here: 127 characters pass and 128 are
    // refused.
    if (line.size() + 1 > kLongestLine) {
        return Refusal{Fault::TooLong, "a line is longer than " + std::to_string(kLongestLine) + " bytes"};
    }
    auto w = words(line);
    if (!w) return malformed("not words of printable characters separated by single spaces");
    Request request;
    // A line of "waited" alone keeps its word, so there is still a first word to look up below; it
    // is then refused as no such request.
    if (w->size() > 1 && w->back() == "waited") {
        request.waited = true;
        w->pop_back();
    }
    bool known = false;
    for (const Named& named : kOperations) {
        if ((*w)[0] == named.word) {
            request.operation = named.operation;
            known = true;
        }
    }
    if (!known) return malformed("no such request");
    if (w->size() != 1 + fieldCount(request.operation)) {
        return malformed(std::string(wordOf(request.operation)) + " takes " +
                         std::to_string(fieldCount(request.operation)) + " fields");
    }
    if (auto refused = readFields(*w, request)) return *refused;
    return request;
}

// What follows "ok" depends on the operation: "ok 1" for a Poll, "ok 0" for a Text that was taken,
// "ok 1 ready" for one that was not, "ok 0 1234" for a Reply. A forecast may follow any of them.
std::string formatAnswer(Operation operation, const Answer& a) {
    std::string line = "ok";
    switch (operation) {
        case Operation::Poll: line += " " + std::to_string(a.first); break;
        case Operation::Text:
        case Operation::Number:
            line += " " + std::to_string(a.first);
            if (a.first != 0) line += a.second == 1 ? " ready" : " ack";
            break;
        case Operation::Reply:
            line += " " + std::to_string(a.first) + " " + std::to_string(a.second);
            break;
        case Operation::Inputs: line += " " + hex(a.first, 2); break;
        default: break;
    }
    if (a.nextChange) {
        // Rounded up so that the forecast is not sent as earlier than it is: 0.0000012 s is 1.2
        // microseconds and goes out as "next 2". A moment already past goes out as 0.
        const double micros = std::ceil(std::max(0.0, *a.nextChange) * 1e6);
        // Compared as a double before the cast, because converting a double too large for long
        // long is undefined.
        const long long carried =
            micros >= static_cast<double>(kLongestForecastMicros) ? kLongestForecastMicros
                                                                  : static_cast<long long>(micros);
        line += " next " + std::to_string(carried);
    }
    return line;
}

std::string formatRefusal(const Refusal& refusal) {
    return "error " + std::string(faultName(refusal.fault)) + " " + refusal.message;
}

std::variant<Answer, Refusal> parseReply(Operation operation, std::string_view line) {
    // Errors are read before the line is split, since their message is free text and need not keep
    // to the rules of words(). "error range the axis is not 1 or 2" gives Range and the text after
    // that word.
    if (line.substr(0, 6) == "error ") {
        const std::string_view rest = line.substr(6);
        const std::size_t space = rest.find(' ');
        const std::string_view code = rest.substr(0, space);
        for (Fault fault : {Fault::Malformed, Fault::Range, Fault::TooLong, Fault::Flood,
                            Fault::Protocol, Fault::Busy}) {
            if (code == faultName(fault)) {
                return Refusal{fault, space == std::string_view::npos ? std::string()
                                                                      : std::string(rest.substr(space + 1))};
            }
        }
        return malformed("the server sent an error of no known kind: " + std::string(line.substr(0, 80)));
    }
    const auto w = words(line);
    const Refusal bad = malformed("the server's reply is not understood: " + std::string(line.substr(0, 80)));
    if (!w || (*w)[0] != "ok") return bad;
    Answer answer;
    std::size_t next = 1;
    // Takes the next word if it is "0" or "1" and steps past it; otherwise `next` stays and the
    // caller returns `bad`.
    const auto flag = [&](int& into) {
        if (next >= w->size() || ((*w)[next] != "0" && (*w)[next] != "1")) return false;
        into = (*w)[next++][0] - '0';
        return true;
    };
    switch (operation) {
        case Operation::Poll:
            if (!flag(answer.first)) return bad;
            break;
        case Operation::Text:
        case Operation::Number:
            if (!flag(answer.first)) return bad;
            if (answer.first != 0) {
                // Which wait gave the byte up.
                if (next >= w->size() || ((*w)[next] != "ready" && (*w)[next] != "ack")) return bad;
                answer.second = (*w)[next++] == "ready" ? 1 : 2;
            }
            break;
        case Operation::Reply: {
            if (!flag(answer.first) || next >= w->size()) return bad;
            const auto value = number((*w)[next++], 10, 5);
            // Five digits reach 99999, so the 16-bit limit needs its own test.
            if (!value || *value > 0xFFFF) return bad;
            answer.second = static_cast<int>(*value);
            break;
        }
        case Operation::Inputs: {
            if (next >= w->size() || (*w)[next].size() != 2) return bad;
            const auto value = number((*w)[next++], 16, 2);
            if (!value) return bad;
            answer.first = static_cast<int>(*value);
            break;
        }
        default: break;
    }
    // Whatever the operation left over must be exactly "next" and one number. This also refuses
    // surplus words after operations that take none.
    if (next < w->size()) {
        if ((*w)[next] != "next" || next + 2 != w->size()) return bad;
        const auto micros = number((*w)[next + 1], 10, 12);
        if (!micros || *micros > kLongestForecastMicros) return bad;
        answer.nextChange = static_cast<double>(*micros) / 1e6;
    }
    return answer;
}

}  // namespace cardserver
