// The Windows module's processor check (src/frame/module_cpu.h): which CPUID
// bits let the module load. Its entry point returns FALSE on process attach
// where this says no.
#include <gtest/gtest.h>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "frame/module_cpu.h"

namespace {

struct CpuCase {
    const char* processor;
    unsigned maxBasicLeaf;
    unsigned leaf1Edx;
    bool runs;
};

// EDX values of leaf 1 as such processors report them, and single bits cleared.
// The cases without CMOV test the decision alone: on such a processor the C
// runtime's start-up code may stop before the entry point decides.
constexpr unsigned kPentium4Edx = 0xBFEBFBFFu;
constexpr CpuCase kCases[] = {
    {"Pentium 4 (SSE2)", 2, kPentium4Edx, true},
    {"Athlon 64 (SSE2)", 1, 0x078BFBFFu, true},
    {"exactly CMOV, SSE and SSE2", 1, (1u << 15) | (1u << 25) | (1u << 26), true},
    {"every bit set", 0xFFFFFFFFu, 0xFFFFFFFFu, true},
    {"Pentium III (SSE, no SSE2)", 3, 0x0383FBFFu, false},
    {"Athlon XP (SSE, no SSE2)", 1, 0x0383FBFFu, false},
    {"Pentium MMX (no CMOV, no SSE)", 1, 0x008001BFu, false},
    {"Pentium 4 without SSE2", 2, kPentium4Edx & ~(1u << 26), false},
    {"Pentium 4 without SSE", 2, kPentium4Edx & ~(1u << 25), false},
    {"Pentium 4 without CMOV", 2, kPentium4Edx & ~(1u << 15), false},
    {"no leaf 1 (leaf 0 only); EDX not read", 0, 0xFFFFFFFFu, false},
    {"no EDX bits", 1, 0u, false},
};

TEST(ModuleCpu, DecidesFromCmovSseAndSse2) {
    for (const CpuCase& c : kCases) {
        SCOPED_TRACE(c.processor);
        EXPECT_EQ(moduleCpuRuns(c.maxBasicLeaf, c.leaf1Edx), c.runs);
    }
}

// The decision is a constant expression, so the entry point's copy is plain
// integer code computed in place.
static_assert(moduleCpuRuns(1, kPentium4Edx) && !moduleCpuRuns(0, kPentium4Edx), "");

#if defined(__i386__) || defined(__x86_64__)
// Every machine that runs these tests (x86-64, or Wine on it) has SSE2: the
// check must let the module load here, read the way the entry point reads it.
TEST(ModuleCpu, ThisProcessorRunsTheModule) {
    const unsigned maxBasicLeaf = __get_cpuid_max(0, nullptr);
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_GE(maxBasicLeaf, 1u);
    __cpuid(1, eax, ebx, ecx, edx);
    EXPECT_TRUE(moduleCpuRuns(maxBasicLeaf, edx)) << std::hex << "leaf 1 EDX " << edx;
}
#endif

}  // namespace
