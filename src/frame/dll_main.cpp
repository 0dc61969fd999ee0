// Entry point of the Windows module (korvexlib.dll). In: the loader's
// notification. Out: TRUE, always. On process attach it binds the plane
// primitives, once, to the processor's best variant; on unloading by
// FreeLibrary it gives back the blocks kept for reuse; thread attach and detach
// do nothing. ELF builds bind the primitives from loader.cpp.
#if defined(_WIN32)
#include <windows.h>

#include "frame/primitives.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) (void)primSelectVariant();
    // Unloaded by FreeLibrary (not at process exit): the kept blocks go back.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) primReleaseKeptBlocks();
    return TRUE;
}
#endif
