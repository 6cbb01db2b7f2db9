#include "platform/win32/direct_ports.h"

#include <windows.h>

#include <cstdio>

#if !defined(__i386__) && !defined(__x86_64__)
#error "direct port I/O is made of x86 instructions"
#endif

// The two port instructions, each one byte long (in al,dx = EC; out dx,al
// = EE) at a label of its own, so the exception handler knows a fault as
// one of theirs and can step over it. ECX serves as the refusal flag: the
// handler sets it, the caller reads it. The functions are never inlined, so
// each label exists once.
extern const char indexcon_port_in_instruction[] asm("indexcon_port_in_instruction");
extern const char indexcon_port_out_instruction[] asm("indexcon_port_out_instruction");

namespace platform {

namespace {

__attribute__((noinline, noclone)) std::uint8_t guardedIn(std::uint16_t port, bool& refused) {
    std::uint8_t value = 0;
    unsigned long flag = 0;
    asm volatile(
        ".globl indexcon_port_in_instruction\n"
        "indexcon_port_in_instruction:\n\t"
        "inb %%dx, %%al"
        : "=a"(value), "+c"(flag)
        : "d"(port)
        : "memory");
    refused = flag != 0;
    return value;
}

__attribute__((noinline, noclone)) bool guardedOut(std::uint16_t port, std::uint8_t value) {
    unsigned long flag = 0;
    asm volatile(
        ".globl indexcon_port_out_instruction\n"
        "indexcon_port_out_instruction:\n\t"
        "outb %%al, %%dx"
        : "+c"(flag)
        : "a"(value), "d"(port)
        : "memory");
    return flag == 0;
}

#if defined(__i386__)
DWORD& instructionPointer(CONTEXT& context) { return context.Eip; }
DWORD& accumulator(CONTEXT& context) { return context.Eax; }
DWORD& counter(CONTEXT& context) { return context.Ecx; }
#else
DWORD64& instructionPointer(CONTEXT& context) { return context.Rip; }
DWORD64& accumulator(CONTEXT& context) { return context.Rax; }
DWORD64& counter(CONTEXT& context) { return context.Rcx; }
#endif

// A fault at one of the two instructions: the read gives 0xFF, the write
// nothing, the flag is set, and the program goes on after the instruction.
LONG CALLBACK onPortFault(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (code != EXCEPTION_PRIV_INSTRUCTION && code != EXCEPTION_ACCESS_VIOLATION &&
        code != EXCEPTION_ILLEGAL_INSTRUCTION) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    CONTEXT& context = *exception->ContextRecord;
    const auto at = reinterpret_cast<const char*>(instructionPointer(context));
    if (at == indexcon_port_in_instruction) {
        accumulator(context) |= 0xFF;
    } else if (at != indexcon_port_out_instruction) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    counter(context) = 1;
    instructionPointer(context) += 1;
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

std::string portAccessRefusal(int boardAddress) {
    char range[48];
    std::snprintf(range, sizeof range, "0x%03X-0x%03X", static_cast<unsigned>(boardAddress),
                  static_cast<unsigned>(boardAddress + kBoardPortCount - 1));
    return std::string("indexcon: cannot access I/O ports ") + range +
           ": Windows lets programs run port instructions only through a port access "
           "driver that opens these ports to them (indexcon.exe runs on Windows XP SP3 "
           "and later, which all need one)";
}

DirectPorts::DirectPorts() : handler_(AddVectoredExceptionHandler(1, onPortFault)) {}

DirectPorts::~DirectPorts() {
    if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
}

std::uint8_t DirectPorts::in8(std::uint16_t port) {
    return guardedIn(port, lastRefused_);
}

void DirectPorts::out8(std::uint16_t port, std::uint8_t value) {
    lastRefused_ = !guardedOut(port, value);
}

std::unique_ptr<DirectPorts> openDirectPorts(int boardAddress, std::string& error) {
    auto ports = std::make_unique<DirectPorts>();
    // The card's status port: reading it changes nothing on the card.
    ports->in8(static_cast<std::uint16_t>(boardAddress));
    if (ports->lastRefused()) {
        error = portAccessRefusal(boardAddress);
        return nullptr;
    }
    return ports;
}

}  // namespace platform
