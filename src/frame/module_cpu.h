// The processor the Windows module needs, decided from CPUID bits alone so
// that the decision can be tested with any bits. The module is compiled for
// the Pentium Pro instruction set (conditional moves) with SSE and SSE2
// arithmetic for every float, so a processor without any of those would fault
// on an illegal instruction somewhere inside a call. On an i686-class
// processor (with CMOV) without SSE or SSE2 the module's entry point refuses
// to load instead (dll_main.cpp). Below i686 nothing is promised: the C
// runtime's start-up code, which runs before the entry point, uses CMOV
// itself, so such a processor may stop there; the CMOV bit is still part of
// the decision, which costs nothing since every SSE2 processor has it.
//
// Static and constexpr, so that the entry point's copy is compiled into the
// entry point itself (integer code only) and no copy is shared with another
// object through the linker.
#pragma once

// CPUID leaf 1, EDX: CMOV (bit 15), SSE (bit 25), SSE2 (bit 26).
static constexpr unsigned kModuleCpuEdxBits = (1u << 15) | (1u << 25) | (1u << 26);

// In: the highest basic CPUID leaf (0 when the processor has no CPUID, or only
// leaf 0) and EDX of leaf 1 (ignored unless leaf 1 exists). Out: whether the
// Windows module's code runs on this processor.
static constexpr bool moduleCpuRuns(unsigned maxBasicLeaf, unsigned leaf1Edx) {
    return maxBasicLeaf >= 1 && (leaf1Edx & kModuleCpuEdxBits) == kModuleCpuEdxBits;
}
