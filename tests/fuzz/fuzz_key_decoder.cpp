// The terminal key decoder fed arbitrary bytes with escape-delay time-outs
// interleaved. The input is pairs: a control byte (bit 0: the escape delay
// passes before the byte, bit 1: the keys decoded so far are taken) and the
// byte the terminal sends.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/key_decoder.h"

namespace {

// The scan codes of every extended key the decoder may hand over.
constexpr std::array<std::uint8_t, 19> kKnownScans = {
    platform::scan::F1,   platform::scan::F2,     platform::scan::F3,       platform::scan::F4,
    platform::scan::F5,   platform::scan::F6,     platform::scan::F7,       platform::scan::F8,
    platform::scan::F9,   platform::scan::F10,    platform::scan::Up,       platform::scan::Down,
    platform::scan::Left, platform::scan::Right,  platform::scan::PageUp,   platform::scan::PageDown,
    platform::scan::Home, platform::scan::End,    15 /* Shift+Tab */};

bool knownExtended(std::uint8_t scan) {
    return std::find(kKnownScans.begin(), kKnownScans.end(), scan) != kKnownScans.end() ||
           scan == platform::scan::Insert || scan == platform::scan::Delete;
}

std::size_t drain(platform::KeyDecoder& decoder) {
    std::size_t taken = 0;
    while (std::optional<platform::Key> key = decoder.next()) {
        ++taken;
        FUZZ_CHECK(taken <= platform::KeyDecoder::kMaxQueued, "the queue holds at most kMaxQueued keys");
        FUZZ_CHECK(key->present(), "a decoded key is a key");
        if (key->kind == platform::Key::Kind::Char) {
            // A character 0 would read as the start of an extended key.
            FUZZ_CHECK(key->code != 0, "no NUL character");
        } else {
            FUZZ_CHECK(knownExtended(key->code), "an extended key the console knows");
        }
    }
    return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::KeyDecoder decoder;
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        const std::uint8_t control = data[i];
        const std::uint8_t byte = data[i + 1];
        if (control & 1) {
            decoder.timeout();
            FUZZ_CHECK(!decoder.pending(), "the escape delay ends every sequence");
        }
        decoder.feed(byte);
        if (control & 2) drain(decoder);
    }
    decoder.timeout();
    FUZZ_CHECK(!decoder.pending(), "the escape delay ends every sequence");
    drain(decoder);

    // Plain text after any input, once the delay has passed, comes through
    // as itself: no earlier byte leaves the decoder stuck.
    for (std::uint8_t c : {'a', 'Z', '7'}) decoder.feed(c);
    for (std::uint8_t c : {'a', 'Z', '7'}) {
        std::optional<platform::Key> key = decoder.next();
        FUZZ_CHECK(key && key->isChar(c), "plain text decodes as itself after a time-out");
    }
    FUZZ_CHECK(!decoder.next(), "nothing more than the plain text");
    return 0;
}
