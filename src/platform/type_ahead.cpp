/*
 * Keys put back are served first; the device is polled only when none are held.
 */
#include "platform/type_ahead.h"

namespace platform {

Key TypeAhead::poll() {
    if (held_.empty()) return device_.poll();
    const Key key = held_.front();
    held_.pop_front();
    return key;
}

void TypeAhead::putBack(Key key) {
    if (key.present() && held_.size() < kCapacity) held_.push_back(key);
}

}  // namespace platform
