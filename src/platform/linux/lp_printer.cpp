#include "platform/linux/lp_printer.h"

#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/linux/child_process.h"

namespace platform {

namespace {

using Seconds = std::chrono::duration<double>;

constexpr std::size_t kReasonLength = 60;
constexpr std::size_t kTitleLength = 255;
constexpr auto kWatchPause = std::chrono::milliseconds(200);
constexpr const char* kNoAnswer = "lp did not answer";

SteadyMoment after(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(Seconds(seconds));
}

std::string trimmed(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(start, end - start + 1));
}

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The first line of what a program said, cut short.
std::string firstLine(const std::string& text) {
    std::vector<std::string> lines = linesOf(trimmed(text));
    return lines.empty() ? std::string() : trimmed(lines.front()).substr(0, kReasonLength);
}

std::string failureReason(const ProgramRun& run) {
    if (run.outcome == ProgramRun::Outcome::NotStarted) return "lp could not be started";
    if (WIFSIGNALED(run.status)) return "lp ended by signal " + std::to_string(WTERMSIG(run.status));
    std::string said = firstLine(run.errors);
    return said.empty() ? "lp failed with status " + std::to_string(WEXITSTATUS(run.status)) : said;
}

// A program of the spooler that sits beside lp (or on PATH, as lp does).
std::optional<std::string> spoolerProgram(const std::string& lp, const std::string& name) {
    std::size_t slash = lp.rfind('/');
    return findProgram(slash == std::string::npos ? name : lp.substr(0, slash + 1) + name);
}

// The job name as one argument: control characters would reach the
// spooler's logs and listings, so they become blanks.
std::string jobTitle(std::string_view title) {
    std::string name(title.substr(0, kTitleLength));
    std::replace_if(name.begin(), name.end(), [](unsigned char c) { return c < ' ' || c == 127; }, ' ');
    return name;
}

enum class QueueKind { Unknown, Raw, Text };

// What the default destination does with a text job, as `lpoptions` says:
// a raw queue hands the bytes to the printer, any other queue renders them
// through the text filter.
std::optional<QueueKind> defaultQueueKind(const std::string& lp, SteadyMoment deadline) {
    std::optional<std::string> lpoptions = spoolerProgram(lp, "lpoptions");
    if (!lpoptions) return QueueKind::Unknown;
    ProgramRun run = runProgram(*lpoptions, {"lpoptions"}, {}, deadline);
    if (run.outcome == ProgramRun::Outcome::TimedOut) return std::nullopt;
    if (!run.succeeded() || run.output.find("printer-make-and-model") == std::string::npos) {
        return QueueKind::Unknown;
    }
    std::istringstream options(run.output);
    bool raw = run.output.find("Local Raw Printer") != std::string::npos;
    for (std::string option; options >> option;) raw = raw || option == "raw";
    return raw ? QueueKind::Raw : QueueKind::Text;
}

// The bytes for a text queue: a job that ends in a form feed and a line end
// ends at the form feed.
std::string_view forTextQueue(std::string_view bytes) {
    if (bytes.ends_with("\f\r\n")) bytes.remove_suffix(2);
    return bytes;
}

// "request id is DEST-12 (1 file(s))" -> DEST-12.
std::optional<std::string> requestId(const std::string& lpOutput) {
    constexpr std::string_view kLead = "request id is ";
    std::size_t at = lpOutput.find(kLead);
    if (at == std::string::npos) return std::nullopt;
    std::size_t start = at + kLead.size();
    std::size_t end = lpOutput.find_first_of(" \r\n", start);
    std::string id = lpOutput.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return id.find('-') == std::string::npos ? std::nullopt : std::optional(id);
}

// The line after the first line of a listing, where lpstat gives the reason.
std::string reasonLine(const std::vector<std::string>& lines) {
    return lines.size() > 1 ? trimmed(lines[1]) : std::string();
}

std::string withReason(std::string text, const std::string& reason) {
    return reason.empty() ? text : text + ": " + reason;
}

struct QueueWatch {
    std::string lpstat;
    std::string destination;
    std::string job;
    SteadyMoment deadline;

