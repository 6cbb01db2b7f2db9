#include "platform/trace/port_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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
