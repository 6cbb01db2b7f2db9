#include "platform/linux/lp_printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::size_t kReasonLength = 60;
constexpr int kExecFailed = 127;

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The program's path: as given when it holds a slash, else the first
// executable of that name on PATH.
std::optional<std::string> resolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return isExecutableFile(program) ? std::optional(program) : std::nullopt;
    }
    const char* pathVariable = std::getenv("PATH");
    std::string_view path = pathVariable ? pathVariable : "/usr/bin:/bin";
    while (true) {
        std::size_t colon = path.find(':');
        std::string directory(path.substr(0, colon));
        std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
        if (isExecutableFile(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        path.remove_prefix(colon + 1);
    }
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The first line of what the program said on its standard error, cut short.
std::string firstLine(const std::string& text) {
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    std::string line = text.substr(start, text.find_first_of("\r\n", start) - start);
    return line.substr(0, kReasonLength);
}

std::string exitReason(int status, const std::string& errors) {
    if (WIFSIGNALED(status)) return "lp ended by signal " + std::to_string(WTERMSIG(status));
    int code = WEXITSTATUS(status);
    if (code == kExecFailed) return "lp could not be started";
    std::string said = firstLine(errors);
    return said.empty() ? "lp failed with status " + std::to_string(code) : said;
}

// One running job: the child, the socket its standard input reads, and the
// pipe its standard error writes.
struct Job {
    pid_t pid = -1;
    int input = -1;
    int errors = -1;
};

std::optional<Job> startJob(const std::string& path, std::string& reason) {
    int inputPair[2];
    int errorPipe[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        reason = std::strerror(errno);
        ::close(inputPair[0]);
        ::close(inputPair[1]);
        return std::nullopt;
    }
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    char* const argv[] = {const_cast<char*>("lp"), nullptr};
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(inputPair[1], STDIN_FILENO);
        if (devNull >= 0) ::dup2(devNull, STDOUT_FILENO);
        ::dup2(errorPipe[1], STDERR_FILENO);
        ::execv(path.c_str(), argv);
        ::_exit(kExecFailed);
    }
    int forkError = errno;
    ::close(inputPair[1]);
    ::close(errorPipe[1]);
    if (devNull >= 0) ::close(devNull);
    if (pid < 0) {
        ::close(inputPair[0]);
        ::close(errorPipe[0]);
        reason = std::strerror(forkError);
        return std::nullopt;
    }
    ::fcntl(inputPair[0], F_SETFL, O_NONBLOCK);
    ::fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
    return Job{pid, inputPair[0], errorPipe[0]};
}

// Sends what the socket takes now; false when the reader has gone.
bool sendSome(int fd, std::string_view& bytes) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent >= 0) {
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        return true;
    }
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// Reads what the pipe holds now; false at its end or on an error.
bool readSome(int fd, std::string& into) {
    char buffer[512];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
        if (into.size() < 4096) into.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

// Takes what is left in the pipe once the program has ended.
void drain(int fd, std::string& into) {
    char buffer[512];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0) {
        if (into.size() < 4096) into.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

LpPrinter::LpPrinter(std::string program, double timeoutSeconds)
    : program_(std::move(program)), timeoutSeconds_(timeoutSeconds) {}

bool LpPrinter::printJob(std::string_view bytes, std::string& reason) {
    std::optional<std::string> path = resolveProgram(program_);
    if (!path) {
        reason = "lp is not installed (Debian package cups-client)";
        return false;
    }
    std::optional<Job> job = startJob(*path, reason);
    if (!job) return false;

    auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds_));
    std::string errors;
    int status = 0;
    for (;;) {
        if (job->input >= 0 && bytes.empty()) closeFd(job->input);  // end of the job
        if (::waitpid(job->pid, &status, WNOHANG) == job->pid) break;
        if (SteadyClock::now() >= deadline) {
            ::kill(job->pid, SIGKILL);
            ::waitpid(job->pid, &status, 0);
            closeFd(job->input);
            closeFd(job->errors);
            reason = "lp did not answer";
            return false;
        }
        pollfd watched[2];
        int count = 0;
        if (job->input >= 0) watched[count++] = {job->input, POLLOUT, 0};
        if (job->errors >= 0) watched[count++] = {job->errors, POLLIN, 0};
        ::poll(watched, static_cast<nfds_t>(count), 10);
        for (int i = 0; i < count; ++i) {
            if (watched[i].revents == 0) continue;
            if (watched[i].fd == job->input && !sendSome(job->input, bytes)) closeFd(job->input);
            if (watched[i].fd == job->errors && !readSome(job->errors, errors)) closeFd(job->errors);
        }
    }
    if (job->errors >= 0) drain(job->errors, errors);
    closeFd(job->input);
    closeFd(job->errors);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        reason = exitReason(status, errors);
        return false;
    }
    if (!bytes.empty()) {
        reason = "lp did not take the whole job";
        return false;
    }
    return true;
}

}  // namespace platform
