// The protocol's lines: every request and answer goes through its format
// and back unchanged; greetings and hellos are read as written.
#include <gtest/gtest.h>

#include "cardserver/protocol.h"

namespace cs = cardserver;

TEST(CardServerProtocol, EveryRequestReadsBackAsWritten) {
    auto make = [](cs::Operation op, int board, int axis) {
        cs::Request r;
        r.operation = op;
        r.board = board;
        r.axis = axis;
        return r;
    };
    std::vector<cs::Request> requests{make(cs::Operation::Poll, 0x300, 1),
                                      make(cs::Operation::Reply, 0xFFF8, 2),
                                      make(cs::Operation::Resync, 0, 1),
                                      make(cs::Operation::Inputs, 0x310, 0),
                                      make(cs::Operation::Idle, 0x300, 0),
                                      make(cs::Operation::Settle, 0, 0)};
    cs::Request text = make(cs::Operation::Text, 0x300, 2);
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The four bytes are V, 0x00, 0xFF and N.
    text.text = std::string("V\x00\xffN", 4);
    requests.push_back(text);
    cs::Request number = make(cs::Operation::Number, 0x300, 1);
    number.byteCount = 2;
    number.low = 0x90;
    number.high = 0x01;
    requests.push_back(number);
    cs::Request outputs = make(cs::Operation::Outputs, 0x300, 0);
    outputs.value = 0x3F;
    requests.push_back(outputs);
    cs::Request afterWait = make(cs::Operation::Poll, 0x300, 2);
    afterWait.waited = true;
    requests.push_back(afterWait);
    cs::Request settleAfterWait = make(cs::Operation::Settle, 0, 0);
    settleAfterWait.waited = true;
    requests.push_back(settleAfterWait);
    // The round trip is judged by formatting the parsed request again and comparing lines; the
    // literal lines after the loop pin down the spelling itself.
    for (const cs::Request& r : requests) {
        const std::string line = cs::formatRequest(r);
        const auto parsed = cs::parseRequest(line);
        ASSERT_TRUE(std::holds_alternative<cs::Request>(parsed)) << line;
        EXPECT_EQ(cs::formatRequest(std::get<cs::Request>(parsed)), line);
        // The extra one leaves room for the newline that ends a line on the connection.
        EXPECT_LT(line.size() + 1, cs::kLongestLine);
    }
    // The board and the two data bytes are written in hexadecimal without a prefix, low byte
    // first: 90 01 stands for 0x0190, which is 400.
    EXPECT_EQ(cs::formatRequest(number), "number 300 1 2 90 01");
    EXPECT_EQ(cs::formatRequest(afterWait), "poll 300 2 waited");
    // The mark ends a request and is no field of it.
    for (const char* bad : {"waited", "poll 300 waited 1", "poll 300 waited", "poll 300 1 waited waited"}) {
        // The mark is tried without an operation, before the axis, in place of the axis, and
        // twice.
        EXPECT_TRUE(std::holds_alternative<cs::Refusal>(cs::parseRequest(bad))) << bad;
    }
}

TEST(CardServerProtocol, AnswersCarryTheirFieldsAndTheForecast) {
    struct Case {
        // The operation has to be known to read a reply, because the fields depend on it: "ok 1"
        // is a full answer to Poll but is refused for Text.
        cs::Operation op;
        cs::Answer answer;
        std::string line;
    };
    // The forecast is held in seconds and sent in whole microseconds, so 0.25 becomes "next
    // 250000". Without a forecast the word next is left out, which differs from "next 0".
    const std::vector<Case> cases{
        {cs::Operation::Poll, {1, 0, std::nullopt}, "ok 1"},
        {cs::Operation::Reply, {0, 65535, 0.25}, "ok 0 65535 next 250000"},
        {cs::Operation::Inputs, {0x3E, 0, 0.0}, "ok 3e next 0"},
        {cs::Operation::Settle, {0, 0, std::nullopt}, "ok"},
        // A byte not taken says which wait gave it up, so a remote console
        // tells a busy axis from one that does not answer as a local one does.
        {cs::Operation::Text, {0, 0, std::nullopt}, "ok 0"},
        {cs::Operation::Text, {1, 1, std::nullopt}, "ok 1 ready"},
        {cs::Operation::Number, {1, 2, 0.5}, "ok 1 ack next 500000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cs::formatAnswer(c.op, c.answer), c.line);
        const auto parsed = cs::parseReply(c.op, c.line);
        ASSERT_TRUE(std::holds_alternative<cs::Answer>(parsed)) << c.line;
        const cs::Answer& a = std::get<cs::Answer>(parsed);
        EXPECT_EQ(a.first, c.answer.first);
        EXPECT_EQ(a.second, c.answer.second);
        // This compares optionals, so an answer sent without a forecast must come back without one
        // and not as 0.0. The fractions used are exact in binary, which lets them be compared for
        // equality.
        EXPECT_EQ(a.nextChange, c.answer.nextChange);
    }
    // Among these, 65536 is one more than 16 bits hold, a forecast lacks its number, and another
    // is negative.
    for (const char* bad : {"ok", "ok 2", "ok 0 65536", "ok 1 next", "ok 1 next -1", "fine 1"}) {
        EXPECT_TRUE(std::holds_alternative<cs::Refusal>(cs::parseReply(cs::Operation::Reply, bad))) << bad;
    }
    // A byte not taken must name its wait, the name must be a known one, and a byte that was taken
    // must not name a wait.
    for (const char* bad : {"ok 1", "ok 1 busy", "ok 0 ready"}) {
        EXPECT_TRUE(std::holds_alternative<cs::Refusal>(cs::parseReply(cs::Operation::Text, bad))) << bad;
    }
    // The word after error selects the fault, and the rest of the line is the message, spaces
    // included.
    const auto refused = cs::parseReply(cs::Operation::Poll, "error busy the card is held by process 1");
    ASSERT_TRUE(std::holds_alternative<cs::Refusal>(refused));
    EXPECT_EQ(std::get<cs::Refusal>(refused).fault, cs::Fault::Busy);
    EXPECT_EQ(std::get<cs::Refusal>(refused).message, "the card is held by process 1");
}

TEST(CardServerProtocol, GreetingAndHello) {
    const cs::Greeting greeting{"2.0.0", 7, "ports", 0x310};
    const std::string line = cs::formatGreeting(greeting);
    EXPECT_EQ(line, "indexcon-card 2.0.0 protocol 7 card ports base 310");
    const auto read = cs::parseGreeting(line);
    ASSERT_TRUE(read);
    // The reader hands back the protocol number as it stands and does not judge it, so 7 is read
    // although the server in these tests greets with 1.
    EXPECT_EQ(read->protocol, 7);
    EXPECT_EQ(read->base, 0x310);
    EXPECT_FALSE(cs::parseGreeting("indexcon-card 2.0 protocol 1 card disk base 300"));
    // The base has to fit a 16-bit port address, and fffff needs 20 bits.
    EXPECT_FALSE(cs::parseGreeting("indexcon-card 2.0 protocol 1 card sim base fffff"));
    const auto hello = cs::parseHello(cs::formatHello({"2.0.0", 1}));
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->version, "2.0.0");
    // The semicolon must not pass as part of a version.
    EXPECT_FALSE(cs::parseHello("indexcon 2.0;rm protocol 1"));
}
