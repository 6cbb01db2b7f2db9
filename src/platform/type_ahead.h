// The keyboard buffer in front of the keyboard: keys that a wait took while
// it looked for one particular key are put back here, and whatever reads the
// keyboard next gets them first, in the order they were typed.
#pragma once

#include <cstddef>
#include <deque>

#include "platform/keyboard.h"

namespace platform {

class TypeAhead final : public Keyboard {
public:
    // As many keys as a PC keyboard buffer holds; a key beyond them is
    // dropped, as a full buffer drops it.
    static constexpr std::size_t kCapacity = 15;

    explicit TypeAhead(Keyboard& device) : device_(device) {}

    // The oldest key put back, else the device's next key.
    Key poll() override;
    // The device's next key, passing over the keys put back: a wait's look
    // for its own key, which must not meet the keys it put back itself.
    Key pollDevice() { return device_.poll(); }
    // Puts a key back behind those already there; dropped when full.
    void putBack(Key key);
    std::size_t held() const { return held_.size(); }

private:
    Keyboard& device_;
    std::deque<Key> held_;
};

}  // namespace platform
