// indexcon.exe loads on Windows XP SP3, whose kernel32 has no GetTickCount64
// (it came with Vista). Nothing of indexcon calls it, but the thread library
// that the cross compiler's C++ runtime is linked with does, through its
// import entry __imp__GetTickCount64@0. Defined here, in an object of the
// program itself, that entry is taken before the system's import library is
// searched, so the program imports no GetTickCount64: the runtime gets the
// milliseconds since start-up from the performance counter, which XP has.
#include <windows.h>

namespace {

ULONGLONG WINAPI millisecondsSinceStartUp() {
    LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&count) ||
        frequency.QuadPart <= 0) {
        return GetTickCount();
    }
    const auto ticks = static_cast<ULONGLONG>(count.QuadPart);
    const auto perSecond = static_cast<ULONGLONG>(frequency.QuadPart);
    return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
}

}  // namespace

extern "C" {
// The import entry's own name (stdcall, no arguments).
extern ULONGLONG(WINAPI* const indexconTickCount64)() __asm__("__imp__GetTickCount64@0");
ULONGLONG(WINAPI* const indexconTickCount64)() = millisecondsSinceStartUp;
}
