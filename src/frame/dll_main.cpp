// Entry point of the Windows module (korvexlib.dll). In: the loader's
// notification. Out: TRUE, always. On process attach it binds the plane
// primitives, once, to the processor's best variant; thread attach and detach
// and process detach do nothing. ELF builds do the same from loader.cpp.
#if defined(_WIN32)
#include <windows.h>

#include "frame/primitives.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) (void)primSelectVariant();
    return TRUE;
}
#endif
