// A keyboard fed by a script, for tests and the soak.
#pragma once

#include <deque>
#include <functional>
#include <string_view>

#include "platform/keyboard.h"

namespace platform {

// A keyboard fed by a script: tests and the soak push keys, the console
// takes them one by one. Empty once the script is used up.
class ScriptedKeyboard final : public Keyboard {
public:
    Key poll() override {
        if (keys_.empty()) {
            if (onEmpty_) onEmpty_();
            return Key::none();
        }
        Key k = keys_.front();
        keys_.pop_front();
        return k;
    }
    void push(Key k) { keys_.push_back(k); }
    // Pushes every byte of the text as an ordinary character.
    void type(std::string_view text) {
        for (unsigned char c : text) keys_.push_back(Key::ch(c));
    }
    // Types the text and then Enter, as the operator answers a question.
    void answer(std::string_view text) {
        type(text);
        push(Key::ch(kEnter));
    }
    bool empty() const { return keys_.empty(); }
    std::size_t pending() const { return keys_.size(); }
    void clear() { keys_.clear(); }
    // Called whenever poll() finds the script used up; a test can throw
    // from it to end a scenario that would otherwise wait for ever.
    void onEmpty(std::function<void()> hook) { onEmpty_ = std::move(hook); }

private:
    std::deque<Key> keys_;
    std::function<void()> onEmpty_;
};

}  // namespace platform
