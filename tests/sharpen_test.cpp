// Oriented sharpening: gates, the exact gain chain against a reference written
// from the description, recombination with and without the split, saturation,
// the untouched frame and allocation failures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "sharpen/gauss_blur.h"
#include "sharpen/median_prefilter.h"
#include "sharpen/orient_detail.h"
#include "sharpen/orient_kernels.h"
#include "sharpen/sharpen.h"
#include "frame/prim_table.h"
#include "sharpen_test_util.h"
#include "support/alloc_fault.h"
#include "support/case_name.h"

using namespace sharpentest;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Settings {
    float sigmaX;
    float sigmaY;
    float threshold;
    float normFactor;
    float maxGain;
    float minGain;
    int orientations;
    std::string name() const {
        return caseName("Sigma", by(sigmaX, sigmaY), "Threshold", threshold, "Norm", normFactor, "Gain",
                        casename::valueText(minGain) + "to" + casename::valueText(maxGain), "Orient", orientations);
    }
    friend void PrintTo(const Settings& s, std::ostream* os) { *os << s.name(); }
};

int run(ImgPlane16s1& p, const Settings& s, int medianMode = 0) {
    const float sigma[2] = {s.sigmaX, s.sigmaY};
    return sharpenOriented(p, sigma, medianMode, s.threshold, s.normFactor, s.maxGain, s.minGain, s.orientations);
}

// Reference of the whole stage. With fixedGain every gain is that value;
// otherwise the gain chain runs: (|e| + |o| - t) * s, lower clamp (NaN with the
// sign bit set included), then upper clamp (other NaNs included).
void referenceSharpen(const ImgPlane16s1& in, const Settings& st, ImgPlane16s1& out,
                      std::optional<float> fixedGain = std::nullopt) {
    const int w = in.width;
    const int h = in.height;
    const OrientKernelSet set = orientKernelSet(st.orientations);
    const int n = set.size;
    const int a = set.anchor;
    const bool split = !(st.sigmaX < 0.2);
    ImgPlane16s1 base;
    copyPlane16(in, base);
    if (split) gaussBlur16s(base, st.sigmaX, st.sigmaY);
    std::vector<float> input(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            input[y * w + x] = split ? saturate16(*in.at(x, y) - *base.at(x, y)) : *in.at(x, y);
    const float scale = static_cast<float>(1.0 / (static_cast<double>(st.threshold) * st.normFactor));

    copyPlane16(in, out);
    for (int y = 8; y < h - 8; ++y) {
        for (int x = 8; x < w - 8; ++x) {
            float acc = 0.0f;
            for (int k = 0; k < set.pairs; ++k) {
                double se = 0.0;
                double so = 0.0;
                for (int j = 0; j < n; ++j) {
                    for (int i = 0; i < n; ++i) {
                        const double v = input[(y + a - j) * w + (x + a - i)];
                        se += static_cast<double>(orientEven(set, k)[j * n + i]) * v;
                        so += static_cast<double>(orientOdd(set, k)[j * n + i]) * v;
                    }
                }
                const float e = static_cast<float>(se);
                const float o = static_cast<float>(so);
                float g;
                if (fixedGain) {
                    g = *fixedGain;
                } else {
                    g = std::fabs(e) + std::fabs(o);
                    g = g - st.threshold;
                    g = g * scale;
                    if (g < st.minGain || (std::isnan(g) && std::signbit(g))) g = st.minGain;
                    if (g > st.maxGain || (std::isnan(g) && !std::signbit(g))) g = st.maxGain;
                }
                const float product = g * e;
                acc = acc + product;
            }
            const int16_t sum = roundEven16(acc);
            *out.at(x, y) = split ? saturate16(sum + *base.at(x, y)) : sum;
        }
    }
}

// Random samples with a flat block of zeros, where every response vanishes.
void testPlane(ImgPlane16s1& p, int w, int h, uint32_t seed) {
    randomPlane16(p, w, h, seed, -3000, 3000);
    for (int y = 20; y < 40 && y < h; ++y)
        for (int x = 22; x < 42 && x < w; ++x) *p.at(x, y) = 0;
}

bool frameSame(const ImgPlane16s1& a, const ImgPlane16s1& b) {
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const bool frame = x < 8 || y < 8 || x >= a.width - 8 || y >= a.height - 8;
            if (frame && *a.at(x, y) != *b.at(x, y)) return false;
        }
    return true;
}

