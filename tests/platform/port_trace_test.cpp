#include "platform/trace/port_trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/linux/tty_signals.h"
#include "support/recording_ports.h"

namespace {

using platform::PortTrace;
using platform::RecordingPorts;
using platform::VirtualClock;

TEST(PortTrace, WritesOneLinePerAccessWithTimePortAndValue) {
    RecordingPorts inner;
    inner.scriptInputs(0x300, {0x0F});
    VirtualClock clock;
    clock.advance(5.0);  // the trace counts from its own start
    std::ostringstream log;
    {
        PortTrace trace(inner, clock, log);
        trace.out8(0x301, 0x06);
        clock.advance(0.0123456);
        EXPECT_EQ(trace.in8(0x300), 0x0F) << "reads pass the inner answer through";
        clock.advance(1.5);
        trace.out8(0xFFFF, 0xA5);
        trace.out8(0x07, 0x00);
    }
    EXPECT_EQ(log.str(),
              "0.000000 out 0x301 0x06\n"
              "0.012346 in 0x300 0x0F\n"
              "1.512346 out 0xFFFF 0xA5\n"
              "1.512346 out 0x007 0x00\n");
    EXPECT_EQ(inner.writesTo(0x301), std::vector<std::uint8_t>{0x06}) << "writes pass through";
}

TEST(PortTrace, FoldsARunOfIdenticalReadsIntoOneLine) {
    RecordingPorts inner;
    inner.scriptInputs(0x300, {0x0F, 0x0F, 0x0F, 0x0C, 0x0C, 0x0F});
    VirtualClock clock;
    std::ostringstream log;
    PortTrace trace(inner, clock, log);
    for (int i = 0; i < 3; ++i) {
        trace.in8(0x300);
        clock.advance(0.001);
    }
    trace.in8(0x300);  // a different value ends the run
    trace.in8(0x300);
    trace.out8(0x301, 7);  // a write ends it too
    trace.in8(0x300);
    trace.in8(0x302);  // so does another port (0xFF, the empty bus)
    EXPECT_EQ(log.str(),
              "0.000000 in 0x300 0x0F x3\n"
              "0.003000 in 0x300 0x0C x2\n"
              "0.003000 out 0x301 0x07\n"
              "0.003000 in 0x300 0x0F\n")
        << "the last read is still pending";
    trace.flush();
    EXPECT_EQ(log.str().substr(log.str().rfind("0.003000 in 0x302")), "0.003000 in 0x302 0xFF\n");
    trace.in8(0x302);  // after a flush a new run starts
    trace.flush();
    EXPECT_EQ(log.str().substr(log.str().size() - 23), "0.003000 in 0x302 0xFF\n");
}

TEST(PortTrace, OpensItsFileAndReportsOneThatCannotBeOpened) {
    RecordingPorts inner;
    VirtualClock clock;
    std::string error;
    EXPECT_EQ(PortTrace::open(inner, clock, "/nonexistent-dir/trace.txt", error), nullptr);
    EXPECT_NE(error.find("/nonexistent-dir/trace.txt"), std::string::npos) << error;

    const auto path = std::filesystem::temp_directory_path() /
                      ("indexcon_trace_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".txt");
    {
        auto trace = PortTrace::open(inner, clock, path.string(), error);
        ASSERT_NE(trace, nullptr) << error;
        trace->in8(0x306);
        trace->in8(0x306);
    }  // destruction writes the pending run
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "0.000000 in 0x306 0xFF x2\n");
    std::filesystem::remove(path);
}

// A fresh file name under the temporary folder, removed afterwards.
struct TraceFile {
    TraceFile() {
        std::string pattern = ::testing::TempDir() + "/indexcon-trace-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) ::close(fd);
        path = pattern;
    }
    ~TraceFile() { std::filesystem::remove(path); }
    std::string text() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string path;
};

// Registered with the clock's waits, the trace is in its file whenever the
// console waits: every access so far, the run of reads under way as far as
// it has come. Reads that go on with that run start a new line.
TEST(PortTrace, IsInItsFileWheneverTheConsoleWaits) {
    RecordingPorts inner;
    VirtualClock clock;
    TraceFile file;
    std::string error;
    auto trace = PortTrace::open(inner, clock, file.path, error);
    ASSERT_NE(trace, nullptr) << error;
    platform::WaitRegistration registered(clock.waits(), *trace);

    trace->out8(0x301, 0x06);
    trace->in8(0x300);
    trace->in8(0x300);
    clock.idle(platform::WaitFor::key());
    EXPECT_EQ(file.text(), "0.000000 out 0x301 0x06\n0.000000 in 0x300 0xFF x2\n");

    trace->in8(0x300);
    clock.idle(platform::WaitFor::until(clock.elapsed() + 5));
    EXPECT_EQ(file.text(), "0.000000 out 0x301 0x06\n0.000000 in 0x300 0xFF x2\n0.001000 in 0x300 0xFF\n");
}

// A signal that ends the console: its handler, once the terminal is back in
// order, writes what the trace still holds, and says on standard error when
// the file could not take it. Each case runs in a child process on a pseudo
// terminal of its own.
TEST(PortTrace, EndingSignalsWriteOutWhatTheTraceHolds) {
    const struct {
        int sig;
        bool fullDisk;
    } cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGQUIT, false}, {SIGTERM, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sig) + (c.fullDisk ? " on a full disk" : ""));
        TraceFile file;
        // Standard error is a pipe, which a file-size limit does not stop.
        int errors[2];
        ASSERT_EQ(::pipe(errors), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (quiet < 0 || master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) ::_exit(90);
            const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
            ::dup2(quiet, STDOUT_FILENO);  // the terminal's reset sequence goes nowhere
            ::dup2(errors[1], STDERR_FILENO);
            if (terminal < 0 || !platform::tty_signals::install(terminal)) ::_exit(91);
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);  // quit would leave a core file
            RecordingPorts inner;
            VirtualClock clock;
            std::string error;
            auto trace = PortTrace::open(inner, clock, file.path, error);
            if (!trace) ::_exit(92);
            if (c.fullDisk) {
                // The file-size limit fails the writes as a full disk would.
                ::signal(SIGXFSZ, SIG_IGN);
                rlimit none{};
                ::getrlimit(RLIMIT_FSIZE, &none);
                none.rlim_cur = 0;
                ::setrlimit(RLIMIT_FSIZE, &none);
            }
            platform::tty_signals::addLastWords(&PortTrace::writeOutAfterSignal, trace.get());
            trace->out8(0x303, 0x4E);
            clock.advance(0.25);
            for (int i = 0; i < 3; ++i) trace->in8(0x300);
            ::raise(c.sig);
            ::_exit(93);
        }
        ::close(errors[1]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
        ::close(errors[0]);
        if (c.sig == SIGQUIT) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.sig) << status;
        }
        if (c.fullDisk) {
            EXPECT_EQ(said, "indexcon: the port trace " + file.path + " is incomplete: it could not be written\n");
            EXPECT_EQ(file.text(), "");
        } else {
            EXPECT_EQ(file.text(), "0.000000 out 0x303 0x4E\n0.250000 in 0x300 0xFF x3\n");
            EXPECT_EQ(said, "");
        }
    }
}

