// Every primitive of the dispatch table through every variant this processor
// runs, compared bit for bit with the generic variant: random data with NaNs of
// both signs and several payloads, infinities, denormals, negative zeros and
// values on rounding ties, odd region sizes and odd offsets. Whole buffers are
// compared, margins included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "frame/prim_table.h"
#include "support/c1_primitives.h"
#include "support/c3_primitives.h"
#include "support/prim_grid.h"

// The variant's name, for messages and case names (found by GoogleTest's
// printer through the type's namespace).
static const char* variantName(PrimVariant v) {
    switch (v) {
        case PrimVariant::Avx2:
            return "Avx2";
        case PrimVariant::Fma:
            return "Fma";
        case PrimVariant::Avx512:
            return "Avx512";
        case PrimVariant::Generic:
            break;
    }
    return "Generic";
}
static void PrintTo(PrimVariant v, std::ostream* os) { *os << variantName(v); }

namespace {

constexpr int kElems = 3 * 40;  // elements per row of the region area (room for 37 three-channel pixels)
constexpr int kRows = 6;
constexpr int kMargin = 8;     // reach of the largest kernel used below

// A float drawn from a mix that stresses the bit-exact rules.
float specialFloat(std::mt19937& rng) {
    static const uint32_t kSpecialBits[] = {
        0x7FC00000u, 0xFFC00000u, 0x7FC00001u, 0xFFC12345u, 0x7F800001u, 0xFF800123u, 0x7FFFFFFFu,  // NaNs
        0x7F800000u, 0xFF800000u,                                                                  // infinities
        0x00000001u, 0x80000001u, 0x007FFFFFu, 0x80400000u,                                        // denormals
        0x00000000u, 0x80000000u, 0x7F7FFFFFu, 0xFF7FFFFFu};                                       // zeros, max
    static const float kTies[] = {0.5f, 1.5f, 2.5f, -0.5f, -2.5f, 32766.5f, 32767.0f, 32767.5f,
                                  -32768.0f, -32768.5f, -32767.5f, 1e10f, -1e10f};
    std::uniform_int_distribution<int> pick(0, 19);
    const int kind = pick(rng);
    if (kind < 3) return bitsFloat(kSpecialBits[rng() % (sizeof kSpecialBits / sizeof kSpecialBits[0])]);
    if (kind < 5) return kTies[rng() % (sizeof kTies / sizeof kTies[0])];
    if (kind < 7) return bitsFloat(static_cast<uint32_t>(rng()));  // any bit pattern
    std::uniform_real_distribution<float> mag(-6.0f, 6.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    return unit(rng) * std::pow(10.0f, mag(rng));
}

struct Planes {
    PrimGrid<float> f1{kElems, kRows, 1, kMargin, 3}, f2{kElems, kRows, 1, kMargin, 3}, f3{kElems, kRows, 1, kMargin, 3};
    PrimGrid<int16_t> s1{kElems, kRows, 1, kMargin, 3}, s2{kElems, kRows, 1, kMargin, 3};

    explicit Planes(unsigned seed) {
        std::mt19937 rng(seed);
        for (auto* g : {&f1, &f2, &f3})
            for (float& v : g->elems()) v = specialFloat(rng);
        for (auto* g : {&s1, &s2})
            for (int16_t& v : g->elems()) v = static_cast<int16_t>(rng());
    }
    bool sameBits(const Planes& o) const {
        return f1.sameBits(o.f1) && f2.sameBits(o.f2) && f3.sameBits(o.f3) && s1.sameBits(o.s1) &&
               s2.sameBits(o.s2);
    }
};

// One call on a region of roi pixels whose first element is element (x, y) of
// every grid; c is a constant drawn for the case.
using VariantCall = std::function<void(Planes&, RoiSize roi, int x, int y, float c)>;

struct VariantCase {
    std::string name;
    int channels;  // elements per pixel, to keep the region inside the grid
    VariantCall call;
};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

template <typename Fn>
VariantCase filterCase(const std::string& name, Fn fn) {
    return {name, 1, fn};
}

std::vector<VariantCase> tableCases() {
    // Kernels: the blur-like 7 taps, an asymmetric one with a negative zero,
    // and one with special values.
    static const std::vector<float> k7 = {0.0366f, 0.111f, 0.216f, 0.2728f, 0.216f, 0.111f, 0.0366f};
    static const std::vector<float> kOdd = {-0.0f, 1.25f, -3.5f, 1e-3f, 7.0f};
    static const std::vector<float> kSpecial = {1.0f, bitsFloat(0x7FC00009u), -2.0f, bitsFloat(0x00000003u),
                                                bitsFloat(0x7F800000u)};
    static std::vector<float> k49;
    if (k49.empty()) {
        std::mt19937 rng(4242);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int i = 0; i < 49; ++i) k49.push_back(u(rng));
    }
    static const std::vector<float> k15 = {1, 2, 3, 4, 5, -6, 7, 8, 9, 10, 11, 12, 13, 14, -0.0f};
    // 16-bit kernels: the blur's sigma-1 kernel; halves (w = 1/2: odd sums
    // end in .5 of either sign); large weights that saturate at both ends; an
    // asymmetric one with a negative tap and its anchor off centre.
    static const std::vector<int32_t> gauss9 = {0, 5, 69, 310, 512, 310, 69, 5, 0};
    static const std::vector<int32_t> halves = {1, 1};
    static const std::vector<int32_t> big = {3, -2, 5};
    static const std::vector<int32_t> skew = {7, -3, 1, 11, 2};
    return {
        {"Set", 1, [](Planes& p, RoiSize r, int x, int y, float c) { ippiSet_32f_C1R(c, p.f1.at(x, y), p.f1.step(), r); }},
        // Channel moves: channel 2, 1 or 0 of a three-channel row; the other
        // channels of a three-channel target must keep their bits.
        {"CopyC3C1f", 3,
         [](Planes& p, RoiSize r, int x, int y, float) {
             ippiCopy_32f_C3C1R(p.f1.at(x + 2, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r);
         }},
        {"CopyC1C3f", 3,
         [](Planes& p, RoiSize r, int x, int y, float) {
             ippiCopy_32f_C1C3R(p.f1.at(x, y), p.f1.step(), p.f2.at(x + 1, y), p.f2.step(), r);
         }},
        {"CopyC3C1s", 3,
         [](Planes& p, RoiSize r, int x, int y, float) {
             ippiCopy_16s_C3C1R(p.s1.at(x + 1, y), p.s1.step(), p.s2.at(x, y), p.s2.step(), r);
         }},
        {"CopyC1C3s", 3,
         [](Planes& p, RoiSize r, int x, int y, float) {
             ippiCopy_16s_C1C3R(p.s1.at(x, y), p.s1.step(), p.s2.at(x + 2, y), p.s2.step(), r);
         }},
        {"Add", 1,
         [](Planes& p, RoiSize r, int x, int y, float) {
             ippiAdd_32f_C1IR(p.f1.at(x, y), p.f1.step(), p.f2.at(x + 1, y), p.f2.step(), r);
         }},
        {"AddC3", 3,
         [](Planes& p, RoiSize r, int x, int y, float) {
             ippiAdd_32f_C3IR(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r);
         }},
        {"Mul", 1,
         [](Planes& p, RoiSize r, int x, int y, float) {
             ippiMul_32f_C1IR(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r);
         }},
        {"SubI", 1,
         [](Planes& p, RoiSize r, int x, int y, float) {
             ippiSub_32f_C1IR(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r);
         }},
        {"Sub", 1,
         [](Planes& p, RoiSize r, int x, int y, float) {
             ippiSub_32f_C1R(p.f1.at(x, y), p.f1.step(), p.f2.at(x + 1, y), p.f2.step(), p.f3.at(x, y), p.f3.step(), r);
         }},
        {"Div", 1,
         [](Planes& p, RoiSize r, int x, int y, float) {
             ippiDiv_32f_C1IR(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r);
         }},
        {"AddC", 1,
         [](Planes& p, RoiSize r, int x, int y, float c) { ippiAddC_32f_C1IR(c, p.f1.at(x, y), p.f1.step(), r); }},
        {"MulC", 1,
         [](Planes& p, RoiSize r, int x, int y, float c) { ippiMulC_32f_C1IR(c, p.f1.at(x, y), p.f1.step(), r); }},
        {"MulCR", 1,
         [](Planes& p, RoiSize r, int x, int y, float c) {
             ippiMulC_32f_C1R(p.f1.at(x, y), p.f1.step(), c, p.f2.at(x, y), p.f2.step(), r);
         }},
        {"AbsDiff", 1,
         [](Planes& p, RoiSize r, int x, int y, float) {
             ippiAbsDiff_32f_C1R(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), p.f3.at(x, y), p.f3.step(), r);
         }},
        {"AbsDiffC", 1,
         [](Planes& p, RoiSize r, int x, int y, float c) {
             ippiAbsDiffC_32f_C1R(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r, c);
         }},
        {"ThresholdGT", 1,
         [](Planes& p, RoiSize r, int x, int y, float c) {
             ippiThreshold_GT_32f_C1IR(p.f1.at(x, y), p.f1.step(), r, c);
         }},
        filterCase("FilterRow7",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilterRow_32f_C1R(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r, k7.data(), 7, 3);
                   }),
        filterCase("FilterRowAsymmetric",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilterRow_32f_C1R(p.f1.at(x, y), p.f1.step(), p.f2.at(x + 1, y), p.f2.step(), r, kOdd.data(),
                                             5, 1);
                   }),
        filterCase("FilterColumn7",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilterColumn_32f_C1R(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r, k7.data(),
                                                7, 3);
                   }),
        filterCase("FilterColumnSpecial",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilterColumn_32f_C1R(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r,
                                                kSpecial.data(), 5, 4);
                   }),
        // 2-D kernel shapes of the float filter kernel, through the tests'
        // 2-D filter (support/c1_primitives), which runs the selected variant's kernel.
        filterCase("Filter7x7",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilter_32f_C1R(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r, k49.data(), {7, 7},
                                          {3, 3});
                   }),
        filterCase("Filter5x3",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilter_32f_C1R(p.f1.at(x, y), p.f1.step(), p.f2.at(x + 1, y), p.f2.step(), r, k15.data(),
                                          {5, 3}, {1, 2});
                   }),
        filterCase("FilterRow16sGauss9",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilterRow_16s_C1R(p.s1.at(x, y), p.s1.step(), p.s2.at(x, y), p.s2.step(), r, gauss9.data(),
                                             9, 4, 1280);
                   }),
        filterCase("FilterColumn16sGauss9",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilterColumn_16s_C1R(p.s1.at(x, y), p.s1.step(), p.s2.at(x + 1, y), p.s2.step(), r,
                                                gauss9.data(), 9, 4, 1280);
                   }),
        filterCase("FilterRow16sHalves",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilterRow_16s_C1R(p.s1.at(x, y), p.s1.step(), p.s2.at(x, y), p.s2.step(), r, halves.data(),
                                             2, 0, 2);
                   }),
        filterCase("FilterColumn16sHalvesNegativeDivisor",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilterColumn_16s_C1R(p.s1.at(x, y), p.s1.step(), p.s2.at(x, y), p.s2.step(), r,
                                                halves.data(), 2, 1, -2);
                   }),
        filterCase("FilterRow16sSaturating",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilterRow_16s_C1R(p.s1.at(x, y), p.s1.step(), p.s2.at(x, y), p.s2.step(), r, big.data(), 3,
                                             1, 1);
                   }),
        filterCase("FilterColumn16sSkew",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilterColumn_16s_C1R(p.s1.at(x, y), p.s1.step(), p.s2.at(x, y), p.s2.step(), r, skew.data(),
                                                5, 3, 19);
                   }),
        filterCase("Sub16s",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiSub_16s_C1RSfs(p.s1.at(x + 1, y), p.s1.step(), p.s2.at(x, y), p.s2.step(),
                                          p.s1.at(x + 1, y), p.s1.step(), r, 0);
                   }),
        filterCase("Dilate3x3",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiDilate3x3_32f_C1R(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r);
                   }),
        filterCase("Erode3x3",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiErode3x3_32f_C1R(p.f1.at(x + 1, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r);
                   }),
        // Mostly NaNs of both signs and several payloads, with zeros of both
        // signs: windows of nine NaNs (top-left wins) and ties between -0 and
        // +0 (the first in raster order wins).
        filterCase("Dilate3x3NaNsAndZeros",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       const uint32_t bits[] = {0x7FC00001u, 0xFFC00002u, 0x7FC00003u, 0x00000000u, 0x80000000u};
                       unsigned i = 0;
                       for (float& v : p.f3.elems()) v = bitsFloat(bits[(i++ * 7u) % 11u % 5u]);
                       ippiDilate3x3_32f_C1R(p.f3.at(x, y), p.f3.step(), p.f2.at(x, y), p.f2.step(), r);
                   }),
        filterCase("Erode3x3NaNsAndZeros",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       const uint32_t bits[] = {0xFFC00004u, 0x7FC00005u, 0x80000000u, 0x00000000u, 0xFFC00006u};
                       unsigned i = 0;
                       for (float& v : p.f3.elems()) v = bitsFloat(bits[(i++ * 5u) % 13u % 5u]);
                       ippiErode3x3_32f_C1R(p.f3.at(x, y), p.f3.step(), p.f2.at(x, y), p.f2.step(), r);
                   }),
        filterCase("Filter1x5Special",
                   [](Planes& p, RoiSize r, int x, int y, float) {
                       ippiFilter_32f_C1R(p.f1.at(x, y), p.f1.step(), p.f2.at(x, y), p.f2.step(), r, kSpecial.data(),
                                          {1, 5}, {0, 0});
                   }),
    };
}

