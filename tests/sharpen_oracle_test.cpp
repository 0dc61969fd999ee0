// The single-pass oriented sharpening against the step-by-step reference
// through the whole-plane primitives (support/stepwise_sharpen.h), bit for
// bit, in every variant this processor runs: random, photographic, constant
// and extreme planes, odd and minimal sizes, both kernel sets, with and
// without the split, and the gain settings whose arithmetic has special cases
// (infinite scale, negative and NaN thresholds and gains, maxGain below
// minGain). Then the row kernels alone on inputs no 16-bit plane gives (NaN,
// infinities, fractions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../bench/photo_mosaic.h"
#include "sharpen/orient_detail.h"
#include "sharpen/sharpen.h"
#include "frame/prim_table.h"
#include "sharpen_test_util.h"
#include "support/stepwise_sharpen.h"

using namespace sharpentest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const PrimVariant kAllVariants[] = {PrimVariant::Generic, PrimVariant::Avx2, PrimVariant::Fma, PrimVariant::Avx512};

const char* variantName(PrimVariant v) {
    static const char* const names[] = {"generic", "AVX2", "FMA", "AVX-512"};
    return names[static_cast<int>(v)];
}

// Restores the variant the test found.
struct VariantGuard {
    PrimVariant saved = primCurrentVariant();
    ~VariantGuard() { primUseVariant(saved); }
};

struct Settings {
    float sigma = 4.0f;
    float threshold = 2.0f;
    float normFactor = 3.0f;
    float maxGain = 1.5f;
    float minGain = 0.1f;
    int orientations = 4;
    int medianMode = 0;
};

// The library's single pass, or the step-by-step reference.
enum class SharpenPath { Fused, Steps };

int sharpen(ImgPlane16s1& p, const Settings& s, SharpenPath path) {
    const float sigma[2] = {s.sigma, s.sigma};
    if (path == SharpenPath::Steps) {
        return stepwise::sharpenOriented(p, sigma, s.medianMode, s.threshold, s.normFactor, s.maxGain, s.minGain,
                                         s.orientations);
    }
    return sharpenOriented(p, sigma, s.medianMode, s.threshold, s.normFactor, s.maxGain, s.minGain, s.orientations);
}

// Samples of the bundled photograph's green channel, times the scale.
int photoSample(int x, int y, int scale) {
    static const bench::Photo photo = bench::loadBundledPhoto();
    const int px = (x * 5 + 40) % photo.width;
    const int py = (y * 3 + 70) % photo.height;
    return photo.rgb[(static_cast<size_t>(py) * photo.width + px) * 3 + 1] * scale;
}

// The largest sample magnitude for which the 7x7 sums are provably exact.
int exactLimit7() { return static_cast<int>(OrientTaps(orientKernelSet(4)).exactUpTo); }

struct OracleCase {
    std::string name;
    int w;
    int h;
    std::function<int(int, int, std::mt19937&)> sample;
    Settings settings;
};

void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.name; }

Settings with(std::function<void(Settings&)> change) {
    Settings s;
    change(s);
    return s;
}

int uniform(std::mt19937& g, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(g); }