const Settings kUsual{2.0f, 2.0f, 2.0f, 3.0f, 2.0f, 0.1f, 4};

}  // namespace

// ---- gates ---------------------------------------------------------------------------

struct SkipCase {
    int w;
    int h;
    Settings settings;
    friend void PrintTo(const SkipCase& c, std::ostream* os) {
        *os << caseName("Size", by(c.w, c.h), "", c.settings.name());
    }
};

class SharpenSkips : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SharpenSkips, ReturnsZeroUnchangedWithoutAllocating) {
    const SkipCase& c = GetParam();
    ImgPlane16s1 p, before;
    randomPlane16(p, c.w, c.h, 1, -2000, 2000);
    copyPlane16(p, before);
    allocfault::Guard guard;
    EXPECT_EQ(run(p, c.settings), 0);
    EXPECT_EQ(allocfault::alignedCalls(), 0);
    EXPECT_TRUE(samePlane16(p, before));
}

INSTANTIATE_TEST_SUITE_P(
    Gates, SharpenSkips,
    ::testing::Values(SkipCase{16, 100, kUsual}, SkipCase{100, 16, kUsual}, SkipCase{16, 16, kUsual},
                      SkipCase{0, 30, kUsual},
                      // threshold below 1e-20f together with normFactor below 0.5
                      SkipCase{30, 30, {2.0f, 2.0f, 0.0f, 0.4f, 2.0f, 0.1f, 4}},
                      SkipCase{30, 30, {2.0f, 2.0f, -1.0f, 0.49999997f, 2.0f, 0.1f, 4}},
                      SkipCase{30, 30, {2.0f, 2.0f, 9.9e-21f, -3.0f, 2.0f, 0.1f, 4}},
                      // kernel sets exist for 4 and 8 orientations only
                      SkipCase{30, 30, {2.0f, 2.0f, 2.0f, 3.0f, 2.0f, 0.1f, 6}},
                      SkipCase{30, 30, {2.0f, 2.0f, 2.0f, 3.0f, 2.0f, 0.1f, 0}},
                      SkipCase{30, 30, {2.0f, 2.0f, 2.0f, 3.0f, 2.0f, 0.1f, -4}}),
    ::testing::PrintToStringParamName());

TEST(SharpenOriented, NullSigmaPointerIsRefused) {
    ImgPlane16s1 p, before;
    randomPlane16(p, 20, 20, 2, -100, 100);
    copyPlane16(p, before);
    allocfault::Guard guard;
    EXPECT_EQ(sharpenOriented(p, nullptr, 0, 2.0f, 3.0f, 2.0f, 0.1f, 4), 0);
    EXPECT_EQ(allocfault::alignedCalls(), 0);
    EXPECT_TRUE(samePlane16(p, before));
}

struct OpenGateCase {
    float threshold;
    float normFactor;
    friend void PrintTo(const OpenGateCase& c, std::ostream* os) {
        *os << caseName("Threshold", c.threshold, "Norm", c.normFactor);
    }
};

class SharpenThresholdGateOpen : public ::testing::TestWithParam<OpenGateCase> {};

// Either condition alone, or a NaN in either, lets the call run.
TEST_P(SharpenThresholdGateOpen, Runs) {
    const OpenGateCase& c = GetParam();
    ImgPlane16s1 p, before;
    testPlane(p, 30, 28, 3);
    copyPlane16(p, before);
    Settings s = kUsual;
    s.threshold = c.threshold;
    s.normFactor = c.normFactor;
    EXPECT_EQ(run(p, s), 1);
    EXPECT_TRUE(frameSame(p, before));
}

