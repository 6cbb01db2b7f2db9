// Keeps the program in memory ready to be written out should a signal end
// the console: a wait source that, whenever the console waits, looks at the
// store and hands the program file of a program no file holds (or nullopt)
// to `hold` when that changed. Looks at most every kLookInterval, and once
// more when the last look was put off, so an edit is ready soon after it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "console/state.h"
#include "platform/wait_source.h"

namespace files {

class UnsavedKeeping final : public platform::WaitSource {
public:
    static constexpr double kLookInterval = 0.01;
    using Hold = std::function<void(const std::optional<std::string>&)>;

    UnsavedKeeping(const console::ConsoleState& state, Hold hold)
        : state_(state), hold_(std::move(hold)) {}

    double nextDeadline(double now) override;
    void service(double now) override;

private:
    const console::ConsoleState& state_;
    Hold hold_;
    console::ProgramStore seen_;  // the store and filed program as last looked at
    std::string seenFiled_;
    double nextLook_ = 0.0;
    bool lookPutOff_ = false;
};

}  // namespace files