std::vector<OracleCase> oracleCases() {
    const auto random8 = [](int, int, std::mt19937& g) { return uniform(g, 0, 255); };
    const auto photo8 = [](int x, int y, std::mt19937&) { return photoSample(x, y, 1); };
    const auto photo16 = [](int x, int y, std::mt19937&) { return photoSample(x, y, 128); };
    const auto full = [](int, int, std::mt19937& g) { return uniform(g, -32768, 32767); };
    // Hard black and white blocks of the extremes, with single outliers.
    const auto extremes = [](int x, int y, std::mt19937& g) {
        if (uniform(g, 0, 40) == 0) return uniform(g, 0, 1) ? 32767 : -32768;
        return ((x / 3 + y / 5) % 2) ? 32767 : -32768;
    };
    // Without the split the samples themselves are the filter input: at the
    // exactness limit, and one step beyond it at a single pixel.
    const auto atLimit = [](int, int, std::mt19937& g) {
        const int m = exactLimit7();
        return uniform(g, 0, 3) == 0 ? (uniform(g, 0, 1) ? m : -m) : uniform(g, -m, m);
    };
    const auto beyondLimit = [](int x, int y, std::mt19937& g) {
        const int m = exactLimit7();
        return (x == 20 && y == 13) ? m + 1 : uniform(g, -m, m);
    };
    const auto constant = [](int, int, std::mt19937&) { return 1234; };
    const Settings usual;
    const Settings noSplit = with([](Settings& s) {
        s.sigma = 0.1f;
        s.threshold = 1000.0f;
    });
    return {
        {"Random8Bit", 64, 48, random8, usual},
        {"Photo8BitSigma4", 101, 67, photo8, usual},
        {"Photo8BitSigma2", 101, 67, photo8, with([](Settings& s) { s.sigma = 2.0f; })},
        {"Photo8BitSigma1", 101, 67, photo8, with([](Settings& s) { s.sigma = 1.0f; })},
        {"Photo16Bit", 83, 71, photo16, with([](Settings& s) { s.threshold = 256.0f; })},
        {"FullRange", 45, 37, full, with([](Settings& s) { s.threshold = 500.0f; s.maxGain = 4.0f; })},
        {"Extremes", 33, 29, extremes, with([](Settings& s) { s.maxGain = 8.0f; })},
        {"AtExactLimitNoSplit", 41, 35, atLimit, noSplit},
        {"BeyondExactLimitNoSplit", 41, 35, beyondLimit, noSplit},
        {"Constant", 40, 40, constant, usual},
        {"Smallest17x17", 17, 17, random8, usual},
        {"TooNarrow16xN", 16, 40, random8, usual},
        {"OddSize", 37, 53, photo8, usual},
        {"ZeroThresholdInfiniteScale", 40, 36, photo8, with([](Settings& s) { s.threshold = 0.0f; })},
        {"NegativeThreshold", 40, 36, photo8, with([](Settings& s) { s.threshold = -3.0f; })},
        {"NaNThreshold", 40, 36, photo8, with([](Settings& s) { s.threshold = kNaN; })},
        {"NegativeNaNThreshold", 40, 36, photo8, with([](Settings& s) { s.threshold = -kNaN; })},
        {"NaNMaxGain", 40, 36, photo8, with([](Settings& s) { s.maxGain = kNaN; })},
        {"NaNMinGain", 40, 36, photo8, with([](Settings& s) { s.minGain = -kNaN; })},
        {"InfiniteMaxGain", 40, 36, full, with([](Settings& s) { s.maxGain = kInf; s.threshold = 0.5f; })},
        {"MaxGainBelowMinGain", 40, 36, photo8, with([](Settings& s) { s.maxGain = 0.05f; })},
        {"NineByNineSet", 43, 39, photo8, with([](Settings& s) { s.orientations = 8; })},
        {"NineByNineSetFullRange", 43, 39, full, with([](Settings& s) { s.orientations = 8; })},
        {"NoSplitFixedGain", 39, 33, photo16, with([](Settings& s) {
             s.sigma = 0.1f;
             s.minGain = s.maxGain = 1.0f;
         })},
        {"MedianPrefilter", 38, 34, random8, with([](Settings& s) { s.medianMode = 3; })},
    };
}

class SharpenOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(SharpenOracle, SinglePassGivesTheStepsBitsInEveryVariant) {
    const OracleCase& c = GetParam();
    VariantGuard guard;
    std::mt19937 gen(77);
    ImgPlane16s1 source;
    fillPlane16(source, c.w, c.h, [&](int x, int y) { return c.sample(x, y, gen); });

    ASSERT_TRUE(primUseVariant(PrimVariant::Generic));
    ImgPlane16s1 expected;
    copyPlane16(source, expected);
    const int result = sharpen(expected, c.settings, SharpenPath::Steps);
    EXPECT_EQ(result, c.w > 16 && c.h > 16 ? 1 : 0);