INSTANTIATE_TEST_SUITE_P(Gates, SharpenThresholdGateOpen,
                         ::testing::Values(OpenGateCase{0.0f, 0.5f}, OpenGateCase{1e-20f, 0.4f},
                                           OpenGateCase{kNaN, 0.4f}, OpenGateCase{0.0f, kNaN},
                                           OpenGateCase{5.0f, 0.0f}),
                         ::testing::PrintToStringParamName());

TEST(SharpenOriented, SeventeenSquareChangesAtMostTheCentrePixel) {
    for (const Settings& s : {kUsual, Settings{0.1f, 0.1f, 2.0f, 3.0f, 2.0f, 0.1f, 4},
                              Settings{1.0f, 1.0f, 2.0f, 3.0f, 2.0f, 0.1f, 8}}) {
        ImgPlane16s1 p, before, expected;
        randomPlane16(p, 17, 17, 4, -3000, 3000);
        copyPlane16(p, before);
        referenceSharpen(before, s, expected);
        EXPECT_EQ(run(p, s), 1);
        const int16_t centre = *p.at(8, 8);
        *p.at(8, 8) = *before.at(8, 8);
        EXPECT_TRUE(samePlane16(p, before));
        EXPECT_EQ(centre, *expected.at(8, 8));
    }
}

// ---- the whole stage against the reference ----------------------------------------------

class SharpenMatchesReference : public ::testing::TestWithParam<Settings> {};

TEST_P(SharpenMatchesReference, WholePlaneBitExact) {
    const Settings& s = GetParam();
    ImgPlane16s1 p, before, expected;
    testPlane(p, 48, 44, 5);
    copyPlane16(p, before);
    referenceSharpen(before, s, expected);
    EXPECT_EQ(run(p, s), 1);
    EXPECT_TRUE(samePlane16(p, expected)) << countDiffs(p, expected) << " pixels differ";
    EXPECT_TRUE(frameSame(p, before));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SharpenMatchesReference,
    ::testing::Values(Settings{4.0f, 4.0f, 2.0f, 3.0f, 2.0f, 0.1f, 4}, Settings{2.0f, 2.0f, 8.0f, 3.0f, 1.5f, 0.1f, 4},
                      Settings{1.0f, 1.0f, 30.0f, 3.0f, 3.0f, 0.1f, 4},
                      Settings{4.0f, 1.0f, 10.0f, 0.5f, 2.5f, 0.2f, 4},   // different sigmas per axis
                      Settings{0.1f, 0.1f, 50.0f, 3.0f, 2.0f, 0.1f, 4},   // no split
                      Settings{kNaN, 2.0f, 20.0f, 3.0f, 2.0f, 0.1f, 4},   // NaN makes the split
                      Settings{2.0f, 2.0f, 0.0f, 3.0f, 2.0f, 0.1f, 4},    // s = +inf
                      Settings{2.0f, 2.0f, -5.0f, 3.0f, 2.0f, 0.3f, 4},   // s < 0: every gain minGain
                      Settings{2.0f, 2.0f, 5.0f, 3.0f, 0.05f, 0.1f, 4},   // maxGain below minGain
                      Settings{2.0f, 2.0f, 5.0f, 3.0f, 2.0f, 0.1f, 8},    // 9 x 9 set
                      Settings{0.1f, 0.1f, 5.0f, 3.0f, 2.0f, 0.1f, 8}),
    ::testing::PrintToStringParamName());

struct FixedGainCase {
    Settings settings;
    float gain;
    friend void PrintTo(const FixedGainCase& c, std::ostream* os) {
        *os << caseName("", c.settings.name(), "Gain", c.gain);
    }
};

class SharpenFixedGain : public ::testing::TestWithParam<FixedGainCase> {};

