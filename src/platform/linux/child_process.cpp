/*
 * Runs a program to its end or to a deadline, feeding its input while collecting its output and
 * errors. startChild() makes the pipes and forks; runProgram() then loops over poll, sendSome()
 * and readSome() until waitpid reports the exit, and drain() picks up what was still in the pipes.
 * Serving all three streams in one loop matters: a program blocked on a full output pipe would
 * stop reading its input, and both sides would wait forever.
 */
#include "platform/linux/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

// The child's exit status when execve fails, the same number shells use for a command not found.
constexpr int kExecFailed = 127;
constexpr std::size_t kOutputLimit = 64 * 1024;
constexpr std::size_t kErrorsLimit = 4096;

// The check for a regular file is needed because directories usually carry the execute bit too.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    // -1 marks it closed, so a second call does nothing and the poll loop leaves it out.
    fd = -1;
}

// The environment the program gets: ours, in the C locale.
std::vector<std::string> cLocaleEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view variable(*entry);
        // LC_ALL overrides LANG and the other LC_ variables, so those can stay; the old LC_ALL
        // goes so that the name appears once.
        if (variable.starts_with("LC_ALL=") || variable.starts_with("LANGUAGE=")) continue;
        variables.emplace_back(variable);
    }
    variables.emplace_back("LC_ALL=C");
    return variables;
}

// The pointers lead into `texts`, which must outlive them and not change. The closing null is how
// execve finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// One running program: the child, the socket its standard input reads, and
// the pipes its standard output and standard error write.
struct Child {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int errors = -1;
};

// `arguments` becomes the whole argv, so its first entry is the name the program sees for itself.
// On failure all descriptors are closed and `child` is left as it was.
bool startChild(const std::string& path, std::vector<std::string> arguments, Child& child,
                std::string& failure) {
    int inputPair[2];
    int outputPipe[2];
    int errorPipe[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0) {
        failure = std::strerror(errno);
        return false;
    }
    if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
        failure = std::strerror(errno);
        ::close(inputPair[0]);
        ::close(inputPair[1]);
        return false;
    }
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        failure = std::strerror(errno);
        for (int fd : {inputPair[0], inputPair[1], outputPipe[0], outputPipe[1]}) ::close(fd);
        return false;
    }
    // Built before the fork, because allocating memory in the child could deadlock on a lock that
    // another thread held.
    std::vector<std::string> environment = cLocaleEnvironment();
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(inputPair[1], STDIN_FILENO);
        ::dup2(outputPipe[1], STDOUT_FILENO);
        ::dup2(errorPipe[1], STDERR_FILENO);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(kExecFailed);
    }
    // Saved first, since the closes below may overwrite errno. They also matter for the end of the
    // output: while we held a write end, the pipes would never report it.
    int forkError = errno;
    ::close(inputPair[1]);
    ::close(outputPipe[1]);
    ::close(errorPipe[1]);
    if (pid < 0) {
        ::close(inputPair[0]);
        ::close(outputPipe[0]);
        ::close(errorPipe[0]);
        failure = std::strerror(forkError);
        return false;
    }
    for (int fd : {inputPair[0], outputPipe[0], errorPipe[0]}) ::fcntl(fd, F_SETFL, O_NONBLOCK);
    child = Child{pid, inputPair[0], outputPipe[0], errorPipe[0]};
    return true;
}

// Sends what the socket takes now; false when the reader has gone.
bool sendSome(int fd, std::string_view& bytes) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
        // `bytes` shrinks to what is still unsent, which runProgram() finally reports as `unsent`.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        return true;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// Reads what the pipe holds now, keeping up to `limit` bytes; false at its
// end or on an error.
bool readSome(int fd, std::string& into, std::size_t limit) {
    char buffer[512];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        // Bytes over the limit are still read but thrown away, so the program never stalls on a
        // full pipe. With 4000 bytes kept, a limit of 4096 and 512 read, 96 are added.
        std::size_t room = into.size() < limit ? limit - into.size() : 0;
        into.append(buffer, std::min(room, static_cast<std::size_t>(got)));
        return true;
    }
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

