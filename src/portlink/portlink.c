/* portlink: the three exported port functions, shared by the Windows DLL and
 * the Linux shared library. Each port function is exactly one port
 * instruction; the byte always travels through AL and the port number
 * through DX. */
#define PORTLINK_BUILDING
#include "portlink.h"

#if !defined(__i386__) && !defined(__x86_64__)
#error "portlink needs an x86 processor: it is made of x86 port instructions"
#endif

/* The module description, kept in the file's read-only data so that it can
 * be found in the built library. */
__attribute__((used)) static const char ModuleDescription[] = "Hardware Port Access";

static inline void writePortByte(uint16_t port, uint8_t value)
{
    __asm__ volatile("outb %0, %1" : : "a"(value), "d"(port));
}

static inline uint8_t readPortByte(uint16_t port)
{
    uint8_t value;
    __asm__ volatile("inb %1, %0" : "=a"(value) : "d"(port));
    return value;
}

/* The 16-bit value widened with zeros to the whole register it is returned
 * in, as Inp's byte is. The calling convention leaves the upper half of a
 * 16-bit result undefined, and the compiler would leave the carry of
 * 65535 + 1 in bit 16: a caller reading a 32-bit int would get 65536. The
 * empty assembly statement hides the widened value from the compiler, so it
 * cannot narrow it again. */
static inline uint16_t zeroExtended(uint16_t value)
{
    uint32_t wide = value;
    __asm__("" : "+r"(wide));
    return (uint16_t)wide;
}

uint16_t PORTLINK_CALL Test(uint16_t value)
{
    return zeroExtended((uint16_t)(value + 1u));
}

void PORTLINK_CALL Out(uint16_t port, uint16_t value)
{
    /* Only the low 8 bits are written: the card's ports are byte-wide. */
    writePortByte(port, (uint8_t)value);
}

uint16_t PORTLINK_CALL Inp(uint16_t port)
{
    return readPortByte(port);
}
