// A file the console keeps for the operator outside the program folder (the
// program in memory that no file holds, written as the console ends). It is
// written whole or not at all: a temporary file beside it, synced, then
// renamed over it, so a good file is never replaced by a half-written one.
// Its folder, and any missing folder above it, is made with mode 0700. On
// Linux the file's own folder must be the user's and open to nobody else
// (a folder another user made, or one others may write in, could hold a
// link that sends the program elsewhere): any other is refused, and the
// temporary is created exclusively under a random name.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Where the console keeps a file of its own state: on Linux
// $XDG_STATE_HOME/indexcon/NAME, or ~/.local/state/indexcon/NAME where that
// variable is unset or empty (or not an absolute path); on Windows
// %LOCALAPPDATA%\indexcon\NAME. Empty when neither home is known.
std::string stateFilePath(std::string_view fileName);

class KeptFile {
public:
    explicit KeptFile(std::string path);
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    const std::string& path() const { return path_; }
    // What the console says on standard error once the file is written:
    // where the program is kept.
    const std::string& notice() const { return notice_; }
    // What the console says on standard error when the program could not
    // be kept, for `reason`.
    std::string failureNotice(std::string_view reason) const;
    // Writes `bytes` to the file now; false with a reason when it failed
    // (the file as it was is left in place).
    bool write(std::string_view bytes, std::string& reason) const;

    // Holds `bytes` ready for writeAfterSignal(); nullopt: nothing to keep.
    void holdReady(const std::optional<std::string>& bytes);
    // For the handlers of the signals that end the console: writes the bytes
    // held ready, if any, the same way, and says on standard error where
    // they are, or that they could not be kept and why. Async-signal-safe:
    // the bytes, paths and notices are made beforehand, and only system
    // calls a handler may make are made.
    static void writeAfterSignal(void* keptFile) noexcept;

private:
    // Writes whole or not at all; 0 on success, else the system's error
    // number or one of the backend's own (a folder refused). Async-signal-safe.
    int writeWhole(const char* bytes, std::size_t size) const noexcept;
    // The words for a failure of writeWhole(), in up to three pieces (the
    // rest null). Async-signal-safe.
    struct Reason {
        const char* pieces[3] = {nullptr, nullptr, nullptr};
    };
    Reason reasonOf(int failure) const noexcept;

    std::string path_;
    std::string fileName_;              // the file's name in its folder
    std::string temporaryPrefix_;       // the temporary's name before its random part
    std::vector<std::string> folders_;  // from the top, each made if missing
    std::string notice_;                // said after a write from a handler
    std::string failurePrefix_;         // said before the reason of a failure
    // Two buffers, so one can be filled while a handler may read the other.
    std::string ready_[2];
    std::atomic<int> readyIndex_{-1};  // the buffer held ready, -1 none
};

}  // namespace platform
