// Keeps the program in memory ready to be written out should a signal end
// the console: a wait source that, whenever the console waits, hands the
// program file of a program no file holds (or nullopt) to `hold` once the
// program or the program last filed has changed. The store counts its
// writes, so a look with nothing changed costs a comparison, and the source
// never wakes a wait of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console/state.h"
#include "platform/wait_source.h"

namespace files {

class UnsavedKeeping final : public platform::WaitSource {
public:
    using Hold = std::function<void(const std::optional<std::string>&)>;

    UnsavedKeeping(const console::ConsoleState& state, Hold hold)
        : state_(state), hold_(std::move(hold)) {}

    void service(double now) override;

private:
    const console::ConsoleState& state_;
    Hold hold_;
    // What was last looked at: the store's revision and the program filed.
    unsigned long seenRevision_ = 0;
    std::string seenFiled_;
};

}  // namespace files
