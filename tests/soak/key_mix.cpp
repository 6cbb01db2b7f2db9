#include "soak/key_mix.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "console/command_table.h"

namespace soak {

namespace {

namespace scan = platform::scan;
using platform::Key;

struct Weighted {
    Key key;
    int weight;
};

// Weights in tenths. F9 and F10 end the console, so they are rare enough
// for a session to build a program, save it and run it before it ends.
std::vector<Weighted> buildMix() {
    std::vector<Weighted> mix;
    const auto add = [&mix](Key key, int weight) { mix.push_back({key, weight}); };
    for (std::uint8_t f = scan::F1; f <= scan::F8; ++f) add(Key::ext(f), 30);
    add(Key::ext(scan::F9), 1);
    add(Key::ext(scan::F10), 1);
    add(Key::ch(platform::kEsc), 40);
    add(Key::ch(platform::kEnter), 90);
    // The editor's command letters, in both cases ("+" and "-" are below),
    // in alphabetical order so that a seed gives the keys it always gave.
    std::string letters;
    for (const console::CommandFacts& row : console::kCommandTable) {
        for (char c : std::string_view(row.keys)) {
            if (c >= 'A' && c <= 'Z') letters += c;
        }
    }
    std::sort(letters.begin(), letters.end());
    for (char c : letters) {
        add(Key::ch(static_cast<std::uint8_t>(c)), 15);
        add(Key::ch(static_cast<std::uint8_t>(c - 'A' + 'a')), 3);
    }
    for (char c = '0'; c <= '9'; ++c) add(Key::ch(static_cast<std::uint8_t>(c)), 15);
    for (char c : std::string_view("+-.\",")) add(Key::ch(static_cast<std::uint8_t>(c)), 12);
    for (char c : std::string_view(" XYN")) add(Key::ch(static_cast<std::uint8_t>(c)), 8);
    for (std::uint8_t s : {scan::Up, scan::Down, scan::PageUp, scan::PageDown}) add(Key::ext(s), 15);
    for (std::uint8_t s : {scan::Left, scan::Right, scan::Home, scan::End, scan::Insert, scan::Delete}) {
        add(Key::ext(s), 2);
    }
    add(Key::ch(platform::kBackspace), 10);
    add(Key::ch(platform::kTab), 2);
    add(Key::ch(3), 2);  // Ctrl-C, the break key that ends a WAIT
    return mix;
}

}  // namespace

platform::Key randomKey(std::mt19937_64& random) {
    static const std::vector<Weighted> mix = buildMix();
    static const int total = [] {
        int sum = 0;
        for (const Weighted& w : mix) sum += w.weight;
        return sum;
    }();
    // One key in a hundred is any character or any extended key at all.
    if (random() % 100 == 0) {
        const auto code = static_cast<std::uint8_t>(random() % 256);
        return random() % 4 == 0 ? Key::ext(code) : Key::ch(code);
    }
    int pick = static_cast<int>(random() % static_cast<std::uint64_t>(total));
    for (const Weighted& w : mix) {
        if (pick < w.weight) return w.key;
        pick -= w.weight;
    }
    return mix.back().key;
}

std::string keyName(platform::Key key) {
    if (key.kind == Key::Kind::Extended) {
        if (key.code >= scan::F1 && key.code <= scan::F10) return "F" + std::to_string(key.code - scan::F1 + 1);
        switch (key.code) {
        case scan::Up: return "Up";
        case scan::Down: return "Down";
        case scan::PageUp: return "PgUp";
        case scan::PageDown: return "PgDn";
        default: return "ext " + std::to_string(key.code);
        }
    }
    switch (key.code) {
    case platform::kEsc: return "Esc";
    case platform::kEnter: return "Enter";
    case platform::kBackspace: return "Bksp";
    case platform::kTab: return "Tab";
    default: break;
    }
    if (key.code >= 32 && key.code < 127) return std::string("'") + static_cast<char>(key.code) + "'";
    return "#" + std::to_string(key.code);
}

std::string RecentKeys::describe() const {
    std::string out;
    for (const Key& key : keys_) {
        if (!out.empty()) out += ' ';
        out += keyName(key);
    }
    return out;
}

}  // namespace soak