constexpr unsigned kPoolSize = 8;

// A few random inputs, made once: drawing them is the slow part of the test.
const std::vector<Planes>& inputPool() {
    static const std::vector<Planes> pool = [] {
        std::vector<Planes> v;
        for (unsigned i = 0; i < kPoolSize; ++i) v.emplace_back(1000 + i);
        return v;
    }();
    return pool;
}

const PrimVariant kVectorVariants[] = {PrimVariant::Avx2, PrimVariant::Fma, PrimVariant::Avx512};

// Restores the variant the test found.
struct VariantGuard {
    PrimVariant saved = primCurrentVariant();
    ~VariantGuard() { primUseVariant(saved); }
};

class PrimVariants : public ::testing::TestWithParam<std::tuple<VariantCase, PrimVariant>> {
protected:
    void SetUp() override { saved_ = primCurrentVariant(); }
    void TearDown() override { primUseVariant(saved_); }
    PrimVariant saved_ = PrimVariant::Generic;
};

TEST_P(PrimVariants, MatchesGenericBitForBit) {
    const VariantCase& c = std::get<0>(GetParam());
    const PrimVariant variant = std::get<1>(GetParam());
    if (!primCpuRuns(variant)) GTEST_SKIP() << "this processor or operating system cannot run " << variantName(variant);
    const float constants[] = {0.5f, -1.0f, bitsFloat(0x7FC00011u), bitsFloat(0xFFC00022u), -0.0f,
                               bitsFloat(0x00000005u), INFINITY, 32767.0f};
    unsigned seed = 1;
    for (int width = 1; width <= 37; ++width) {
        for (int height : {1, 2, 5}) {
            for (int offset : {0, 1, 3}) {
                ++seed;
                const int y = offset % 2;
                if (width * c.channels + offset + 1 > kElems) continue;
                const float k = constants[seed % (sizeof constants / sizeof constants[0])];
                const Planes& input = inputPool()[seed % kPoolSize];
                Planes generic = input, vector = input;
                ASSERT_TRUE(primUseVariant(PrimVariant::Generic));
                c.call(generic, {width, height}, offset, y, k);
                ASSERT_TRUE(primUseVariant(variant));
                c.call(vector, {width, height}, offset, y, k);
                ASSERT_TRUE(generic.sameBits(vector))
                    << c.name << " differs at width " << width << " height " << height << " offset " << offset;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PrimVariants,
                         ::testing::Combine(::testing::ValuesIn(tableCases()), ::testing::ValuesIn(kVectorVariants)),
                         [](const ::testing::TestParamInfo<std::tuple<VariantCase, PrimVariant>>& info) {
                             return std::get<0>(info.param).name + "_" + variantName(std::get<1>(info.param));
                         });

// Which NaN a filter sum keeps, tap by tap: the running sum's once it is NaN
// (the first operand of the add), else the kernel value's, else the sample's;
// invalid operations give the default NaN. A fused multiply-add would prefer
// a NaN factor to the NaN sum. Two taps, kernel {k0, k1} over samples
// {x0, x1}, on a row long enough for the vector body and the scalar tail;
// every variant must give these bits.
struct NaNOrderCase {
    const char* name;
    float k0, k1, x0, x1;
    uint32_t expected;
};

TEST(PrimVariantNaNOrder, FilterSumsKeepTheGenericNaN) {
    const float nA = bitsFloat(0x7FC00A00u), nB = bitsFloat(0xFFC00B00u), nC = bitsFloat(0x7FC00C00u);
    const float sA = bitsFloat(0x7F800A00u);  // signalling: comes back quieted
    const NaNOrderCase cases[] = {
        {"SumBeforeLaterSample", 1.0f, 1.0f, nA, nB, 0x7FC00A00u},
        {"SumBeforeLaterKernel", 1.0f, nB, nA, 2.0f, 0x7FC00A00u},
        {"KernelBeforeSample", nA, 1.0f, nB, 2.0f, 0x7FC00A00u},
        {"SampleAlone", 1.0f, 1.0f, 2.0f, nC, 0x7FC00C00u},
        {"SignallingQuieted", 1.0f, 1.0f, sA, nB, 0x7FC00A00u},
        {"SumBeforeZeroTimesInfinity", 1.0f, 0.0f, nB, INFINITY, 0xFFC00B00u},
        {"ZeroTimesInfinity", 0.0f, 1.0f, INFINITY, nC, 0xFFC00000u},
        {"InfinityMinusInfinity", 1.0f, 1.0f, INFINITY, -INFINITY, 0xFFC00000u},
        {"InfinityPlusNegativeProduct", 1.0f, -1.0f, INFINITY, INFINITY, 0xFFC00000u},
    };
    VariantGuard guard;
    constexpr int kPixels = 37;
    for (const NaNOrderCase& c : cases) {
        // A column filter: every pixel of the row sees x0 at tap 0 and x1 at tap 1.
        const float kernel[2] = {c.k0, c.k1};
        PrimGrid<float> src(kPixels, 2, 1, 2, 3), dst(kPixels, 1, 1, 2, 3);
        for (int x = 0; x < kPixels; ++x) {
            src(x, 1) = c.x0;  // tap 0 of a column filter with anchor 1 reads row y + 1
            src(x, 0) = c.x1;  // tap 1 reads row y
        }
        for (PrimVariant v : {PrimVariant::Generic, PrimVariant::Avx2, PrimVariant::Fma, PrimVariant::Avx512}) {
            if (!primUseVariant(v)) continue;
            ippiFilterColumn_32f_C1R(src.at(0, 0), src.step(), dst.at(0, 0), dst.step(), {kPixels, 1}, kernel, 2, 1);
            for (int x = 0; x < kPixels; ++x) {
                ASSERT_EQ(floatBits(dst(x, 0)), c.expected) << c.name << " " << variantName(v) << " pixel " << x;
            }
        }
    }
}

TEST(PrimPairedSums16, OnlySymmetricWeightsWithExactSumsArePaired) {
    // The blur's kernels (sigma 4, 2, 1 and 0.4) over their sums.
    const std::vector<std::vector<int>> blur = {{310, 386, 451, 496, 512, 496, 451, 386, 310},
                                                {69, 166, 310, 451, 512, 451, 310, 166, 69},
                                                {0, 5, 69, 310, 512, 310, 69, 5, 0},
                                                {0, 0, 0, 22, 512, 22, 0, 0, 0}};
    for (const auto& k : blur) {
        int sum = 0;
        for (int v : k) sum += v;
        std::vector<float> w;
        for (int v : k) w.push_back(static_cast<float>(v) / static_cast<float>(sum));
        EXPECT_TRUE(primPairedSumsExact16(w.data(), 9)) << sum;
    }
    const float third = 1.0f / 3.0f;
    const float big = 1073741824.0f / 3.0f;  // 2^30 / 3: sums span more than 53 bits
    const float asymmetric[] = {0.25f, 0.5f, 0.125f};
    const float wide[] = {big, third, big};
    const float withNaN[] = {std::nanf(""), 1.0f, std::nanf("")};
    const float zeros[] = {0.0f, -0.0f, 0.0f};
    const float halves[] = {0.5f, 0.5f};
    EXPECT_FALSE(primPairedSumsExact16(asymmetric, 3));
    EXPECT_FALSE(primPairedSumsExact16(wide, 3));
    EXPECT_FALSE(primPairedSumsExact16(withNaN, 3));
    EXPECT_TRUE(primPairedSumsExact16(zeros, 3));
    EXPECT_TRUE(primPairedSumsExact16(halves, 2));
    EXPECT_TRUE(primPairedSumsExact16(halves, 1));
}

TEST(PrimExactSumLimit, SmallestLastPlaceOverLargestKernelSum) {
    const float one[] = {1.0f};
    const float halves[] = {0.5f, 0.5f};
    // 2^30 / 1 and 2^29 / 1, less the margin on the sum of |w|.
    EXPECT_EQ(primExactSumLimit(one, 1), 1073741822.0);
    EXPECT_EQ(primExactSumLimit(halves, 2), 536870911.0);
    // Two kernels: the smallest weight (2^-20, last place 2^-43) sits in the
    // first, the largest sum of |w| (12) in the second. The bound takes both:
    // 2^10 / 12, below what either kernel alone allows (about 2^10 and 2^32 / 12).
    const float two[] = {0.5f, std::ldexp(1.0f, -20), 0.5f, 4.0f, 4.0f, -4.0f};
    EXPECT_EQ(primExactSumLimit(two, 3, 2), 85.0);
    EXPECT_EQ(primExactSumLimit(two, 3), 1023.0);
    EXPECT_EQ(primExactSumLimit(two + 3, 3), 357913940.0);
    const float zeros[] = {0.0f, -0.0f};
    EXPECT_EQ(primExactSumLimit(zeros, 2), INFINITY);
    const float withNaN[] = {1.0f, std::nanf("")};
    const float withInf[] = {INFINITY, 1.0f};
    EXPECT_EQ(primExactSumLimit(withNaN, 2), 0.0);
    EXPECT_EQ(primExactSumLimit(withInf, 2), 0.0);
}

TEST(PrimVariantSelection, SelectionPrefersTheWidestVariantThatRunsAndGenericIsAlwaysThere) {
    const PrimVariant saved = primCurrentVariant();
    EXPECT_TRUE(primCpuRuns(PrimVariant::Generic));
    EXPECT_TRUE(primUseVariant(PrimVariant::Generic));
    EXPECT_EQ(primCurrentVariant(), PrimVariant::Generic);
    // Each wider variant needs the narrower one's instructions.
    EXPECT_TRUE(!primCpuRuns(PrimVariant::Avx512) || primCpuRuns(PrimVariant::Fma));
    EXPECT_TRUE(!primCpuRuns(PrimVariant::Fma) || primCpuRuns(PrimVariant::Avx2));
    PrimVariant best = PrimVariant::Generic;
    for (PrimVariant v : kVectorVariants) {
        if (primCpuRuns(v)) best = v;
        EXPECT_EQ(primUseVariant(v), primCpuRuns(v)) << variantName(v);
        EXPECT_EQ(primVariantTable(v) != nullptr, primCpuRuns(v)) << variantName(v);
    }
    const PrimVariant chosen = primSelectVariant();
    EXPECT_EQ(chosen, best);
    EXPECT_EQ(primCurrentVariant(), chosen);
    primUseVariant(saved);
}

}  // namespace
