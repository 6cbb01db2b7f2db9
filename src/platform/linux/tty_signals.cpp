#include "platform/linux/tty_signals.h"

#include <cerrno>
#include <atomic>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace platform::tty_signals {

namespace {

// Signal handlers take no argument through which to reach an object, so
// what they need lives here, at file scope: the resize flag (a sig_atomic_t,
// the only type a handler may set safely), the pipe through which it wakes a
// sleeping wait, and the terminal settings saved once at start-up and only
// read afterwards, and the last words the handlers say before the program
// ends. Nothing else in the program is kept this way.
volatile std::sig_atomic_t resizePending = 0;
int resizePipe[2] = {-1, -1};  // read end, write end; both non-blocking
struct SavedTerminal {
    int fd = -1;
    termios settings{};
    volatile std::sig_atomic_t armed = 0;
};
SavedTerminal saved;
// The last words and their contexts (addLastWords); a slot whose function
// is null is free. The context is stored before the function, so a handler
// never sees a function without its context.
struct LastWords {
    std::atomic<void (*)(void*) noexcept> write{nullptr};
    std::atomic<void*> context{nullptr};
};
LastWords lastWords[kMostLastWords];

// Attributes off, normal screen back, cursor keys and keypad out of
// application mode, cursor shown. Written as fixed bytes because nothing
// that allocates or locks may run in a signal handler.
constexpr char kResetSequence[] = "\033[0m\033[?1049l\033[?1l\033>\033[?25h";

constexpr int kExitSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Signals whose own default action (ending the program with a core dump)
// follows the restore: the crashes, and quit, which asks for that dump.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGQUIT};

// Only async-signal-safe calls: write(2) and tcsetattr.
void restoreTerminal() {
    if (!saved.armed) return;
    const char* p = kResetSequence;
    std::size_t left = sizeof kResetSequence - 1;
    while (left > 0) {
        ssize_t n = write(STDOUT_FILENO, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    tcsetattr(saved.fd, TCSANOW, &saved.settings);
}

void sayLastWords() {
    for (LastWords& words : lastWords) {
        if (auto write = words.write.load()) write(words.context.load());
    }
}

extern "C" void onExitSignal(int sig) {
    restoreTerminal();
    sayLastWords();
    _exit(128 + sig);
}

extern "C" void onCrashSignal(int sig) {
    restoreTerminal();
    sayLastWords();
    // SA_RESETHAND has put the default action back: the signal, raised
    // again, ends the program as it would have without us.
    std::raise(sig);
}

extern "C" void onResize(int) {
    resizePending = 1;
    if (resizePipe[1] >= 0) {
        const int savedErrno = errno;
        const char byte = 1;
        // A full pipe already wakes the wait: the byte is not needed then.
        [[maybe_unused]] ssize_t n = write(resizePipe[1], &byte, 1);
        errno = savedErrno;
    }
}

void drainResizePipe() {
    char bytes[64];
    while (resizePipe[0] >= 0 && read(resizePipe[0], bytes, sizeof bytes) > 0) {
    }
}

void closeResizePipe() {
    for (int& fd : resizePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void setHandler(int sig, void (*handler)(int), int flags) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

}  // namespace

bool install(int ttyFd) {
    if (saved.armed) return false;
    if (tcgetattr(ttyFd, &saved.settings) != 0) return false;
    if (pipe2(resizePipe, O_NONBLOCK | O_CLOEXEC) != 0) resizePipe[0] = resizePipe[1] = -1;
    saved.fd = ttyFd;
    saved.armed = 1;
    resizePending = 0;
    for (int sig : kExitSignals) setHandler(sig, onExitSignal, 0);
    for (int sig : kCrashSignals) setHandler(sig, onCrashSignal, SA_RESETHAND);
    setHandler(SIGWINCH, onResize, SA_RESTART);
    // A write to a pipe whose reader has gone (a trace written to a FIFO)
    // fails with EPIPE for its writer to report, instead of killing the
    // program with the terminal still raw.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

void uninstall() {
    for (int sig : kExitSignals) std::signal(sig, SIG_DFL);
    for (int sig : kCrashSignals) std::signal(sig, SIG_DFL);
    std::signal(SIGWINCH, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    closeResizePipe();
    saved.armed = 0;
    for (LastWords& words : lastWords) words.write.store(nullptr);
}

bool addLastWords(void (*write)(void*) noexcept, void* context) {
    for (LastWords& words : lastWords) {
        if (words.write.load() != nullptr) continue;
        words.context.store(context);
        words.write.store(write);
        return true;
    }
    return false;
}

bool takeResize() {
    if (!resizePending) return false;
    resizePending = 0;
    drainResizePipe();
    return true;
}

int resizeWakeFd() { return resizePipe[0]; }

}  // namespace platform::tty_signals