// Cases in which every gain that matters is one value: the result is the sum
// of gain x e_k in pair order.
TEST_P(SharpenFixedGain, EqualsTheGainWeightedSumOfEvenResponses) {
    const FixedGainCase& c = GetParam();
    ImgPlane16s1 p, before, expected;
    testPlane(p, 48, 44, 6);
    copyPlane16(p, before);
    referenceSharpen(before, c.settings, expected, c.gain);
    EXPECT_EQ(run(p, c.settings), 1);
    EXPECT_TRUE(samePlane16(p, expected)) << countDiffs(p, expected) << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(
    Gains, SharpenFixedGain,
    ::testing::Values(FixedGainCase{{0.1f, 0.1f, 2.0f, 3.0f, 1.0f, 1.0f, 4}, 1.0f},   // no split, gains 1
                      FixedGainCase{{0.1f, 0.1f, 2.0f, 3.0f, 0.05f, 0.1f, 4}, 0.05f},  // maxGain < minGain
                      FixedGainCase{{2.0f, 2.0f, 5.0f, 3.0f, 0.05f, 0.1f, 4}, 0.05f},
                      // threshold 0: maxGain wherever a response is not zero; elsewhere
                      // the NaN gain becomes minGain and multiplies a zero response
                      FixedGainCase{{0.1f, 0.1f, 0.0f, 3.0f, 2.0f, 0.1f, 4}, 2.0f},
                      FixedGainCase{{2.0f, 2.0f, 0.0f, 3.0f, 2.0f, 0.1f, 4}, 2.0f}),
    ::testing::PrintToStringParamName());

TEST(SharpenOriented, UnitGainsWithoutSplitConvolveWithTheSummedEvenKernels) {
    const OrientKernelSet set = orientKernelSet(4);
    float summed[49] = {};
    double total = 0.0;
    for (int i = 0; i < 49; ++i) {
        for (int k = 0; k < 4; ++k) summed[i] += orientEven(set, k)[i];
        total += summed[i];
    }
    EXPECT_NEAR(total, 1.029361, 1e-6);

    ImgPlane16s1 p, before;
    randomPlane16(p, 30, 26, 7, -8000, 8000);
    copyPlane16(p, before);
    EXPECT_EQ(run(p, {0.1f, 0.1f, 2.0f, 3.0f, 1.0f, 1.0f, 4}), 1);
    for (int y = 8; y < 26 - 8; ++y) {
        for (int x = 8; x < 30 - 8; ++x) {
            double v = 0.0;
            for (int j = 0; j < 7; ++j)
                for (int i = 0; i < 7; ++i) v += summed[j * 7 + i] * static_cast<double>(*before.at(x + 3 - i, y + 3 - j));
            // Per-pair rounding to single may move a result across a half.
            ASSERT_NEAR(*p.at(x, y), std::nearbyint(v), 1.0) << x << "," << y;
        }
    }
    EXPECT_TRUE(frameSame(p, before));
}

// ---- planes that must come back unchanged ------------------------------------------------

TEST(SharpenOriented, ConstantPlaneWithSplitIsUnchanged) {
    for (int value : {-32768, -7, 0, 1000, 32767}) {
        for (float sigma : {4.0f, 2.0f, 1.0f}) {
            ImgPlane16s1 p;
            fillPlane16(p, 26, 24, [&](int, int) { return value; });
            EXPECT_EQ(run(p, {sigma, sigma, 2.0f, 3.0f, 2.0f, 0.1f, 4}), 1);
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 26; ++x) ASSERT_EQ(*p.at(x, y), value) << sigma << " " << x << "," << y;
        }
    }
}

struct SplitCase {
    float sigmaX;
    float sigmaY;
    bool unchanged;  // split made with a blur that does nothing
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << caseName("Sigma", by(c.sigmaX, c.sigmaY)); }
};

