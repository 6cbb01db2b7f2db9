// Tests of libportlink.so: Test through the linked library and through
// dlopen, and what Out and Inp do at their port instruction. The port
// instructions run with port permission revoked, so they fault before any
// port is reached; the fault handler reads and sets the registers as the
// port would have, and the function carries on.
#include "portlink/portlink.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/io.h>
#include <ucontext.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdint>

namespace {

TEST(PortlinkTest, AddsOneAndWrapsAtSixteenBits)
{
    const struct {
        uint16_t value;
        uint16_t expected;
    } cases[] = {{0, 1}, {65535, 0}, {41, 42}, {0x7FFF, 0x8000}};
    for (const auto& c : cases) {
        // ::Test: inside a test body, plain Test names the test fixture base.
        EXPECT_EQ(::Test(c.value), c.expected) << "Test(" << c.value << ")";
    }
}

TEST(PortlinkTest, LibraryExportsTheThreeFunctionsByPlainName)
{
    void* library = dlopen(PORTLINK_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_NE(dlsym(library, "Out"), nullptr);
    EXPECT_NE(dlsym(library, "Inp"), nullptr);

    using TestFunction = uint16_t (*)(uint16_t);
    auto test = reinterpret_cast<TestFunction>(dlsym(library, "Test"));
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(test(41), 42);
    EXPECT_EQ(test(65535), 0);
    dlclose(library);
}

// --- port instructions under a fault handler --------------------------------

constexpr uint8_t InAlFromDx = 0xEC;
constexpr uint8_t OutAlToDx = 0xEE;

// What the fault handler saw at the faulting instruction. A signal handler
// takes no arguments of ours, so this one record is how it reports back.
struct TrappedAccess {
    bool trapped = false;
    uint8_t opcode = 0;
    uint16_t port = 0;
    uint8_t byteWritten = 0;
    // Loaded into the whole accumulator when an "in" faults: the byte the
    // port gives in AL, with junk above it that Inp must not pass on.
    uint64_t accumulatorForIn = 0;
    sigjmp_buf escape;
};
TrappedAccess trappedAccess;

#if defined(__x86_64__)
constexpr int InstructionPointer = REG_RIP;
constexpr int Accumulator = REG_RAX;
constexpr int DataRegister = REG_RDX;
#elif defined(__i386__)
constexpr int InstructionPointer = REG_EIP;
constexpr int Accumulator = REG_EAX;
constexpr int DataRegister = REG_EDX;
#endif

void onPortFault(int, siginfo_t*, void* context)
{
    greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const auto* code = reinterpret_cast<const uint8_t*>(registers[InstructionPointer]);
    trappedAccess.trapped = true;
    trappedAccess.opcode = code[0];
    trappedAccess.port = static_cast<uint16_t>(registers[DataRegister]);
    trappedAccess.byteWritten = static_cast<uint8_t>(registers[Accumulator]);
    if (code[0] != InAlFromDx && code[0] != OutAlToDx) {
        siglongjmp(trappedAccess.escape, 1);  // not a one-byte port instruction
    }
    if (code[0] == InAlFromDx) {
        registers[Accumulator] = static_cast<greg_t>(trappedAccess.accumulatorForIn);
    }
    registers[InstructionPointer] += 1;  // step over the instruction
}

// Drops every port permission this process could hold, so that a port
// instruction faults instead of reaching a port. A kernel without port
// permission support (ENOSYS) cannot have granted any.
bool portsAreClosed()
{
    const bool levelDropped = iopl(0) == 0 || errno == ENOSYS;
    const bool bitmapCleared = ioperm(0, 65536, 0) == 0 || errno == ENOSYS;
    return levelDropped && bitmapCleared;
}

class PortInstructionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!portsAreClosed()) {
            GTEST_SKIP() << "cannot revoke port permission here; port instructions are not run";
        }
        trappedAccess = TrappedAccess{};
        struct sigaction handler {};
        handler.sa_sigaction = onPortFault;
        handler.sa_flags = SA_SIGINFO;
        sigemptyset(&handler.sa_mask);
        ASSERT_EQ(sigaction(SIGSEGV, &handler, &previous_), 0);
        installed_ = true;
    }
    void TearDown() override
    {
        if (installed_) {
            sigaction(SIGSEGV, &previous_, nullptr);
        }
    }

private:
    struct sigaction previous_ {};
    bool installed_ = false;
};

TEST_F(PortInstructionTest, OutWritesTheLowByteOfTheValueToThePort)
{
    if (sigsetjmp(trappedAccess.escape, 1) == 0) {
        Out(0x301, 0x1FF);
    }
    ASSERT_TRUE(trappedAccess.trapped);
    EXPECT_EQ(int{trappedAccess.opcode}, int{OutAlToDx});
    EXPECT_EQ(trappedAccess.port, 0x301);
    EXPECT_EQ(int{trappedAccess.byteWritten}, 0xFF);
}

TEST_F(PortInstructionTest, InpGivesTheByteReadZeroExtended)
{
    trappedAccess.accumulatorForIn = 0xFFFFFFFFFFFFFF80u;
    uint16_t result = 0xDEAD;
    if (sigsetjmp(trappedAccess.escape, 1) == 0) {
        result = Inp(0x302);
    }
    ASSERT_TRUE(trappedAccess.trapped);
    EXPECT_EQ(int{trappedAccess.opcode}, int{InAlFromDx});
    EXPECT_EQ(trappedAccess.port, 0x302);
    EXPECT_EQ(result, 128);
}

}  // namespace
