#include "tools/trace_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "execution/download.h"
#include "execution/host_run.h"
#include "platform/trace/port_trace.h"
#include "shell/shell.h"
#include "support/console_fixture.h"

namespace {

using testing_support::ConsoleFixture;

struct Decoded {
    std::vector<std::string> lines;  // without their time stamps
    tools::DecodeSummary summary;
};

// The decode of `trace`, read through a buffer of `bufferSize` bytes.
tools::DecodeSummary decodeText(const std::string& trace, std::ostream& out, int base = 0x300,
                                std::size_t bufferSize = platform::LineReader::kDefaultBuffer) {
    platform::TextSource source(trace);
    platform::LineReader lines(source, bufferSize);
    return tools::decodeTrace(lines, out, base);
}

Decoded decode(const std::string& trace) {
    std::ostringstream out;
    Decoded d;
    d.summary = decodeText(trace, out);
    std::istringstream lines(out.str());
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find(' '), line.find('.') + 7) << "a time with six decimals: " << line;
        d.lines.push_back(line.substr(line.find(' ') + 1));
    }
    return d;
}

// The lines of `all` from the first that equals `first` on.
std::vector<std::string> from(const std::vector<std::string>& all, const std::string& first) {
    auto start = std::find(all.begin(), all.end(), first);
    EXPECT_NE(start, all.end()) << "no line " << first;
    return {start, all.end()};
}

// A console whose every port access is traced, as --trace does.
struct TracedConsole {
    // The key script reads as empty, as a run polls it; a scenario that
    // still polls after this many looks has hung and ends with an error.
    TracedConsole() {
        keys.onEmpty([this] {
            if (++emptyPolls > 1'000'000) throw testing_support::ScriptEnded{};
        });
    }
    long emptyPolls = 0;

    ConsoleFixture f;
    std::ostringstream log;
    platform::PortTrace trace{f.card, f.clock, log};
    platform::ScriptedKeyboard keys;
    console::Console console{{f.screen, keys, f.clock, trace, f.printer, f.folder}};

    void setLine(int k, std::string command, std::string p1 = {}, std::string p2 = {}) {
        console::ProgramLine& line = console.state.Store.edit(k);
        line.command = std::move(command);
        line.param1 = std::move(p1);
        line.param2 = std::move(p2);
    }

    std::string traceText() {
        trace.flush();
        return log.str();
    }
};

TEST(DecodeRecordedTrace, StartUpAndTerminalSession) {
    TracedConsole t;
    shell::startUp(t.console);
    using platform::Key;
    namespace scan = platform::scan;
    t.keys.push(Key::ext(scan::F6));
    t.keys.push(Key::ext(scan::F1));  // terminal mode on axis A
    t.keys.type("n");
    t.keys.answer("500");
    t.keys.type("-g");
    t.keys.push(Key::ch(platform::kEsc));
    t.keys.push(Key::ext(scan::F9));
    shell::runLoops(t.console);

    const Decoded d = decode(t.traceText());
    EXPECT_EQ(d.summary.faults, 0) << t.traceText().substr(0, 2000);
    EXPECT_TRUE(d.summary.error.empty());
    const std::vector<std::string> expectedStart = {
        // The probe: a test index number per axis, read back.
        "A N 23205", "A VN -> 23205", "B N 15555", "B VN -> 15555",
        "A N 23205", "A VN -> 23205", "B N 15555", "B VN -> 15555",
        // The start-up of axis A: three blind stops, then the settings.
        "A Q (sent blind)", "A Q (sent blind)", "A Q (sent blind)",
        "A A 10", "A D 10", "A B 232", "A M 255", "A F 24", "A N 400", "A +",
        "IO outputs 000000", "A Z"};
    ASSERT_GE(d.lines.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(d.lines.begin(), d.lines.begin() + expectedStart.size()),
              expectedStart);
    const std::vector<std::string> session = {"A N 500", "A -", "A G"};
    EXPECT_EQ(std::vector<std::string>(d.lines.end() - 3, d.lines.end()), session);
}

