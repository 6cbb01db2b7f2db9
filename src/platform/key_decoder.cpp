#include "platform/key_decoder.h"

#include "platform/cp437.h"

namespace platform {

namespace {

constexpr std::uint8_t kEscByte = 0x1B;
constexpr std::uint8_t kCr = 13, kLf = 10, kDel = 127;
// Shift+Tab, which DOS hands over as an extended key.
constexpr std::uint8_t kBackTabScan = 15;
// Larger than the number of any "ESC [ n ~" key.
constexpr int kLargestKeyNumber = 9999;

bool isParamByte(std::uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool isFinalByte(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// The cursor and editing keys that share their final letter between
// "ESC [ x" and "ESC O x", modifiers or not.
std::optional<Key> letterKey(std::uint8_t final) {
    switch (final) {
    case 'A': return Key::ext(scan::Up);
    case 'B': return Key::ext(scan::Down);
    case 'C': return Key::ext(scan::Right);
    case 'D': return Key::ext(scan::Left);
    case 'H': return Key::ext(scan::Home);
    case 'F': return Key::ext(scan::End);
    case 'P': return Key::ext(scan::F1);
    case 'Q': return Key::ext(scan::F2);
    case 'R': return Key::ext(scan::F3);
    case 'S': return Key::ext(scan::F4);
    default: return std::nullopt;
    }
}

// "ESC [ n ~" keys of xterm, tmux/screen, rxvt and the Linux console.
std::optional<Key> tildeKey(int number) {
    switch (number) {
    case 1: case 7: return Key::ext(scan::Home);
    case 2: return Key::ext(scan::Insert);
    case 3: return Key::ext(scan::Delete);
    case 4: case 8: return Key::ext(scan::End);
    case 5: return Key::ext(scan::PageUp);
    case 6: return Key::ext(scan::PageDown);
    case 11: return Key::ext(scan::F1);
    case 12: return Key::ext(scan::F2);
    case 13: return Key::ext(scan::F3);
    case 14: return Key::ext(scan::F4);
    case 15: return Key::ext(scan::F5);
    case 17: return Key::ext(scan::F6);
    case 18: return Key::ext(scan::F7);
    case 19: return Key::ext(scan::F8);
    case 20: return Key::ext(scan::F9);
    case 21: return Key::ext(scan::F10);
    default: return std::nullopt;
    }
}

// The numeric keypad in application mode (switched on with the cursor keys'
// application mode) sends "ESC O x"; it still types digits and signs.
std::optional<Key> keypadKey(std::uint8_t final) {
    if (final >= 'p' && final <= 'y') return Key::ch(static_cast<std::uint8_t>('0' + (final - 'p')));
    switch (final) {
    case 'M': return Key::ch(kEnter);
    case 'j': return Key::ch('*');
    case 'k': return Key::ch('+');
    case 'l': return Key::ch(',');
    case 'm': return Key::ch('-');
    case 'n': return Key::ch('.');
    case 'o': return Key::ch('/');
    case 'X': return Key::ch('=');
    default: return std::nullopt;
    }
}

}  // namespace

void KeyDecoder::feed(std::uint8_t byte) {
    bool afterCr = lastWasCr_;
    lastWasCr_ = false;
    switch (state_) {
    case State::Ground:
        if (byte == kLf && afterCr) return;
        ground(byte);
        break;
    case State::Escape: escape(byte); break;
    case State::Csi: csi(byte); break;
    case State::Ss3: ss3(byte); break;
    case State::LinuxFunction: linuxFunction(byte); break;
    case State::Utf8: utf8(byte); break;
    }
}

void KeyDecoder::timeout() {
    if (state_ == State::Escape) emit(Key::ch(kEsc));
    if (state_ == State::Csi || state_ == State::Ss3 || state_ == State::LinuxFunction) {
        typedAfterAll();
    }
    // A character cut short is no character: dropped.
    reset();
}

std::optional<Key> KeyDecoder::next() {
    if (keys_.empty()) return std::nullopt;
    Key key = keys_.front();
    keys_.pop_front();
    return key;
}

void KeyDecoder::ground(std::uint8_t byte) {
    if (byte == kEscByte) {
        state_ = State::Escape;
    } else if (byte == kCr || byte == kLf) {
        emit(Key::ch(kEnter));
        lastWasCr_ = (byte == kCr);
    } else if (byte == kDel || byte == kBackspace) {
        emit(Key::ch(kBackspace));
    } else if (byte == 0) {
        // NUL would read as the start of an extended key: dropped.
    } else if (byte < 0x80) {
        emit(Key::ch(byte));
    } else {
        startUtf8(byte);
    }
}

void KeyDecoder::escape(std::uint8_t byte) {
    if (byte == '[' || byte == 'O') {
        reset();
        collect(byte);
        introducerLength_ = 1;
        state_ = byte == '[' ? State::Csi : State::Ss3;
    } else if (byte == kEscByte) {
        // Esc pressed twice: the first is a key, the second may start a sequence.
        emit(Key::ch(kEsc));
    } else {
        // What a terminal sends for Alt with a key; the console has no Alt
        // keys, so it is the Esc key and then the key.
        emit(Key::ch(kEsc));
        reset();
        ground(byte);
    }
}

void KeyDecoder::csi(std::uint8_t byte) {
    if (byte == '[' && sequenceLength_ == introducerLength_) {
        collect(byte);
        introducerLength_ = 2;
        state_ = State::LinuxFunction;
    } else if (byte == '$') {
        // rxvt ends its shifted editing keys with '$': unknown, dropped.
        reset();
    } else {
        sequenceByte(byte, &KeyDecoder::finishCsi);
    }
}

void KeyDecoder::sequenceByte(std::uint8_t byte, void (KeyDecoder::*finish)(std::uint8_t)) {
    if (isParamByte(byte)) {
        collect(byte);
    } else if (isFinalByte(byte)) {
        (this->*finish)(byte);
        reset();
    } else {
        // A control or non-ASCII byte (or a new Esc) cannot be part of the
        // sequence: what came before it was typed, and the byte is taken on
        // its own.
        typedAfterAll();
        reset();
        ground(byte);
    }
}

void KeyDecoder::collect(std::uint8_t byte) {
    if (sequenceLength_ == sequence_.size()) {
        typedAfterAll();
        reset();
        ground(byte);
        return;
    }
    sequence_[sequenceLength_++] = byte;
}

void KeyDecoder::typedAfterAll() {
    emit(Key::ch(kEsc));
    for (std::size_t i = 0; i < sequenceLength_; ++i) emit(Key::ch(sequence_[i]));
}

void KeyDecoder::ss3(std::uint8_t byte) { sequenceByte(byte, &KeyDecoder::finishSs3); }

void KeyDecoder::linuxFunction(std::uint8_t byte) {
    if (byte >= 'A' && byte <= 'E') {
        emit(Key::ext(static_cast<std::uint8_t>(scan::F1 + (byte - 'A'))));
        reset();
    } else {
        // No other byte completes "ESC [ [": all of it was typed.
        typedAfterAll();
        reset();
        ground(byte);
    }
}

void KeyDecoder::finishCsi(std::uint8_t final) {
    // Only plain numeric parameters ("1;2", "15;5") belong to keys; private
    // markers and intermediates (mouse, focus and status reports) do not.
    int first = 0;
    bool inFirst = true;
    for (std::size_t i = introducerLength_; i < sequenceLength_; ++i) {
        std::uint8_t b = sequence_[i];
        if (b == ';' || b == ':') {
            inFirst = false;
        } else if (b >= '0' && b <= '9') {
            if (inFirst) first = first * 10 + (b - '0');
            // No key has a number this large; stopping here also keeps the
            // number from overflowing.
            if (first > kLargestKeyNumber) return;
        } else {
            return;
        }
    }
    std::optional<Key> key;
    if (final == '~') {
        key = tildeKey(first);
    } else if (final == 'Z') {
        key = Key::ext(kBackTabScan);
    } else {
        key = letterKey(final);
    }
    if (key) emit(*key);
}

void KeyDecoder::finishSs3(std::uint8_t final) {
    for (std::size_t i = introducerLength_; i < sequenceLength_; ++i) {
        std::uint8_t b = sequence_[i];
        if (!(b == ';' || (b >= '0' && b <= '9'))) return;
    }
    std::optional<Key> key = letterKey(final);
    if (!key) key = keypadKey(final);
    if (key) emit(*key);
}

void KeyDecoder::startUtf8(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        utf8Value_ = lead & 0x1Fu;
        utf8Remaining_ = 1;
        utf8Minimum_ = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        utf8Value_ = lead & 0x0Fu;
        utf8Remaining_ = 2;
        utf8Minimum_ = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        utf8Value_ = lead & 0x07u;
        utf8Remaining_ = 3;
        utf8Minimum_ = 0x10000;
    } else {
        return;  // a stray continuation byte or an invalid lead: dropped
    }
    state_ = State::Utf8;
}

void KeyDecoder::utf8(std::uint8_t byte) {
    if ((byte & 0xC0u) != 0x80u) {
        reset();
        ground(byte);
        return;
    }
    utf8Value_ = (utf8Value_ << 6) | (byte & 0x3Fu);
    if (--utf8Remaining_ > 0) return;
    char32_t value = utf8Value_;
    bool valid = value >= utf8Minimum_ && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
    reset();
    if (!valid) return;
    // Only the upper half of the code page is typed this way: the lower
    // half arrives as plain bytes, and its control-range glyphs would read
    // as control keys.
    std::optional<std::uint8_t> code = unicodeToCp437(value);
    if (code && *code >= 0x80) emit(Key::ch(*code));
}

void KeyDecoder::emit(Key key) {
    if (keys_.size() < kMaxQueued) keys_.push_back(key);
}

void KeyDecoder::reset() {
    state_ = State::Ground;
    sequenceLength_ = 0;
    introducerLength_ = 0;
    utf8Value_ = 0;
    utf8Remaining_ = 0;
    utf8Minimum_ = 0;
}

}  // namespace platform
