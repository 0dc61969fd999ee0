// Modules for the dll_entry check (check_dll_entry.sh), one per case: the
// case macro ENTRY_FIXTURE_<case> picks the fault the module's start holds.
// - CLEAN: none; DllMain reads CPUID with integer instructions, uses the i686
//   instructions the check allows (CMOV, PAUSE, x87) and calls nothing. The
//   check must accept it, and the open-constructor-list module is made from
//   it (open_ctor_list.sh).
// - DLLMAIN_CALLS: a static initialiser of its own, and a DllMain that
//   computes in SSE2 registers, reads no CPUID and calls out.
// - DLLMAIN_BEYOND_I686: DllMain checks the processor, then runs SSE, SSE2
//   and MMX instructions; its exception handler, which the compiler moves to
//   DllMain's .cold part, runs EMMS.
// - STARTUP_SSE: the pseudo-relocation step that the runtime's start-up code
//   calls before DllMain is replaced by one that runs SFENCE and calls a
//   function of the module's own through its address.
// - EARLY_OWN_CODE: a TLS callback and a C initialiser of the module's own,
//   both run before DllMain.
// - OWN_ENTRY: the module's entry point is a function of its own that never
//   calls DllMain (linked with -e).
#include <cpuid.h>
#include <windows.h>

namespace {
// CPUID leaf 1, EDX: SSE (bit 25) and SSE2 (bit 26).
constexpr unsigned kSseSse2 = (1u << 25) | (1u << 26);
}  // namespace

#if defined(ENTRY_FIXTURE_DLLMAIN_CALLS)

namespace {
volatile double g_scale = static_cast<double>(GetTickCount()) * 0.5;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
    OutputDebugStringA("entry fixture");
    const double weight = g_scale * static_cast<double>(reason);
    return weight >= 0.0 ? TRUE : FALSE;
}

#elif defined(ENTRY_FIXTURE_DLLMAIN_BEYOND_I686)

namespace {
volatile unsigned g_cell = 0;
}  // namespace

// May throw, so that DllMain holds a handler; never inlined, so that the
// handler stays.
__attribute__((noinline)) void fixtureMayThrow(unsigned bits) {
    if (bits == 5u) throw 1;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return FALSE;
    // In this order: what the check must report, then what it must let pass.
    unsigned scratch = 0;
    __asm__ volatile(
        "sfence\n\t"
        "lfence\n\t"
        "mfence\n\t"
        "prefetchnta (%1)\n\t"
        "prefetcht0 (%1)\n\t"
        "prefetcht1 (%1)\n\t"
        "prefetcht2 (%1)\n\t"
        "prefetchw (%1)\n\t"
        "movnti %0, (%1)\n\t"
        "clflush (%1)\n\t"
        "stmxcsr (%1)\n\t"
        "ldmxcsr (%1)\n\t"
        "movd %0, %%mm0\n\t"
        "emms\n\t"
        "movd %0, %%xmm0\n\t"
        "fisttpl (%1)\n\t"
        "popcnt %0, %0\n\t"
        "cmovne %0, %0\n\t"
        "pause\n\t"
        "fld1\n\t"
        "fstp %%st(0)"
        : "+r"(scratch)
        : "r"(&g_cell)
        : "memory", "cc", "mm0", "xmm0");
    try {
        fixtureMayThrow(edx);
    } catch (...) {
        __asm__ volatile("emms");
        return FALSE;
    }
    return (edx & kSseSse2) == kSseSse2 ? TRUE : FALSE;
}

#else

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return FALSE;
    // i686 instructions, which the check allows before the decision.
    __asm__ volatile(
        "cmovne %1, %0\n\t"
        "pause\n\t"
        "fld1\n\t"
        "fstp %%st(0)"
        : "+r"(edx)
        : "r"(ecx)
        : "cc");
    return (edx & kSseSse2) == kSseSse2 ? TRUE : FALSE;
}

#endif

#if defined(ENTRY_FIXTURE_STARTUP_SSE)
// Reached only through its address, which the step below loads.
extern "C" void fixtureLoadedHelper(void) {
    OutputDebugStringA("entry fixture helper");
}

// Takes the place of the runtime's pseudo-relocation step.
extern "C" void _pei386_runtime_relocator(void) {
    __asm__ volatile("sfence" ::: "memory");
    void (*volatile helper)(void) = fixtureLoadedHelper;
    helper();
}
#endif

#if defined(ENTRY_FIXTURE_EARLY_OWN_CODE)
// The loader calls the functions listed in .CRT$XL* (TLS callbacks), and the
// runtime those in .CRT$XI* (C initialisers), before DllMain.
extern "C" void NTAPI fixtureTlsCallback(PVOID /*module*/, DWORD reason, PVOID /*reserved*/) {
    if (reason == DLL_THREAD_ATTACH) OutputDebugStringA("entry fixture thread");
}
extern "C" int fixtureCInitialiser(void) {
    OutputDebugStringA("entry fixture initialiser");
    return 0;
}
extern "C" {
__attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK fixtureTlsCallbackEntry = fixtureTlsCallback;
__attribute__((section(".CRT$XIU"), used)) int (*const fixtureCInitialiserEntry)(void) = fixtureCInitialiser;
}
#endif

#if defined(ENTRY_FIXTURE_OWN_ENTRY)
// The module's entry point (-e _fixtureEntry@12).
extern "C" BOOL WINAPI fixtureEntry(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}
#endif