class SharpenSplitGate : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SharpenSplitGate, SplitFromPointTwoInSinglePrecision) {
    const SplitCase& c = GetParam();
    const Settings s{c.sigmaX, c.sigmaY, 2.0f, 3.0f, 2.0f, 0.1f, 4};
    ImgPlane16s1 p, before, expected;
    randomPlane16(p, 24, 22, 8, -2000, 2000);
    copyPlane16(p, before);
    referenceSharpen(before, s, expected);
    EXPECT_EQ(run(p, s), 1);
    EXPECT_EQ(samePlane16(p, before), c.unchanged);
    EXPECT_TRUE(samePlane16(p, expected));
}

INSTANTIATE_TEST_SUITE_P(Sigmas, SharpenSplitGate,
                         ::testing::Values(SplitCase{0.3f, 0.3f, true}, SplitCase{0.2f, 0.3f, true},
                                           SplitCase{kNaN, 0.3f, true}, SplitCase{0.19999999f, 0.3f, false},
                                           SplitCase{-1.0f, 0.3f, false}),
                         ::testing::PrintToStringParamName());

// ---- saturation ------------------------------------------------------------------------------

TEST(SharpenOriented, BasePlusWeightedSumSaturates) {
    for (int sign : {1, -1}) {
        // A bright (dark) line on a level of 32000 (-32000).
        ImgPlane16s1 p, before, expected;
        fillPlane16(p, 28, 24, [&](int x, int) { return sign * (x == 14 ? 32767 : 32000); });
        copyPlane16(p, before);
        const Settings s{1.0f, 1.0f, 2.0f, 3.0f, 8.0f, 8.0f, 4};
        referenceSharpen(before, s, expected);
        EXPECT_EQ(run(p, s), 1);
        EXPECT_TRUE(samePlane16(p, expected));
        EXPECT_EQ(*p.at(14, 12), sign > 0 ? 32767 : -32768);
        // The base alone is inside the range there: the sum is what saturates.
        ImgPlane16s1 base;
        copyPlane16(before, base);
        gaussBlur16s(base, 1.0f, 1.0f);
        EXPECT_LT(std::abs(*base.at(14, 12)), 32767);
    }
}

TEST(SharpenOriented, AccumulatorBeyondRangeSaturatesWithoutSplit) {
    ImgPlane16s1 p;
    fillPlane16(p, 20, 20, [](int x, int) { return x % 2 == 0 ? 30000 : -30000; });
    EXPECT_EQ(run(p, {0.0f, 0.0f, 2.0f, 3.0f, 8.0f, 8.0f, 4}), 1);
    bool high = false;
    bool low = false;
    for (int y = 8; y < 12; ++y)
        for (int x = 8; x < 12; ++x) {
            high |= *p.at(x, y) == 32767;
            low |= *p.at(x, y) == -32768;
        }
    EXPECT_TRUE(high);
    EXPECT_TRUE(low);
}

// ---- median prefilter, allocation failures, variants ---------------------------------------

TEST(SharpenOriented, MedianModeFiltersThePlaneFirst) {
    for (int mode : {1, 2, 3, 4}) {
        ImgPlane16s1 p, expected;
        testPlane(p, 30, 30, 9);
        copyPlane16(p, expected);
        medianPrefilter16s(expected, mode);
        run(expected, kUsual);
        EXPECT_EQ(run(p, kUsual, mode), 1);
        EXPECT_TRUE(samePlane16(p, expected)) << mode;
    }
}

struct AllocationCase {
    const char* name;
    Settings settings;
    long allocations;  // aligned blocks of one call without the prefilter, and without slots
    int slotIndex;     // where the row ring's window slots come, when the row kernel reads them
};

// The plane sharpened with the generic variant, whose row kernel reads plain rows.
void genericResult(const ImgPlane16s1& in, const Settings& s, int medianMode, ImgPlane16s1& out) {
    const PrimVariant previous = primCurrentVariant();
    ASSERT_TRUE(primUseVariant(PrimVariant::Generic));
    copyPlane16(in, out);
    run(out, s, medianMode);
    primUseVariant(previous);
}