// Takes what is left in the pipe once the program has ended.
void drain(int fd, std::string& into, std::size_t limit) {
    while (fd >= 0 && readSome(fd, into, limit)) {
        pollfd watched{fd, POLLIN, 0};
        // A process the program left behind may hold the pipe open, and readSome() also returns
        // true when there is nothing to read; without this check the loop would spin.
        if (::poll(&watched, 1, 0) <= 0) break;
    }
}

}  // namespace

bool ProgramRun::succeeded() const {
    return outcome == Outcome::Finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> findProgram(const std::string& program) {
    // A name with a slash is a path already and is not looked up in PATH.
    if (program.find('/') != std::string::npos) {
        return isExecutableFile(program) ? std::optional(program) : std::nullopt;
    }
    const char* pathVariable = std::getenv("PATH");
    std::string_view path = pathVariable ? pathVariable : "/usr/bin:/bin";
    while (true) {
        std::size_t colon = path.find(':');
        std::string directory(path.substr(0, colon));
        // An empty entry in PATH means the current directory: "/bin:" tries "/bin/x" and then
        // "./x".
        std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        path.remove_prefix(colon + 1);
    }
}

ProgramRun runProgram(const std::string& path, const std::vector<std::string>& arguments,
                      std::string_view input, SteadyMoment deadline) {
    ProgramRun run;
    Child child;
    if (!startChild(path, arguments, child, run.failure)) return run;
    for (;;) {
        // Closing is what lets the program see the end of its input; with no input at all this
        // happens on the first pass.
        if (child.input >= 0 && input.empty()) closeFd(child.input);  // the end of the input
        // Checked before the deadline, so a program that has just finished is not reported as
        // timed out.
        if (::waitpid(child.pid, &run.status, WNOHANG) == child.pid) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &run.status, 0);
            for (int* fd : {&child.input, &child.output, &child.errors}) closeFd(*fd);
            run.outcome = ProgramRun::Outcome::TimedOut;
            // The output collected so far stays in `run`; what is still in the pipes is not read.
            run.unsent = input.size();
            return run;
        }
        pollfd watched[3];
        nfds_t count = 0;
        if (child.input >= 0) watched[count++] = {child.input, POLLOUT, 0};
        if (child.output >= 0) watched[count++] = {child.output, POLLIN, 0};
        if (child.errors >= 0) watched[count++] = {child.errors, POLLIN, 0};
        // A program that has closed every pipe is waited for by its exit,
        // which no descriptor signals: look again soon.
        ::poll(watched, count, 10);
        for (nfds_t i = 0; i < count; ++i) {
            if (watched[i].revents == 0) continue;
            int fd = watched[i].fd;
            // When the reader has gone, `input` keeps its unsent rest, and closing the descriptor
            // stops poll from reporting it over and over.
            if (fd == child.input && !sendSome(child.input, input)) closeFd(child.input);
            if (fd == child.output && !readSome(child.output, run.output, kOutputLimit)) closeFd(child.output);
            if (fd == child.errors && !readSome(child.errors, run.errors, kErrorsLimit)) closeFd(child.errors);
        }
    }
    // The program may have written and exited after the last poll, so its final bytes can still be
    // in the pipes.
    drain(child.output, run.output, kOutputLimit);
    drain(child.errors, run.errors, kErrorsLimit);
    for (int* fd : {&child.input, &child.output, &child.errors}) closeFd(*fd);
    run.outcome = WIFEXITED(run.status) && WEXITSTATUS(run.status) == kExecFailed
                      ? ProgramRun::Outcome::NotStarted
                      : ProgramRun::Outcome::Finished;
    if (run.outcome == ProgramRun::Outcome::NotStarted) run.failure = "could not be started";
    // Counts what the socket did not take; bytes it took but the program never read are not
    // included.
    run.unsent = input.size();
    return run;
}

}  // namespace platform
