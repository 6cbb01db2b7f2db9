// Turns the bytes a terminal sends for its keys into the keys DOS hands the
// console: characters, Enter, Backspace, Tab, Esc, and extended keys (F1..F10,
// cursor keys, Home/End, PgUp/PgDn, Insert/Delete) with their scan codes.
// A pure state machine: no clock, no terminal; the caller says when the
// escape delay has passed.
//
// The console has no Alt keys, so an Esc is always a key of its own: Esc
// followed by any byte that does not continue an escape sequence is the Esc
// key and then that byte's key, whatever the gap between them. A complete
// sequence ("ESC [ ... final", "ESC O final", "ESC [ [ letter") is the key it
// names, or nothing when it names none (the terminal's own reports). Bytes
// that began a sequence but did not end as one (a byte that cannot belong to
// it, the escape delay, a new Esc, or more bytes than any sequence has) were
// typed: they come out as the keys Esc, "[" or "O" and so on, nothing lost.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "platform/keyboard.h"

namespace platform {

class KeyDecoder {
public:
    // Keys decoded but not yet taken. Beyond this many, further keys are
    // dropped, as a full DOS type-ahead buffer drops them.
    static constexpr std::size_t kMaxQueued = 1024;

    // One byte from the terminal.
    void feed(std::uint8_t byte);
    // The escape delay (about 25 ms) has passed with no further byte: a lone
    // Esc becomes the Esc key; a sequence cut short becomes the keys typed.
    void timeout();
    // True while the bytes so far may still be the start of a longer
    // sequence; the caller then times the escape delay.
    bool pending() const { return state_ != State::Ground; }
    // The next decoded key, oldest first.
    std::optional<Key> next();

private:
    enum class State : std::uint8_t { Ground, Escape, Csi, Ss3, LinuxFunction, Utf8 };

    void ground(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void csi(std::uint8_t byte);
    void ss3(std::uint8_t byte);
    // A byte inside an escape sequence: a parameter is collected, a final
    // byte completes the sequence through `finish`, anything else ends it.
    void sequenceByte(std::uint8_t byte, void (KeyDecoder::*finish)(std::uint8_t));
    // Bytes after the Esc so far, parameters and intermediates of a sequence.
    void collect(std::uint8_t byte);
    // The bytes so far were no sequence: Esc and each byte after it as typed.
    void typedAfterAll();
    void linuxFunction(std::uint8_t byte);
    void utf8(std::uint8_t byte);
    void startUtf8(std::uint8_t lead);
    void finishCsi(std::uint8_t final);
    void finishSs3(std::uint8_t final);
    void emit(Key key);
    void reset();

    State state_ = State::Ground;
    // The bytes after the Esc of the sequence being read: its introducer
    // ("[", "O", "[["), then its parameter and intermediate bytes. Longer than
    // any key or terminal report, it was typed.
    std::array<std::uint8_t, 48> sequence_{};
    std::size_t sequenceLength_ = 0;
    std::size_t introducerLength_ = 0;
    // The character being assembled from UTF-8 bytes.
    char32_t utf8Value_ = 0;
    int utf8Remaining_ = 0;
    char32_t utf8Minimum_ = 0;
    // A line feed right after a carriage return is the same Enter (pasted
    // text with CR LF line ends).
    bool lastWasCr_ = false;
    std::deque<Key> keys_;
};

}  // namespace platform
