// A module whose start breaks every rule that check_dll_entry.sh enforces: a
// static initialiser of its own, and an entry point that computes in SSE2
// registers, reads no CPUID and calls out. The dll_entry check must reject it.
#include <windows.h>

namespace {
volatile double g_scale = static_cast<double>(GetTickCount()) * 0.5;
}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE /*module*/, DWORD reason, LPVOID /*reserved*/) {
    OutputDebugStringA("entry fixture");
    const double weight = g_scale * static_cast<double>(reason);
    return weight >= 0.0 ? TRUE : FALSE;
}
