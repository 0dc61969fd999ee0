// Entry point of the Windows module (korvexlib.dll). In: the loader's
// notification. Out: FALSE on process attach when the processor lacks what
// the module is compiled for (SSE2; module_cpu.h), so that LoadLibrary fails
// cleanly instead of the first call faulting on an illegal instruction;
// TRUE otherwise. On process attach it then binds the plane primitives, once,
// to the processor's best variant; thread attach and detach and process
// detach do nothing. ELF builds select from loader.cpp.
//
// The processor check runs before anything else of the module: DllMain reads
// CPUID with integer instructions only and calls nothing before deciding (the
// Windows test dll_entry reads the compiled code to keep it so). The C
// runtime's start-up code that runs before DllMain is built for the Pentium
// Pro, without SSE.
#if defined(_WIN32)
#include <cpuid.h>
#include <windows.h>

#include "frame/module_cpu.h"
#include "frame/primitives.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    // Zero when the processor has no CPUID instruction (EFLAGS.ID fixed).
    const unsigned maxBasicLeaf = __get_cpuid_max(0, nullptr);
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (maxBasicLeaf >= 1) __cpuid(1, eax, ebx, ecx, edx);
    if (!moduleCpuRuns(maxBasicLeaf, edx)) return FALSE;
    (void)primSelectVariant();
    return TRUE;
}
#endif
