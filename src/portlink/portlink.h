/* portlink: byte-wide I/O port access for programs that talk to the
 * TRX640 indexer card.
 *
 * Three functions, exported by name: Test, Out and Inp. They keep no state
 * and may be called from any thread; a caller that drives a handshake over
 * several ports must keep its own sequence of calls together.
 *
 * On 32-bit Windows (portlink.dll) they use the standard Windows calling
 * convention (__stdcall: arguments on the stack, removed by the library).
 * On Linux x86 (libportlink.so) they use the platform's normal C calling
 * convention.
 *
 * Port permission: the library never asks the operating system for the right
 * to execute port instructions. On Linux the calling process must hold it
 * already (ioperm() or iopl(), which need root or CAP_SYS_RAWIO); without it
 * Out and Inp fault (SIGSEGV) in the calling process. On Windows the same
 * holds: the system decides, and where user code may not touch ports the
 * access raises an exception in the caller. Test never touches a port.
 */
#ifndef PORTLINK_PORTLINK_H
#define PORTLINK_PORTLINK_H

#include <stdint.h>

#if defined(_WIN32)
#define PORTLINK_CALL __stdcall
#else
#define PORTLINK_CALL
#endif

#if defined(PORTLINK_BUILDING) && !defined(_WIN32)
#define PORTLINK_EXPORT __attribute__((visibility("default")))
#else
/* The Windows build names its exports and their ordinals in portlink.def. */
#define PORTLINK_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Returns value + 1, wrapping from 65535 to 0, zero-extended in the result
 * register (a caller may read it as a 32-bit int). Touches nothing; a caller
 * uses it to check that the library is loaded and the calling convention
 * matches (ordinal 1). */
PORTLINK_EXPORT uint16_t PORTLINK_CALL Test(uint16_t value);

/* Writes the low 8 bits of value to the I/O port: one port write, no delay,
 * no check of the port number (ordinal 2). */
PORTLINK_EXPORT void PORTLINK_CALL Out(uint16_t port, uint16_t value);

/* Reads one byte from the I/O port and returns it zero-extended, 0..255:
 * one port read, no delay, no check of the port number (ordinal 3). */
PORTLINK_EXPORT uint16_t PORTLINK_CALL Inp(uint16_t port);

#ifdef __cplusplus
}
#endif

#endif /* PORTLINK_PORTLINK_H */