// A file that takes nothing (the disk is full; the file-size limit stands
// for it): the trace says so at its end.
TEST(PortTrace, AFileThatCannotBeWrittenIsReportedAtTheEnd) {
    RecordingPorts inner;
    VirtualClock clock;
    std::string error;
    TraceFile full;
    auto trace = PortTrace::open(inner, clock, full.path, error);
    ASSERT_NE(trace, nullptr) << error;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    trace->out8(0x301, 0x06);
    trace->flush();
    trace->in8(0x300);
    std::string reason;
    const bool finished = trace->finish(reason);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(finished);
    EXPECT_EQ(reason, std::strerror(EFBIG));

    TraceFile file;
    auto good = PortTrace::open(inner, clock, file.path, error);
    ASSERT_NE(good, nullptr) << error;
    good->out8(0x301, 0x06);
    EXPECT_TRUE(good->finish(reason));
    EXPECT_EQ(file.text(), "0.000000 out 0x301 0x06\n");
}

// The trace's name is opened as a log: an existing file of the user's own
// is emptied; a link at the name, a FIFO, a device, a file with other names
// are refused at once and left as they are, the file a link names untouched.
TEST(PortTrace, NeverWritesThroughALinkNorWaitsOnAFifo) {
    RecordingPorts inner;
    VirtualClock clock;
    TraceFile victim;
    { std::ofstream(victim.path) << "precious\n"; }
    const std::string folder = victim.path + ".d";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string symlinked = folder + "/symlink.log", fifo = folder + "/fifo.log",
                      hardLinked = folder + "/hard.log", old = folder + "/old.log";
    ASSERT_EQ(::symlink(victim.path.c_str(), symlinked.c_str()), 0);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::link(victim.path.c_str(), hardLinked.c_str()), 0);
    { std::ofstream(old) << "an old trace, longer than the new one\n"; }
    const struct {
        std::string path;
        const char* refusal;  // nullptr: opened
    } cases[] = {
        {symlinked, "it is a symbolic link, which is not followed"},
        {fifo, "it is a FIFO, not a regular file"},
        {"/dev/null", "it is a device, not a regular file"},
        {hardLinked, "it has other names (hard links), which would be emptied with it"},
        {old, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        auto trace = PortTrace::open(inner, clock, c.path, error);
        if (c.refusal == nullptr) {
            ASSERT_NE(trace, nullptr) << error;
            trace->out8(0x301, 0x06);
        } else {
            EXPECT_EQ(trace, nullptr);
            EXPECT_EQ(error, "cannot open trace file " + c.path + ": " + c.refusal);
        }
    }
    std::ifstream in(old);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "0.000000 out 0x301 0x06\n");
    EXPECT_EQ(victim.text(), "precious\n");
    std::filesystem::remove_all(folder);
}

