/* Entry routine of portlink.dll. The library has no state, so every process
 * and thread attach or detach is accepted and nothing is done. Built into
 * the Windows DLL only. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return TRUE;
}
