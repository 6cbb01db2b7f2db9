// The soak's keys: a weighted mix of the keys that matter to the console
// (function keys, Esc, Enter, the editor's command letters, digits, signs,
// quotes, commas, the cursor and page keys), with now and then any key at all.
#pragma once

#include <deque>
#include <random>
#include <string>

#include "platform/keyboard.h"

namespace soak {

platform::Key randomKey(std::mt19937_64& random);

// A key as a short readable name: "F3", "Esc", "'A'", "#200", "ext 77".
std::string keyName(platform::Key key);

// The last keys handed to the console, for the report of a failure.
class RecentKeys {
public:
    static constexpr std::size_t kKept = 60;
    void add(platform::Key key) {
        keys_.push_back(key);
        if (keys_.size() > kKept) keys_.pop_front();
    }
    std::string describe() const;

private:
    std::deque<platform::Key> keys_;
};

}  // namespace soak