    std::optional<std::vector<std::string>> ask(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "lpstat");
        ProgramRun run = runProgram(lpstat, arguments, {}, deadline);
        if (!run.succeeded()) return std::nullopt;
        return linesOf(run.output);
    }

    // Why the job cannot print now; nothing while it can, or cannot be told.
    // `settled` when watching longer can tell nothing more: the job has
    // left the queue, or the queue cannot be listed.
    std::optional<std::string> trouble(bool& settled) const {
        if (auto printer = ask({"-p", destination}); printer && !printer->empty()) {
            if (printer->front().find(" disabled ") != std::string::npos) {
                return withReason(destination + " is stopped", reasonLine(*printer));
            }
        }
        if (auto accepting = ask({"-a", destination}); accepting && !accepting->empty()) {
            if (accepting->front().find(" not accepting ") != std::string::npos) {
                return withReason(destination + " refuses jobs", reasonLine(*accepting));
            }
        }
        std::optional<std::vector<std::string>> jobs = ask({"-l", "-o", destination});
        settled = !jobs;
        if (!jobs) return std::nullopt;
        auto entry = std::find_if(jobs->begin(), jobs->end(), [&](const std::string& line) {
            return line.starts_with(job + " ");
        });
        settled = entry == jobs->end();
        for (auto line = entry; !settled && ++line != jobs->end() && line->starts_with("\t");) {
            std::string detail = trimmed(*line);
            if (detail.starts_with("Alerts:") && detail.find("stopped") != std::string::npos) {
                return "job " + job + " is stopped";
            }
        }
        return std::nullopt;
    }
};

// Watches the queued job until it has left the queue, the queue tells of
// trouble, or the watch is over.
std::optional<std::string> watchJob(QueueWatch watch) {
    for (;;) {
        bool settled = false;
        if (auto trouble = watch.trouble(settled)) return trouble;
        if (settled || std::chrono::steady_clock::now() + kWatchPause >= watch.deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(kWatchPause);
    }
}

}  // namespace

LpPrinter::LpPrinter(std::string program, double timeoutSeconds, double watchSeconds)
    : program_(std::move(program)), timeoutSeconds_(timeoutSeconds), watchSeconds_(watchSeconds) {}

bool LpPrinter::printJob(const PrintJob& job, std::string& reason) {
    std::optional<std::string> lp = findProgram(program_);
    if (!lp) {
        reason = "lp is not installed (Debian package cups-client)";
        return false;
    }
    const SteadyMoment deadline = after(timeoutSeconds_);
    std::optional<QueueKind> kind = defaultQueueKind(*lp, deadline);
    if (!kind) {
        reason = kNoAnswer;
        return false;
    }
    std::string_view bytes = *kind == QueueKind::Text ? forTextQueue(job.bytes) : job.bytes;
    ProgramRun run = runProgram(*lp, {"lp", "-t", jobTitle(job.title)}, bytes, deadline);
    if (run.outcome == ProgramRun::Outcome::TimedOut) {
        reason = kNoAnswer;
        return false;
    }
    if (!run.succeeded()) {
        reason = failureReason(run);
        return false;
    }
    if (run.unsent != 0) {
        reason = "lp did not take the whole job";
        return false;
    }
    std::optional<std::string> id = requestId(run.output);
    std::optional<std::string> lpstat = spoolerProgram(*lp, "lpstat");
    if (!id || !lpstat) return true;
    QueueWatch watch{*lpstat, id->substr(0, id->rfind('-')), *id,
                     std::min(deadline, after(watchSeconds_))};
    if (std::optional<std::string> trouble = watchJob(watch)) {
        reason = trouble->substr(0, kReasonLength);
        return false;
    }
    return true;
}

}  // namespace platform