// Every failed work plane raises with the plane unchanged, except the
// window slots: they only speed the row kernel up, so a refused slot block
// gives the result of plain rows (the generic variant's) and raises nothing.
TEST(SharpenOriented, EveryFailedAllocationLeavesThePlaneUnchangedButTheSlots) {
    const AllocationCase cases[] = {
        // detail, base, the single pass's row ring, its slots, the blur's plane
        {"split", kUsual, 4, 3},
        // the row ring alone: the plane itself is the filter input
        {"no split", {0.1f, 0.1f, 2.0f, 3.0f, 2.0f, 0.1f, 4}, 1, 1},
        {"no split, 9x9 set", {0.1f, 0.1f, 2.0f, 3.0f, 2.0f, 0.1f, 8}, 1, 1},
    };
    const bool slots = orientKernelsNow().fillSlots != nullptr;
    for (const AllocationCase& c : cases) {
        ImgPlane16s1 p, before;
        testPlane(p, 30, 30, 10);
        copyPlane16(p, before);
        long allocations = 0;
        {
            ImgPlane16s1 probe;
            copyPlane16(p, probe);
            allocfault::Guard guard;
            run(probe, c.settings);
            allocations = allocfault::alignedCalls();
        }
        EXPECT_EQ(allocations, c.allocations + (slots ? 1 : 0)) << c.name;
        for (int medianMode : {0, 2}) {  // 2: with the prefilter's plane after the slots
            ImgPlane16s1 plain;
            genericResult(before, c.settings, medianMode, plain);
            for (int n = 0; n < allocations + (medianMode != 0 ? 1 : 0); ++n) {
                ImgPlane16s1 q;
                copyPlane16(before, q);
                allocfault::Guard guard;
                allocfault::failAlignedAt(n);
                if (slots && n == c.slotIndex) {
                    EXPECT_EQ(run(q, c.settings, medianMode), 1) << c.name << " " << n;
                    EXPECT_TRUE(samePlane16(q, plain)) << c.name << " " << n;
                } else {
                    EXPECT_THROW(run(q, c.settings, medianMode), MemoryException) << c.name << " " << n;
                    if (medianMode == 0) {
                        EXPECT_TRUE(samePlane16(q, before)) << c.name << " " << n;
                    }
                }
            }
        }
        // Past the last allocation the call runs through.
        allocfault::Guard guard;
        allocfault::failAlignedAt(static_cast<int>(allocations) + 1);
        EXPECT_EQ(run(p, c.settings, 2), 1) << c.name;
    }
}

// The window slots are made only while their block stays small (1 MiB) or
// no larger than the plane's: a wide, low plane reads plain rows. Either way
// the bits are the generic variant's.
TEST(SharpenOriented, WindowSlotsOnlyWithinTheirBound) {
    struct Case {
        const char* name;
        int width;
        int height;
        int orientations;
        bool slotsMade;  // where the row kernel reads slots
    };
    const Case cases[] = {
        {"small", 40, 24, 4, true},                 // 18 KB of slots
        {"wide and low", 3000, 17, 4, false},       // 1.3 MB of slots, a 102 KB plane
        {"wide and low, 9x9", 2000, 19, 8, false},  // 1.2 MB of slots, 76 KB plane
        {"wide and high enough", 3000, 240, 4, true},  // 1.3 MB of slots, a 1.4 MB plane
    };
    const bool slots = orientKernelsNow().fillSlots != nullptr;
    for (const Case& c : cases) {
        const Settings settings{0.1f, 0.1f, 2.0f, 3.0f, 2.0f, 0.1f, c.orientations};  // the ring alone
        ImgPlane16s1 p, plain;
        testPlane(p, c.width, c.height, 23);
        genericResult(p, settings, 0, plain);
        long allocations = 0;
        {
            allocfault::Guard guard;
            EXPECT_EQ(run(p, settings), 1) << c.name;
            allocations = allocfault::alignedCalls();
        }
        EXPECT_EQ(allocations, 1 + (slots && c.slotsMade ? 1 : 0)) << c.name;
        EXPECT_TRUE(samePlane16(p, plain)) << c.name;
    }
}