TEST(RecordingPorts, AloneAnswersScriptedThenFixedThenDefaultValues) {
    RecordingPorts ports;
    ports.scriptInputs(0x300, {1, 2});
    ports.setInput(0x300, 9);
    EXPECT_EQ(ports.in8(0x300), 1);
    EXPECT_EQ(ports.in8(0x300), 2);
    EXPECT_EQ(ports.in8(0x300), 9);
    EXPECT_EQ(ports.in8(0x301), 0xFF);
    ports.setDefaultInput(0);
    EXPECT_EQ(ports.in8(0x301), 0);
    ports.out8(0x303, 'N');
    ports.out8(0x301, 6);
    ports.out8(0x303, 144);
    EXPECT_EQ(ports.writesTo(0x303), (std::vector<std::uint8_t>{'N', 144}));
    EXPECT_EQ(ports.readsFrom(0x300), (std::vector<std::uint8_t>{1, 2, 9}));
    EXPECT_EQ(ports.writes().size(), 3u);
    EXPECT_EQ(ports.accesses().front(), platform::portIn(0x300, 1));
    ports.clear();
    EXPECT_TRUE(ports.accesses().empty());
}

TEST(RecordingPorts, ForwardsToItsInnerPortsAndRecordsTheirAnswers) {
    RecordingPorts device;
    device.setInput(0x306, 0x3E);
    RecordingPorts recorder(static_cast<platform::PortIo&>(device));
    EXPECT_EQ(recorder.in8(0x306), 0x3E);
    recorder.out8(0x307, 32);
    EXPECT_EQ(device.writesTo(0x307), std::vector<std::uint8_t>{32});
    const std::vector<platform::PortAccess> expected = {platform::portIn(0x306, 0x3E),
                                                        platform::portOut(0x307, 32)};
    EXPECT_EQ(recorder.accesses(), expected);
}

}  // namespace
