// The hot plane primitives on a 12-megapixel float plane (4000 x 3000), each in
// the generic, AVX2, FMA and AVX-512 variants (one this processor cannot run is
// skipped): the 7-tap row and column filters, the 9-tap 16-bit row and column
// filters of the blur, add, multiply by a constant and 16-bit subtraction.
// Compare the variants' times per primitive.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "frame/planes.h"
#include "frame/prim_table.h"
#include "frame/primitives.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// Each 7-tap output reads 3 pixels on either side, so the 7-tap filters stay this far from the
// plane's edges.
constexpr int kReach = 3;  // half of a 7-tap kernel

// These planes are shared by every benchmark, so a run's outputs become the next run's starting
// data where a primitive writes in place. kernel7 sums to 1.0 (0.0366·2 + 0.111·2 + 0.216·2 +
// 0.2728).
struct BenchPlanes {
    ImgPlane32f1 a, dst;
    ImgPlane16s1 s, s2;
    float kernel7[7] = {0.0366f, 0.111f, 0.216f, 0.2728f, 0.216f, 0.111f, 0.0366f};
    int32_t gauss9[9] = {310, 386, 451, 496, 512, 496, 451, 386, 310};  // sigma 4, sum 3798

    BenchPlanes() {
        planeAlloc32f1(a, kWidth, kHeight);
        planeAlloc32f1(dst, kWidth, kHeight);
        planeAlloc16s1(s, kWidth, kHeight);
        planeAlloc16s1(s2, kWidth, kHeight);
        // A fixed seed gives the same plane contents on every run. The 16-bit values stay within
        // ±30000, which fits int16_t.
        std::mt19937 rng(77);
        std::uniform_real_distribution<float> u(-1000.0f, 1000.0f);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                *a.at(x, y) = u(rng);
                *dst.at(x, y) = u(rng);
                *s.at(x, y) = static_cast<int16_t>(u(rng) * 30.0f);
            }
    }
};

// Function-local static, so the four 4000 x 3000 planes are allocated and filled once, on first
// use. That first use happens before any timed loop.
BenchPlanes& planes() {
    static BenchPlanes p;
    return p;
}

const RoiSize kWhole{kWidth, kHeight};
// 3994 x 2994: the whole plane less kReach on each side.
const RoiSize kInset{kWidth - 2 * kReach, kHeight - 2 * kReach};

enum class Prim { FilterRow7, FilterColumn7, FilterRow16s9, FilterColumn16s9, Add, MulC, Sub16s };

void runOnce(Prim prim, BenchPlanes& p) {
    switch (prim) {
        case Prim::FilterRow7:
            // The row filter starts at column 3 and spans 3994 columns. Its reads therefore run
            // from column 0 (3 − 3) to column 3999 (3996 + 3) and never leave the row.
            ippiFilterRow_32f_C1R(p.a.at(kReach, 0), p.a.step, p.dst.at(kReach, 0), p.dst.step,
                                  {kInset.width, kHeight}, p.kernel7, 7, 3);
            break;
        case Prim::FilterColumn7:
            ippiFilterColumn_32f_C1R(p.a.at(0, kReach), p.a.step, p.dst.at(0, kReach), p.dst.step,
                                     {kWidth, kInset.height}, p.kernel7, 7, 3);
            break;
        case Prim::FilterRow16s9:
            // The 9-tap filters keep 4 pixels from each edge in the same way. 3798 matches the sum
            // of gauss9.
            ippiFilterRow_16s_C1R(p.s.at(4, 0), p.s.step, p.s2.at(4, 0), p.s2.step, {kWidth - 8, kHeight}, p.gauss9, 9,
                                  4, 3798);
            break;
        case Prim::FilterColumn16s9:
            ippiFilterColumn_16s_C1R(p.s.at(0, 4), p.s.step, p.s2.at(0, 4), p.s2.step, {kWidth, kHeight - 8},
                                     p.gauss9, 9, 4, 3798);
            break;
        case Prim::Sub16s:
            // s2 is both a source and the destination, so it is overwritten on each iteration.
            ippiSub_16s_C1RSfs(p.s.data, p.s.step, p.s2.data, p.s2.step, p.s2.data, p.s2.step, kWhole, 0);
            break;
        case Prim::Add:
            // Adds a into dst in place, so dst accumulates over the iterations.
            ippiAdd_32f_C1IR(p.a.data, p.a.step, p.dst.data, p.dst.step, kWhole);
            break;
        case Prim::MulC:
            ippiMulC_32f_C1R(p.a.data, p.a.step, 0.999f, p.dst.data, p.dst.step, kWhole);
            break;
    }
}

// Switches the primitives to the requested variant for the timed loop and reinstates the previous
// one after it.
void primBench(benchmark::State& state, Prim prim, PrimVariant variant) {
    BenchPlanes& p = planes();
    const PrimVariant previous = primCurrentVariant();
    if (!primUseVariant(variant)) {
        state.SkipWithError("variant not available on this processor");
        return;
    }
    for (auto _ : state) {
        runOnce(prim, p);
        benchmark::ClobberMemory();
    }
    // Every primitive is credited with the full 12 million pixels, even the inset filters. kIsRate
    // divides by elapsed time, giving megapixels per second.
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight * state.iterations() / 1e6,
                                                    benchmark::Counter::kIsRate);
    primUseVariant(previous);
}

// Registers four benchmarks per primitive, named for example FilterRow7_avx2.
#define PRIM_BENCH_VARIANTS(name)                                                                                \
    BENCHMARK_CAPTURE(primBench, name##_generic, Prim::name, PrimVariant::Generic)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(primBench, name##_avx2, Prim::name, PrimVariant::Avx2)->Unit(benchmark::kMillisecond);       \
    BENCHMARK_CAPTURE(primBench, name##_fma, Prim::name, PrimVariant::Fma)->Unit(benchmark::kMillisecond);         \
    BENCHMARK_CAPTURE(primBench, name##_avx512, Prim::name, PrimVariant::Avx512)->Unit(benchmark::kMillisecond)

PRIM_BENCH_VARIANTS(FilterRow7);
PRIM_BENCH_VARIANTS(FilterColumn7);
PRIM_BENCH_VARIANTS(FilterRow16s9);
PRIM_BENCH_VARIANTS(FilterColumn16s9);
PRIM_BENCH_VARIANTS(Add);
PRIM_BENCH_VARIANTS(MulC);
PRIM_BENCH_VARIANTS(Sub16s);

}  // namespace
