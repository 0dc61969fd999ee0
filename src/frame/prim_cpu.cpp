// Which plane-primitive variants this machine can run. In: the processor's
// CPUID feature bits and the operating system's XCR0 register. Out: for each
// variant, whether both the processor has its instructions and the operating
// system saves the registers they use (YMM state for AVX2 and FMA; opmask and
// the full ZMM state as well for AVX-512). The library builds for 32-bit and
// 64-bit x86 only: CMakeLists.txt compiles the vector files with x86 flags
// whatever the processor, and the dispatch and the tests refer to their
// tables. The guards below keep only this file itself free of x86 code.
#include "frame/prim_table.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__i386__) || defined(__x86_64__)

struct CpuFeatures {
    bool avx2 = false;
    bool fma = false;
    bool avx512 = false;  // F, DQ, BW and VL together
};

// XCR0 bits: 1 SSE, 2 AVX (upper YMM halves), 5 opmask, 6 upper ZMM0-15
// halves, 7 ZMM16-31.
constexpr unsigned kXcrYmm = 0x06u;
constexpr unsigned kXcrZmm = 0xE6u;

unsigned readXcr0() {
    unsigned lo = 0;
    unsigned hi = 0;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return lo;
}

// Read anew on every call (a few CPUID instructions): no state is kept, and
// nothing here needs a lock while the library is being loaded.
CpuFeatures features() {
    CpuFeatures f;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return f;
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    const bool fma = (c & (1u << 12)) != 0;
    if (!osxsave || !avx) return f;
    const unsigned xcr0 = readXcr0();
    if ((xcr0 & kXcrYmm) != kXcrYmm) return f;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return f;
    f.avx2 = (b & (1u << 5)) != 0;
    f.fma = f.avx2 && fma;
    const unsigned avx512Bits = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);  // F, DQ, BW, VL
    f.avx512 = f.fma && (b & avx512Bits) == avx512Bits && (xcr0 & kXcrZmm) == kXcrZmm;
    return f;
}

#endif

}  // namespace

bool primCpuRuns(PrimVariant variant) {
    switch (variant) {
        case PrimVariant::Generic:
            return true;
#if defined(__i386__) || defined(__x86_64__)
        case PrimVariant::Avx2:
            return features().avx2;
        case PrimVariant::Fma:
            return features().fma;
        case PrimVariant::Avx512:
            return features().avx512;
#endif
        default:
            return false;
    }
}