TEST(SharpenOriented, VariantsGiveTheSameBits) {
    const PrimVariant previous = primCurrentVariant();
    ASSERT_TRUE(primUseVariant(PrimVariant::Generic));
    ImgPlane16s1 generic, vector;
    testPlane(generic, 48, 44, 12);
    copyPlane16(generic, vector);
    run(generic, kUsual);
    const bool haveAvx2 = primUseVariant(PrimVariant::Avx2);
    if (haveAvx2) run(vector, kUsual);
    primUseVariant(previous);
    if (!haveAvx2) GTEST_SKIP() << "no AVX2 variant on this processor";
    EXPECT_TRUE(samePlane16(generic, vector));
}

// Passes of changing settings and sizes inside one block-reuse scope (as in
// deJpeg_Sharpen) give every pass the bits of a pass with fresh planes; a
// pass with the work planes of the pass before (same size, split, kernel set
// and median mode) allocates nothing.
TEST(SharpenOriented, ReusedBlocksGiveTheFreshPlanesBits) {
    struct Pass {
        Settings settings;
        int medianMode;
        int width;
        int height;
    };
    const Pass passes[] = {
        {kUsual, 0, 48, 44},
        {{4.0f, 4.0f, 1.0f, 3.0f, 2.5f, 0.1f, 4}, 0, 48, 44},
        {{0.1f, 0.1f, 2.0f, 3.0f, 2.0f, 0.1f, 8}, 0, 48, 44},  // no split, bigger ring
        {{1.0f, 1.0f, 2.0f, 3.0f, 2.0f, 0.1f, 8}, 2, 48, 44},
        {{2.0f, 1.0f, 3.0f, 3.0f, 2.0f, 0.1f, 8}, 2, 48, 44},
        {kUsual, 0, 37, 51},  // another size: every plane is made anew
        {{2.0f, 0.3f, 3.0f, 2.0f, 1.5f, 0.2f, 4}, 0, 37, 51},
    };
    constexpr int kPasses = sizeof(passes) / sizeof(passes[0]);
    auto freshPlane = [&](int p, ImgPlane16s1& plane) {
        const bool sameSize = p > 0 && passes[p].width == passes[p - 1].width &&
                              passes[p].height == passes[p - 1].height;
        if (!sameSize) testPlane(plane, passes[p].width, passes[p].height, 41 + p);
    };
    std::vector<ImgPlane16s1> fresh(kPasses);
    ImgPlane16s1 current;
    for (int p = 0; p < kPasses; ++p) {
        freshPlane(p, current);
        run(current, passes[p].settings, passes[p].medianMode);
        copyPlane16(current, fresh[p]);
    }
    PlaneReuseScope scope;
    ImgPlane16s1 shared(&scope);
    for (int p = 0; p < kPasses; ++p) {
        const Pass& pass = passes[p];
        freshPlane(p, shared);
        long allocations = 0;
        {
            allocfault::Guard guard;
            ASSERT_EQ(run(shared, pass.settings, pass.medianMode), 1);
            allocations = allocfault::alignedCalls();
        }
        EXPECT_TRUE(samePlane16(shared, fresh[p])) << pass.settings.name();
        const Pass* before = p > 0 ? &passes[p - 1] : nullptr;
        if (before != nullptr && before->width == pass.width && before->height == pass.height &&
            (before->settings.sigmaX < 0.2f) == (pass.settings.sigmaX < 0.2f) &&
            before->settings.orientations == pass.settings.orientations && before->medianMode == pass.medianMode) {
            EXPECT_EQ(allocations, 0) << pass.settings.name();
        }
    }
}