TEST(DecodeRecordedTrace, ReadsTheSameThroughAnyBuffer) {
    TracedConsole t;
    shell::startUp(t.console);
    const std::string trace = t.traceText();
    std::ostringstream whole;
    const tools::DecodeSummary expected = decodeText(trace, whole);
    ASSERT_GT(expected.commands, 10);
    // Buffers that cut the lines anywhere, down to the smallest that holds
    // the longest line with its line feed; a line longer is no trace line.
    std::size_t longest = 0;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) longest = std::max(longest, line.size());
    for (std::size_t size : {longest + 1, longest + 2, longest + 7, std::size_t{4096}}) {
        std::ostringstream out;
        const tools::DecodeSummary summary = decodeText(trace, out, 0x300, size);
        EXPECT_EQ(out.str(), whole.str()) << size;
        EXPECT_EQ(summary.cardAccesses, expected.cardAccesses) << size;
    }
    std::ostringstream out;
    const std::string tooLong = "0.000000 in 0x300 0x0F\n" + std::string(30, '0') + "1.000000 in 0x300 0x0F\n";
    EXPECT_EQ(decodeText(tooLong, out, 0x300, 32).error, "2: not a port trace line");
    EXPECT_EQ(decodeText(tooLong, out, 0x300, 64).error, "");
}

TEST(DecodeTrace, ATraceThatCannotBeReadToItsEndIsTold) {
    // A source that fails after its first piece.
    class Failing final : public platform::ByteSource {
    public:
        std::optional<std::size_t> read(char* into, std::size_t size) override {
            if (given_) return std::nullopt;
            given_ = true;
            const std::string_view piece = "0.000000 in 0x300 0x0F\n0.000000 out 0x3";
            const std::size_t count = std::min(size, piece.size());
            piece.copy(into, count);
            return count;
        }
        std::string errorText() const override { return "Input/output error"; }

    private:
        bool given_ = false;
    } source;
    platform::LineReader lines(source);
    std::ostringstream out;
    const tools::DecodeSummary summary = tools::decodeTrace(lines, out);
    EXPECT_EQ(summary.readError, "Input/output error");
    EXPECT_EQ(summary.cardAccesses, 1);
    EXPECT_TRUE(summary.error.empty());
}

TEST(DecodeRecordedTrace, DownloadShowsHeaderRecordsAndRun) {
    TracedConsole t;
    shell::startUp(t.console);
    t.setLine(1, "ACCL", "10");
    t.setLine(2, "INPT", "1XXXXX", "4");
    t.setLine(3, "OUT", "1XXXX0");
    t.setLine(4, "NUM", "400");
    t.setLine(5, "GO");
    t.setLine(6, "LOOP", "4", "3");
    t.setLine(7, "GOTO", "1");
    t.console.state.CurrentLine = 1;
    // The program goes to the same rooms as on the console: F5, then F7.
    t.keys.answer("B");
    execution::sendProgram(t.console);
    t.keys.answer("B");
    execution::runProgramOnCard(t.console);

    const Decoded d = decode(t.traceText());
    EXPECT_EQ(d.summary.faults, 0);
    // Records of 2, 3, 3, 3, 1, 3 and 3 bytes: addresses 0 to 17.
    EXPECT_EQ(from(d.lines, "B E 0 17 (program header)"),
              (std::vector<std::string>{
                  "B E 0 17 (program header)",
                  "B A 10 (record at 0)",
                  "B I 1XXXXX,8 (record at 2)",
                  "B O 1XXXX0 (record at 5)",
                  "B N 400 (record at 8)",
                  "B G (record at 11)",
                  "B L 3,8 (record at 12)",
                  "B L 0,0 (record at 15)",
                  "B R 0 (run the program)",
              }));
}

TEST(DecodeRecordedTrace, HostRunShowsCommandsInputsAndOutputs) {
    TracedConsole t;
    shell::startUp(t.console);
    t.setLine(1, "NUM", "300");
    t.setLine(2, "GO");
    t.setLine(3, "FNSH");
    t.setLine(4, "OUT", "1XXXX1");
    t.setLine(5, "UNTL", "XXXXX1", "5");
    t.setLine(6, "POS", "-2");
    t.setLine(7, "QUIT");
    // The run reads the keyboard once a pass: long after the move has
    // ended, the UNTL line is polling the inputs when input 1 comes on.
    t.keys.onEmpty([&] {
        if (++t.emptyPolls == 1000) t.f.card.setInput(1, true);
        if (t.emptyPolls > 1'000'000) throw testing_support::ScriptEnded{};
    });
    execution::runProgram(t.console);

    const Decoded d = decode(t.traceText());
    EXPECT_EQ(d.summary.faults, 0);
    const std::vector<std::string> run = from(d.lines, "A N 300");
    ASSERT_GE(run.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(run.begin(), run.begin() + 4),
              (std::vector<std::string>{"A N 300", "A G", "IO outputs 100001", "IO inputs 000000"}));
    // The input changes while the UNTL line polls it; then the run goes on.
    // -2 goes out as the bytes 254, 0: the high byte is the quotient by 256
    // truncated toward zero.
    EXPECT_EQ(std::vector<std::string>(run.end() - 2, run.end()),
              (std::vector<std::string>{"IO inputs 000001", "A P 254"}));
}

