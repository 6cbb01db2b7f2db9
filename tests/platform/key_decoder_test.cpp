/*
 * Checks how the bytes a terminal sends become the characters and extended keys of the console.
 * Most tests are tables run through checkCases: decode feeds a case's bytes to a new decoder as
 * one burst, calls timeout and drains the queue. The timeout has to come before that drain,
 * because an Esc or an unfinished sequence at the end stays undecided until then. Tests about
 * waiting, the queue's limit or recovery drive a decoder by hand through feed, timeout, pending
 * and next.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/key_decoder.h"

namespace {

using platform::Key;
using platform::KeyDecoder;
namespace scan = platform::scan;

// Prints codes as numbers so that control characters show up in a failure: Esc then g reads "ch:27
// ch:103 ".
std::string describe(const std::vector<Key>& keys) {
    std::string out;
    for (const Key& k : keys) {
        out += k.kind == Key::Kind::Extended ? "ext:" : "ch:";
        out += std::to_string(k.code) + " ";
    }
    return out.empty() ? "(none)" : out;
}

// Takes only the keys already decided; bytes of an unfinished sequence stay in the decoder and are
// told by pending.
std::vector<Key> drain(KeyDecoder& decoder) {
    std::vector<Key> keys;
    while (auto k = decoder.next()) keys.push_back(*k);
    return keys;
}

// Feeds the bytes as one burst, then lets the escape delay pass.
std::vector<Key> decode(const std::string& bytes) {
    KeyDecoder decoder;
    for (unsigned char b : bytes) decoder.feed(b);
    decoder.timeout();
    return drain(decoder);
}

// An empty key list means that the bytes must give no key at all. A NUL would end a plain literal,
// so bytes holding one are built with an explicit length.
struct Case {
    const char* what;
    std::string bytes;
    std::vector<Key> keys;
};

void checkCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::vector<Key> got = decode(c.bytes);
        EXPECT_EQ(got, c.keys) << c.what << ": got " << describe(got) << ", want " << describe(c.keys);
    }
}

Key ch(unsigned char c) { return Key::ch(c); }
Key ext(std::uint8_t s) { return Key::ext(s); }

// The decoder has to remember a CR to drop the LF right after it, while an LF with no CR before it
// is an Enter of its own: CR LF gives one key, LF LF two.
TEST(KeyDecoder, PlainBytes) {
    checkCases({
        {"printable", "aZ 9~", {ch('a'), ch('Z'), ch(' '), ch('9'), ch('~')}},
        {"CR is Enter", "\r", {ch(13)}},
        {"LF is Enter", "\n", {ch(13)}},
        {"CR LF is one Enter", "a\r\nb", {ch('a'), ch(13), ch('b')}},
        {"LF LF are two Enters", "\n\n", {ch(13), ch(13)}},
        {"DEL and BS are Backspace", "\x7f\b", {ch(8), ch(8)}},
        {"Tab", "\t", {ch(9)}},
        {"control characters pass as DOS gives them", "\x01\x03", {ch(1), ch(3)}},
        {"NUL is dropped", std::string("\0x", 2), {ch('x')}},
    });
}

TEST(KeyDecoder, FunctionKeysOfEveryTerminal) {
    // The numbers before the tilde have a gap: F5 is 15 but F6 is 17, so one fixed offset cannot
    // serve all ten keys. A modifier is read and ignored, so 15;5 is still plain F5.
    std::vector<Case> cases = {
        {"xterm F1 SS3", "\x1bOP", {ext(scan::F1)}},
        {"xterm F4 SS3", "\x1bOS", {ext(scan::F4)}},
        {"vt F1 tilde", "\x1b[11~", {ext(scan::F1)}},
        {"vt F5", "\x1b[15~", {ext(scan::F5)}},
        {"F6", "\x1b[17~", {ext(scan::F6)}},
        {"F9", "\x1b[20~", {ext(scan::F9)}},
        {"F10", "\x1b[21~", {ext(scan::F10)}},
        {"linux F1", "\x1b[[A", {ext(scan::F1)}},
        {"linux F5", "\x1b[[E", {ext(scan::F5)}},
        {"shift-F1 modifier", "\x1b[1;2P", {ext(scan::F1)}},
        {"ctrl-F5 modifier", "\x1b[15;5~", {ext(scan::F5)}},
        {"old xterm modified SS3", "\x1bO2Q", {ext(scan::F2)}},
        {"F11 is not a console key", "\x1b[23~", {}},
    };
    checkCases(cases);
}

// The same final letter names the same cursor key after Esc [ and after Esc O. The keypad letters
// lie 0x40 above their characters: q is 0x71 and gives 0x31, the digit 1, and M is 0x4D and gives
// 13, Enter.
TEST(KeyDecoder, CursorAndEditingKeys) {
    checkCases({
        {"up CSI", "\x1b[A", {ext(scan::Up)}},
        {"down SS3", "\x1bOB", {ext(scan::Down)}},
        {"right", "\x1b[C", {ext(scan::Right)}},
        {"left SS3", "\x1bOD", {ext(scan::Left)}},
        {"ctrl-up", "\x1b[1;5A", {ext(scan::Up)}},
        {"home", "\x1b[H", {ext(scan::Home)}},
        {"end SS3", "\x1bOF", {ext(scan::End)}},
        {"home tilde", "\x1b[1~", {ext(scan::Home)}},
        {"end rxvt", "\x1b[8~", {ext(scan::End)}},
        {"insert", "\x1b[2~", {ext(scan::Insert)}},
        {"delete", "\x1b[3~", {ext(scan::Delete)}},
        {"page up", "\x1b[5~", {ext(73)}},
        {"page down", "\x1b[6~", {ext(81)}},
        {"shift-tab", "\x1b[Z", {ext(15)}},
        {"keypad digits in application mode", "\x1bOq\x1bOy\x1bOn", {ch('1'), ch('9'), ch('.')}},
        {"keypad Enter", "\x1bOM", {ch(13)}},
    });
}

TEST(KeyDecoder, EscapeKey) {
    checkCases({
        {"lone Esc after the delay", "\x1b", {ch(27)}},
        {"Esc twice", "\x1b\x1b", {ch(27), ch(27)}},
        {"Esc Esc then a sequence", "\x1b\x1b[A", {ch(27), ext(scan::Up)}},
    });

    // By hand, to see the state between the byte and the delay: the Esc is pending but not yet a
    // key, and timeout makes it one and clears pending.
    KeyDecoder decoder;
    decoder.feed(0x1b);
    EXPECT_TRUE(decoder.pending());
    EXPECT_FALSE(decoder.next().has_value()) << "Esc waits for the delay before it is a key";
    decoder.timeout();
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.next(), ch(27));
}

// The q after each sequence shows where it ended: the decoder must neither leave parameter bytes
// behind as typed characters nor eat the next key. In the rxvt case the $ is the end, so the q
// counts as typed.
TEST(KeyDecoder, CompleteSequencesThatNameNoKeyAreSwallowedWhole) {
    checkCases({
        {"unknown final", "\x1b[99zq", {ch('q')}},
        {"private marker (mouse report)", "\x1b[<0;10;5Mq", {ch('q')}},
        {"focus report", "\x1b[Iq", {ch('q')}},
        {"rxvt shifted key", "\x1b[2$q", {ch('q')}},
        {"long parameters", "\x1b[" + std::string(40, '1') + "~q", {ch('q')}},
        {"unknown SS3", "\x1bO~q", {ch('q')}},
    });
}

// The console has no Alt keys: an Esc followed by anything that does not
// make a sequence is the Esc key and then what followed, so a burst of
// type-ahead (or a link that batches keys) loses nothing.
TEST(KeyDecoder, EscFollowedByAKeyIsEscThenTheKey) {
    const Key esc = ch(27);
    checkCases({
        {"Esc then a letter (what Alt+g sends)", "\x1bg", {esc, ch('g')}},
        {"a line entry, Esc, more typing", "abc\x1bxy", {ch('a'), ch('b'), ch('c'), esc, ch('x'), ch('y')}},
        {"Esc then Enter", "\x1b\r", {esc, ch(13)}},
        {"Esc then a code-page character", "\x1b\xc3\xa9", {esc, ch(130)}},
        {"Esc [ then a control byte", "\x1b[\r", {esc, ch('['), ch(13)}},
        {"Esc [ digits then a control byte", "\x1b[1\r", {esc, ch('['), ch('1'), ch(13)}},
        {"Esc [ digits then a new sequence", "\x1b[1\x1bOP", {esc, ch('['), ch('1'), ext(scan::F1)}},
        {"Esc O then a non-ASCII byte", "\x1bO\xc3\xa9", {esc, ch('O'), ch(130)}},
        {"Esc [ [ then no function letter", "\x1b[[Zq", {esc, ch('['), ch('['), ch('Z'), ch('q')}},
        {"Esc [ cut short by the delay", "\x1b[15", {esc, ch('['), ch('1'), ch('5')}},
        {"Esc O cut short by the delay", "\x1bO", {esc, ch('O')}},
    });

    // More bytes than any sequence has were typed, every one of them.
    const std::string digits(60, '1');
    // The result is Esc, [, sixty ones and ~, 63 keys in all. The test above has forty ones
    // swallowed as a sequence, so the decoder's limit lies between the two lengths.
    std::vector<Key> typed = {esc, ch('[')};
    for (char d : digits) typed.push_back(ch(static_cast<unsigned char>(d)));
    typed.push_back(ch('~'));
    EXPECT_EQ(decode("\x1b[" + digits + "~"), typed);

    // Whatever the gap, the same keys: the delay passing between the Esc
    // and what follows it changes nothing.
    for (std::string_view after : {"x", "\r", "[1\r"}) {
        // Here the Esc is already a key when the rest arrives, so "[1" and CR are plain
        // characters. The single burst must reach the same keys by giving back the sequence it had
        // begun.
        KeyDecoder decoder;
        decoder.feed(0x1b);
        decoder.timeout();
        for (unsigned char b : after) decoder.feed(b);
        decoder.timeout();
        EXPECT_EQ(drain(decoder), decode("\x1b" + std::string(after))) << after;
    }
}

// A byte that breaks off a character is read afresh: after a lone C3 the letter a still counts,
// and an Esc starts its sequence. The smiling face is dropped because its code-page position is a
// control code, which would act as a control key. Literals are split before an a, which would
// otherwise be read as one more hex digit.
TEST(KeyDecoder, Utf8TypedCharactersBecomeCodePageCharacters) {
    checkCases({
        {"e acute", "\xc3\xa9", {ch(130)}},
        {"plus-minus", "\xc2\xb1", {ch(241)}},
        {"box line", "\xe2\x94\x80", {ch(196)}},
        {"unmappable euro is dropped", "\xe2\x82\xac" "a", {ch('a')}},
        {"four-byte emoji is dropped", "\xf0\x9f\x98\x80" "a", {ch('a')}},
        {"control-range glyph is dropped", "\xe2\x98\xba" "a", {ch('a')}},
        {"overlong encoding is dropped", "\xc0\xaf\xe0\x80\xafz", {ch('z')}},
        {"stray continuation bytes", "\x80\xbf" "a", {ch('a')}},
        {"truncated then ASCII", "\xc3" "a", {ch('a')}},
        {"truncated then Esc sequence", "\xe2\x94\x1b[A", {ext(scan::Up)}},
        {"surrogate is dropped", "\xed\xa0\x80" "a", {ch('a')}},
    });
}

TEST(KeyDecoder, QueueIsBounded) {
    KeyDecoder decoder;
    // Feeds 100 keys more than the queue holds without taking any; the surplus is dropped, not
    // stored.
    for (std::size_t i = 0; i < KeyDecoder::kMaxQueued + 100; ++i) decoder.feed('a');
    EXPECT_EQ(drain(decoder).size(), KeyDecoder::kMaxQueued);
    decoder.feed('b');
    EXPECT_EQ(decoder.next(), ch('b')) << "keys flow again once the queue is taken";
}

TEST(KeyDecoder, RandomBytesNeverStickTheDecoder) {
    // The fixed seed repeats the same bytes from run to run, so the round named in a failure can
    // be run again.
    std::mt19937 random(640);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 2000; ++round) {
        KeyDecoder decoder;
        for (int i = 0; i < 64; ++i) decoder.feed(static_cast<std::uint8_t>(byte(random)));
        decoder.timeout();
        drain(decoder);
        // After the timeout nothing may be left undecided, whatever the bytes were, or the next
        // key would be read as part of it.
        ASSERT_FALSE(decoder.pending());
        // Whatever came before, a complete key now decodes as itself.
        for (unsigned char b : std::string("\x1b[17~")) decoder.feed(b);
        // Drained without a timeout, since a complete sequence needs no delay. Exactly one key is
        // expected, so leftovers of the random bytes would show as extra keys.
        ASSERT_EQ(drain(decoder), std::vector<Key>{ext(scan::F6)}) << "round " << round;
    }
}

}  // namespace
