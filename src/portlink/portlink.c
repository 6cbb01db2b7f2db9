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

uint16_t PORTLINK_CALL Test(uint16_t value)
{
    return (uint16_t)(value + 1u);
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