// Hand-made traces, each with one fault of the handshake (axis A ready is
// status bit 0, axis B ready bit 2; 0x0F: both ready).
TEST(DecodeBrokenHandshake, ReportsEachFaultAtItsByte) {
    struct Case {
        const char* name;
        const char* trace;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"byte strobed while the axis is busy",
         "0.000000 in 0x300 0x0E x40\n"
         "0.010000 out 0x301 0x06\n0.010000 out 0x303 0x47\n0.010000 out 0x301 0x04\n"
         "0.010000 in 0x300 0x0E\n0.010000 out 0x301 0x07\n",
         {"A fault: byte 0x47 'G' strobed while the axis was not ready"}},
        {"byte never acknowledged: the host gives up and goes on",
         "0.000000 in 0x300 0x0F\n"
         "0.000000 out 0x301 0x06\n0.000000 out 0x303 0x47\n0.000000 out 0x301 0x04\n"
         "0.000000 in 0x300 0x0F x900\n"
         "0.100500 out 0x301 0x06\n",
         {"A fault: time-out: the axis did not take byte 0x47 'G'"}},
        {"read-back without a reply",
         "0.000000 in 0x300 0x0F\n"
         "0.000000 out 0x301 0x06\n0.000000 out 0x305 0x56\n0.000000 out 0x301 0x02\n"
         "0.000000 in 0x300 0x0B\n0.000000 out 0x301 0x07\n"
         "0.000000 in 0x300 0x0F\n"
         "0.000000 out 0x301 0x06\n0.000000 out 0x305 0x4E\n0.000000 out 0x301 0x02\n"
         "0.000000 in 0x300 0x0B\n0.000000 out 0x301 0x07\n"
         "0.000000 in 0x300 0x0F\n0.001000 out 0x301 0x03\n0.001000 in 0x300 0x0F x999\n"
         "1.002000 out 0x301 0x07\n",
         {"B fault: time-out: the axis presented no reply byte", "B VN -> (no reply)"}},
        {"a two-byte number cut off by the end of the trace",
         "0.000000 in 0x300 0x0F\n"
         "0.000000 out 0x301 0x06\n0.000000 out 0x303 0x4E\n0.000000 out 0x301 0x04\n"
         "0.000000 in 0x300 0x0E\n0.000000 out 0x301 0x07\n"
         "0.000000 in 0x300 0x0F\n"
         "0.000000 out 0x301 0x06\n0.000000 out 0x303 0x90\n0.000000 out 0x301 0x04\n"
         "0.000000 in 0x300 0x0E\n0.000000 out 0x301 0x07\n",
         {"A N 144 (incomplete)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.trace);
        EXPECT_EQ(d.lines, c.lines);
        const long faults = std::count_if(c.lines.begin(), c.lines.end(), [](const std::string& l) {
            return l.find("fault:") != std::string::npos;
        });
        EXPECT_EQ(d.summary.faults, faults);
    }
}

TEST(DecodeBrokenHandshake, CardThatStopsAnsweringInTheMiddleOfACommand) {
    TracedConsole t;
    shell::startUp(t.console);
    t.f.card.setAnswering(card::kAxisA, false);
    t.setLine(1, "NUM", "1000");
    t.setLine(2, "QUIT");
    execution::runProgram(t.console);
    // The letter times out and the host sends no number after it: the
    // letter is left standing when the trace ends.
    const Decoded d = decode(t.traceText());
    std::vector<std::string> faults;
    std::copy_if(d.lines.begin(), d.lines.end(), std::back_inserter(faults),
                 [](const std::string& l) { return l.find("fault:") != std::string::npos; });
    EXPECT_EQ(faults, (std::vector<std::string>{
                          "A fault: trace ends before the axis took byte 0x4E 'N'"}));
    EXPECT_EQ(d.summary.faults, 1);
}

// The host gives up a wait at its limit; the trace's next access can come
// seconds later, and the fault is told at the give-up.
TEST(DecodeBrokenHandshake, ATimeOutIsToldWhenTheHostGaveUp) {
    const struct {
        const char* trace;
        const char* fault;
    } cases[] = {
        // A letter: its acknowledge wait gives up after 0.1 s.
        {"1.000000 in 0x300 0x0F\n1.000000 out 0x301 0x06\n1.000000 out 0x303 0x47\n"
         "1.000000 out 0x301 0x04\n1.000000 in 0x300 0x0F x900\n6.000000 out 0x301 0x06\n",
         "1.100000 A fault: time-out: the axis did not take byte 0x47 'G'"},
        // A letter lost: no number follows it, and the next letter waits as
        // a letter does.
        {"1.000000 in 0x300 0x0F\n1.000000 out 0x301 0x06\n1.000000 out 0x303 0x4E\n"
         "1.000000 out 0x301 0x04\n1.000000 in 0x300 0x0F x900\n"
         "1.100100 in 0x300 0x0F\n1.100100 out 0x301 0x06\n1.100100 out 0x303 0x47\n"
         "1.100100 out 0x301 0x04\n1.100100 in 0x300 0x0F x9000\n7.000000 out 0x301 0x06\n",
         "1.200100 A fault: time-out: the axis did not take byte 0x47 'G'"},
        // A letter taken, then its number's first byte lost, which waits 1 s.
        {"1.000000 in 0x300 0x0F\n1.000000 out 0x301 0x06\n1.000000 out 0x303 0x4E\n"
         "1.000000 out 0x301 0x04\n1.000000 in 0x300 0x0E\n1.000000 out 0x301 0x07\n"
         "1.000100 in 0x300 0x0F\n1.000100 out 0x301 0x06\n1.000100 out 0x303 0x90\n"
         "1.000100 out 0x301 0x04\n1.000100 in 0x300 0x0F x9000\n7.000000 out 0x301 0x06\n",
         "2.000100 A fault: time-out: the axis did not take byte 0x90"},
        // A reply: its wait gives up after 1 s.
        {"2.000000 in 0x300 0x0F\n2.000000 out 0x301 0x03\n2.000000 in 0x300 0x0F x999\n"
         "9.000000 out 0x301 0x07\n",
         "3.000000 B fault: time-out: the axis presented no reply byte"},
        // A letter given up on, then the outputs written and the trace's
        // end: the give-up is told, before the outputs.
        {"1.000000 in 0x300 0x0F\n1.000000 out 0x301 0x06\n1.000000 out 0x303 0x47\n"
         "1.000000 out 0x301 0x04\n1.000000 in 0x300 0x0F x3\n3.000000 out 0x307 0x20\n",
         "1.100000 A fault: time-out: the axis did not take byte 0x47 'G'\n"
         "3.000000 IO outputs 100000\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        decodeText(c.trace, out);
        EXPECT_NE(out.str().find(c.fault), std::string::npos) << out.str();
    }
}

TEST(DecodeTrace, SaysWhenThereIsNoTrafficAtTheBase) {
    const auto none = [](const std::string& trace, int base) {
        std::ostringstream out;
        const tools::DecodeSummary summary = decodeText(trace, out, base);
        EXPECT_EQ(out.str(), "");
        return tools::noTrafficText(summary, base).value_or("traffic");
    };
    EXPECT_EQ(none("", 0x300), "the trace holds no port accesses");
    EXPECT_EQ(none("0.000000 in 0x300 0x0F x3\n0.000000 out 0x301 0x07\n", 0x310),
              "no port accesses at 0x310..0x317; the trace's traffic is at 0x300..0x307: --base=300");
    EXPECT_EQ(none("0.000000 in 0x300 0x0F\n", 0x300), "traffic");
}

TEST(DecodeTrace, StopsAtALineThatIsNoTraceLine) {
    const Decoded d = decode("0.000000 in 0x300 0x0F\nhello\n");
    EXPECT_EQ(d.summary.error, "2: not a port trace line");
    EXPECT_EQ(decode("0.000000 in 0x300 0x0F\ninf in 0x300 0x0F\n").summary.error, "2: not a port trace line");
    for (const char* bad : {"1.0 out 0x301", "1.0 put 0x301 0x07", "1.0 out 0x301 0x107",
                            "1.0 out 0x301 0x07 x3", "-1 in 0x300 0x0F", "1.0 in 0x300 0x0F x0", "nan in 0x300 0x0F",
                            "-nan in 0x300 0x0F", "inf in 0x300 0x0F", "infinity out 0x301 0x07",
                            "INF in 0x300 0x0F", "NaN(1) in 0x300 0x0F"}) {
        EXPECT_FALSE(tools::parseTraceLine(bad)) << bad;
    }
    const auto run = tools::parseTraceLine("2.431902 in 0x300 0x0E x57");
    ASSERT_TRUE(run);
    EXPECT_EQ(run->count, 57);
    EXPECT_EQ(run->port, 0x300);
    EXPECT_EQ(run->value, 0x0E);
    EXPECT_FALSE(run->write);
}

}  // namespace
