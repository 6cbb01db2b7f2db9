#include "platform/linux/direct_ports.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace {

using platform::DirectPorts;

// Records what was asked of the permission and answers with `refusal`.
struct FakePermission {
    struct Call {
        unsigned first;
        unsigned count;
        bool enable;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    int refusal = 0;
    // Single ports asked for after start-up are refused here, so no test
    // ever reaches a real port instruction.
    int singlePortRefusal = EPERM;

    platform::PortPermission function() {
        return [this](unsigned first, unsigned count, bool enable) {
            calls.push_back({first, count, enable});
            if (!enable) return 0;
            return count == 1 ? singlePortRefusal : refusal;
        };
    }
};

TEST(DirectPorts, RefusalGivesTheMessageToPrintBeforeExiting) {
    FakePermission permission;
    permission.refusal = EPERM;
    std::string error;
    EXPECT_EQ(platform::openDirectPorts(0x300, error, permission.function()), nullptr);
    EXPECT_EQ(error,
              "indexcon: cannot access I/O ports 0x300-0x307: Operation not permitted "
              "(run as root or grant CAP_SYS_RAWIO)");
    EXPECT_EQ(permission.calls, (std::vector<FakePermission::Call>{{0x300, 8, true}}));
}

TEST(DirectPorts, AddressesWhoseEightPortsDoNotFitAreRefusedWithoutAsking) {
    for (int address : {-1, 0xFFF9, 0x10000}) {
        FakePermission permission;
        DirectPorts ports(permission.function());
        std::string error;
        EXPECT_FALSE(ports.grant(address, error)) << address;
        EXPECT_NE(error.find("cannot access I/O ports"), std::string::npos);
        EXPECT_TRUE(permission.calls.empty());
    }
}

TEST(DirectPorts, RegrantingGivesBackTheOldPortsAndNeverTouchesOthers) {
    FakePermission permission;
    std::string error;
    {
        DirectPorts ports(permission.function());
        ASSERT_TRUE(ports.grant(0x300, error));
        ASSERT_TRUE(ports.grant(0x310, error));
        // A port outside the eight is asked for on its first access; refused,
        // it reads as an empty bus and its writes are dropped.
        EXPECT_EQ(ports.in8(0x318), 0xFF);
        ports.out8(0x307, 1);
        // The PC's own system ports are never even asked for.
        EXPECT_EQ(ports.in8(0x0061), 0xFF);
        permission.refusal = EACCES;
        EXPECT_FALSE(ports.grant(0x320, error));
    }
    const std::vector<FakePermission::Call> expected = {
        {0x300, 8, true}, {0x300, 8, false}, {0x310, 8, true}, {0x318, 1, true},
        {0x307, 1, true}, {0x310, 8, false}, {0x320, 8, true}};
    EXPECT_EQ(permission.calls, expected);
}

}  // namespace