    for (PrimVariant v : kAllVariants) {
        if (!primUseVariant(v)) continue;
        for (SharpenPath path : {SharpenPath::Fused, SharpenPath::Steps}) {
            ImgPlane16s1 got;
            copyPlane16(source, got);
            EXPECT_EQ(sharpen(got, c.settings, path), result);
            EXPECT_EQ(countDiffs(got, expected), 0)
                << variantName(v) << (path == SharpenPath::Fused ? " single pass" : " steps");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Planes, SharpenOracle, ::testing::ValuesIn(oracleCases()),
                         ::testing::PrintToStringParamName());

TEST(SharpenOracle, TheSettingsCasesChangeThePlane) {
    // Guards the table above: a case that left every plane alone would
    // compare nothing.
    VariantGuard guard;
    int unchanged = 0;
    for (const OracleCase& c : oracleCases()) {
        if (c.w <= 16 || c.settings.sigma < 0.2f) continue;
        std::mt19937 gen(77);
        ImgPlane16s1 p, before;
        fillPlane16(p, c.w, c.h, [&](int x, int y) { return c.sample(x, y, gen); });
        copyPlane16(p, before);
        sharpen(p, c.settings, SharpenPath::Fused);
        if (c.name != "Constant" && samePlane16(p, before)) ++unchanged;
    }
    EXPECT_EQ(unchanged, 0);
}

TEST(SharpenOracle, KernelSetsPairMirroredTapsAndEightBitInputIsAlwaysExact) {
    const OrientTaps set7(orientKernelSet(4));
    const OrientTaps set9(orientKernelSet(8));
    EXPECT_TRUE(set7.mirrored);
    EXPECT_TRUE(set9.mirrored);
    // Smallest 7x7 value 0.00001669 (last place 2^-39), largest sum of |k|
    // about 1.2: exact up to 2^14 / 1.2.
    EXPECT_EQ(set7.exactUpTo, 13649.0);
    EXPECT_GE(set9.exactUpTo, 32768.0);  // every 16-bit input
}

// A 3x3 set whose first even kernel is 1 at both corners of a diagonal and
// 2^-40 in the centre: on 16384 and -16384 at the corners and 1 in the centre
// the sum in kernel order loses the centre term (0), the mirrored pairing
// keeps it (2^-40). A fixed gain of 2^40 makes the difference an output step.
struct OrderSensitiveSet {
    std::vector<float> values = std::vector<float>(4 * 2 * 9, 0.0f);
    OrientKernelSet set{nullptr, 3, 1, 4};
    OrderSensitiveSet() {
        values[0] = values[8] = 1.0f;
        values[4] = std::ldexp(1.0f, -40);
        set.values = values.data();
    }
};

TEST(OrientRowKernels, SumsBeyondTheExactLimitKeepKernelOrder) {
    const OrderSensitiveSet custom;
    const OrientTaps taps(custom.set);
    ASSERT_TRUE(taps.mirrored);
    EXPECT_LT(taps.exactUpTo, 16384.0);  // so the single pass must not pair these taps
    const int n = 21;
    const std::vector<double> top(n + 2, 16384.0), middle(n + 2, 1.0), bottom(n + 2, -16384.0);
    const double* rows[3] = {top.data() + 1, middle.data() + 1, bottom.data() + 1};
    const float gain = std::ldexp(1.0f, 40);
    for (const OrientRowKernels* k : {&kOrientGeneric, &kOrientAvx2, &kOrientFma, &kOrientAvx512}) {
        if (k != &kOrientGeneric && !primCpuRuns(k == &kOrientAvx2 ? PrimVariant::Avx2
                                                  : k == &kOrientFma ? PrimVariant::Fma : PrimVariant::Avx512)) {
            continue;
        }
        for (bool exact : {false, true}) {
            std::vector<int16_t> out(n, 7);
            const OrientRow row{rows, exact, custom.set, &taps, 0.0f, 1.0f, gain, gain, nullptr, out.data(), n};
            k->row(row);
            // In kernel order the centre term is lost; the vector kernels pair
            // taps only when told the sums are exact (which here they are not).
            const int16_t expected = (exact && k != &kOrientGeneric && n >= 4) ? 1 : 0;
            EXPECT_EQ(out[0], expected) << exact;
            EXPECT_EQ(out[n - 1], 0) << exact;  // a scalar tail pixel: kernel order
        }
    }
}

// ---- the row kernels alone -------------------------------------------------------------

// Rows of doubles around a 1-row output: anything, also values no 16-bit plane
// holds, so that the vector kernels' NaN fallback and tails are reached.
struct RowInput {
    static constexpr int kWidth = 61;  // output pixels; 4 columns of margin each side
    std::vector<std::vector<double>> rows;
    std::vector<int16_t> base;

    RowInput(int n, uint32_t seed, bool special) : rows(n, std::vector<double>(kWidth + 8)), base(kWidth) {
        std::mt19937 g(seed);
        const double specials[] = {std::nan(""), -std::nan(""), INFINITY, -INFINITY, 0.5, -0.0, 1e300, 32768.0};
        for (auto& r : rows)
            for (double& v : r) {
                v = uniform(g, -3000, 3000);
                if (special && uniform(g, 0, 30) == 0) v = specials[uniform(g, 0, 7)];
            }
        for (int16_t& b : base) b = static_cast<int16_t>(uniform(g, -32768, 32767));
    }
};

// The rows of a RowInput as window slots, 64-byte aligned, at the rows' pixel
// 4 (the first output pixel).
struct RowSlots {
    static constexpr int kSlots = RowInput::kWidth + 8;
    std::vector<std::vector<double>> blocks;
    std::vector<const double*> at;

    RowSlots(const OrientRowKernels& k, const RowInput& in) {
        for (const auto& r : in.rows) {
            blocks.emplace_back((kSlots + 1) * kOrientSlotDoubles, std::nan("1"));
            k.fillSlots(r.data(), first(blocks.back()), static_cast<int>(r.size()));
            at.push_back(first(blocks.back()) + 4 * kOrientSlotDoubles);
        }
    }
    static double* first(std::vector<double>& block) {
        const uintptr_t p = reinterpret_cast<uintptr_t>(block.data());
        return reinterpret_cast<double*>((p + 63) & ~uintptr_t(63));
    }
};

// How a row kernel that reads window slots gets them.
enum class SlotUse { None, Written, NewestByKernel };

std::vector<int16_t> runRow(const OrientRowKernels& k, const RowInput& in, const OrientKernelSet& set,
                            const OrientTaps& taps, bool exactSums, bool withBase, int n,
                            SlotUse slotUse = SlotUse::None) {
    std::vector<const double*> rows;
    for (const auto& r : in.rows) rows.push_back(r.data() + 4);
    std::vector<int16_t> out(RowInput::kWidth + 1, 7);
    OrientRow row{rows.data(), exactSums, set, &taps, 2.0f, 0.25f, 0.1f, 1.5f,
                  withBase ? in.base.data() : nullptr, out.data(), n};
    if (slotUse == SlotUse::None || k.fillSlots == nullptr) {
        k.row(row);
        return out;
    }
    RowSlots slots(k, in);
    row.slots = slots.at.data();
    if (slotUse == SlotUse::NewestByKernel) {
        // The kernel must write every slot of the newest row that it reads.
        std::vector<double>& newest = slots.blocks[0];
        std::fill(newest.begin(), newest.end(), std::nan("2"));
        row.newestSlots = const_cast<double*>(slots.at[0]);
    }
    k.row(row);
    if (slotUse == SlotUse::NewestByKernel && n >= kOrientSlotDoubles) {
        // ... and all that later rows read of it: pixel -anchor to n - 8 + anchor.
        const RowSlots written(k, in);
        for (int p = -set.anchor; p <= n - kOrientSlotDoubles + set.anchor; ++p) {
            EXPECT_EQ(0, std::memcmp(slots.at[0] + p * kOrientSlotDoubles, written.at[0] + p * kOrientSlotDoubles,
                                     kOrientSlotDoubles * sizeof(double)))
                << "slot " << p << " of " << n;
        }
    }
    return out;
}

TEST(OrientRowKernels, EveryVariantGivesTheGenericBitsOnAnyInput) {
    const OrientRowKernels* kernels[] = {&kOrientAvx2, &kOrientFma, &kOrientAvx512};
    const PrimVariant variants[] = {PrimVariant::Avx2, PrimVariant::Fma, PrimVariant::Avx512};
    int ran = 0;
    for (int v = 0; v < 3; ++v) {
        if (!primCpuRuns(variants[v])) continue;
        ++ran;
        for (int orientations : {4, 8}) {
            const OrientKernelSet set = orientKernelSet(orientations);
            const OrientTaps taps(set);
            for (bool special : {false, true}) {
                const RowInput in(set.size, 90 + orientations, special);
                for (int n : {1, 3, 4, 7, 8, 15, 16, 17, 33, RowInput::kWidth}) {
                    for (bool withBase : {false, true}) {
                        // Exact pairing is only claimed for whole numbers in range.
                        const bool exact = !special;
                        const auto generic = runRow(kOrientGeneric, in, set, taps, exact, withBase, n);
                        // Kernels that read window slots run with plain rows too.
                        for (SlotUse use : {SlotUse::None, SlotUse::Written, SlotUse::NewestByKernel}) {
                            if (use != SlotUse::None && kernels[v]->fillSlots == nullptr) continue;
                            EXPECT_EQ(runRow(*kernels[v], in, set, taps, exact, withBase, n, use), generic)
                                << variantName(variants[v]) << " set " << orientations << " n " << n
                                << (special ? " special values" : "") << " slots " << static_cast<int>(use);
                        }
                    }
                }
            }
        }
    }
    if (ran == 0) GTEST_SKIP() << "this processor runs no vector variant";
}

TEST(OrientRowKernels, WideningGivesExactValuesAndTheLargestMagnitude) {
    const OrientRowKernels* kernels[] = {&kOrientGeneric, &kOrientAvx2, &kOrientFma, &kOrientAvx512};
    for (int v = 0; v < 4; ++v) {
        if (!primCpuRuns(kAllVariants[v])) continue;
        for (int n : {0, 1, 5, 8, 13, 16, 31}) {
            std::vector<int16_t> s(n);
            std::mt19937 g(n);
            for (int16_t& x : s) x = static_cast<int16_t>(uniform(g, -200, 200));
            int largest = 0;
            for (int16_t x : s) largest = std::max(largest, std::abs(static_cast<int>(x)));
            if (n >= 13) {
                s[n - 2] = -32768;  // in the tail for some lengths, in the vector body for others
                largest = 32768;
            }
            std::vector<double> d(n + 1, -1.0);
            EXPECT_EQ(kernels[v]->widen(s.data(), d.data(), n), static_cast<double>(largest))
                << variantName(kAllVariants[v]) << " n " << n;
            for (int i = 0; i < n; ++i) ASSERT_EQ(d[i], static_cast<double>(s[i])) << variantName(kAllVariants[v]);
            EXPECT_EQ(d[n], -1.0);  // nothing beyond n
        }
    }
}

}  // namespace
