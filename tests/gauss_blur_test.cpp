// Integer Gaussian kernels, the separable 9-tap blur and the median prefilter.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "sharpen/gauss_blur.h"
#include "sharpen/median_prefilter.h"
#include "sharpen_test_util.h"
#include "support/alloc_fault.h"
#include "support/case_name.h"

using namespace sharpentest;

namespace {

using Kernel9 = std::array<int32_t, 9>;

// The array is zero-initialised, so a tap that gaussKernel16 leaves unwritten reads as 0. The
// kernel's sum comes back through sum.
Kernel9 kernelOf(float sigma, int* sum) {
    Kernel9 k{};
    *sum = gaussKernel16(9, k.data(), sigma);
    return k;
}

// Reference of one 9-tap integer pass: weights k[i] / sum in single, products
// and sum in double, rounded half away from zero, saturated. get(i) reads the
// sample at offset 4 - i from the output position.
template <typename Get>
int16_t pass9(const Kernel9& k, int sum, Get get) {
    double acc = 0.0;
    for (int i = 0; i < 9; ++i) {
        // The weight is divided in single precision before it is widened, so the reference carries
        // the same float rounding of the weight. For sigma 1 the centre weight is 512 / 1280,
        // which is 0.4f.
        const float weight = static_cast<float>(k[i]) / static_cast<float>(sum);
        // Tap 0 reads offset +4 and tap 8 reads offset -4.
        acc += static_cast<double>(weight) * get(4 - i);
    }
    return roundAway16(acc);
}

// Reference of the whole blur, written from the description of the two passes.
void referenceBlur(const ImgPlane16s1& in, float sigmaX, float sigmaY, ImgPlane16s1& out) {
    const int w = in.width;
    const int h = in.height;
    ImgPlane16s1 t;
    copyPlane16(in, t);
    // The float sigma is compared with the double 0.4. A sigma of 0.4f widens to slightly above
    // 0.4 and runs, while 0.39999998f stays below and skips, matching the gate cases.
    if (sigmaY > 0.4) {
        int sum = 0;
        const Kernel9 k = kernelOf(sigmaY, &sum);
        // Only rows 4 to h-5 have all nine rows of the window. The other rows of t keep the input,
        // and when h is below 9 the loop is empty.
        for (int y = 4; y < h - 4; ++y)
            for (int x = 0; x < w; ++x) *t.at(x, y) = pass9(k, sum, [&](int d) { return *in.at(x, y + d); });
    }
    // When the horizontal pass is skipped, out is just the vertical result.
    copyPlane16(t, out);
    if (sigmaX > 0.4) {
        int sum = 0;
        const Kernel9 k = kernelOf(sigmaX, &sum);
        // out is reset to the input, so columns 0-3 and w-4 onwards keep the original, unblurred
        // values even in rows that the vertical pass changed.
        copyPlane16(in, out);
        for (int y = 0; y < h; ++y)
            for (int x = 4; x < w - 4; ++x) *out.at(x, y) = pass9(k, sum, [&](int d) { return *t.at(x + d, y); });
    }
}

}  // namespace

// ---- gaussKernel16 ---------------------------------------------------------------

struct KernelCase {
    float sigma;
    Kernel9 taps;
    int sum;
    friend void PrintTo(const KernelCase& c, std::ostream* os) { *os << caseName("Sigma", c.sigma); }
};

class GaussKernel16Table : public ::testing::TestWithParam<KernelCase> {};

TEST_P(GaussKernel16Table, GivesTheIntegerRowAndItsSum) {
    const KernelCase& c = GetParam();
    int sum = 0;
    EXPECT_EQ(kernelOf(c.sigma, &sum), c.taps);
    EXPECT_EQ(sum, c.sum);
}

// The centre tap is 512 in every row, and each sum is the total of the nine taps. For sigma 1 that
// is 5+69+310+512+310+69+5 = 1280, and for 0.4f it is 22+512+22 = 556.
INSTANTIATE_TEST_SUITE_P(
    Sigmas, GaussKernel16Table,
    ::testing::Values(KernelCase{4.0f, {310, 386, 451, 496, 512, 496, 451, 386, 310}, 3798},
                      KernelCase{2.0f, {69, 166, 310, 451, 512, 451, 310, 166, 69}, 2504},
                      KernelCase{1.0f, {0, 5, 69, 310, 512, 310, 69, 5, 0}, 1280},
                      KernelCase{0.4f, {0, 0, 0, 22, 512, 22, 0, 0, 0}, 556},
                      // No finite weights from 0/0: the centre keeps 512, the rest vanish.
                      KernelCase{0.0f, {0, 0, 0, 0, 512, 0, 0, 0, 0}, 512},
                      KernelCase{std::numeric_limits<float>::quiet_NaN(), {0, 0, 0, 0, 512, 0, 0, 0, 0}, 512}),
    ::testing::PrintToStringParamName());

TEST(GaussKernel16, NoTapsWritesNothingAndReturnsZero) {
    for (int taps : {0, -1, -9}) {
        Kernel9 k;
        // The sentinel -7 in every slot shows that a non-positive tap count writes nothing.
        k.fill(-7);
        EXPECT_EQ(gaussKernel16(taps, k.data(), 2.0f), 0) << taps;
        EXPECT_TRUE(std::all_of(k.begin(), k.end(), [](int32_t v) { return v == -7; })) << taps;
    }
}

TEST(GaussKernel16, EvenTapCountCentresOnHalfTheTaps) {
    int32_t k[4];
    // The centre sits at index 4 / 2 = 2. Because the sum is fixed and k[0], k[2] and k[3] are
    // checked, k[1] must be 310.
    EXPECT_EQ(gaussKernel16(4, k, 1.0f), 69 + 310 + 512 + 310);  // taps at -2, -1, 0, 1
    EXPECT_EQ(k[0], 69);
    EXPECT_EQ(k[2], 512);
    EXPECT_EQ(k[3], 310);
}

// ---- gaussBlur16s --------------------------------------------------------------------

TEST(GaussBlur16s, SingleSpikeGivesTheProductOfTwoRoundedPasses) {
    ImgPlane16s1 p;
    // The spike sits at (10, 9), inside the inset regions of both passes, and 32767 is the largest
    // sample.
    fillPlane16(p, 21, 19, [](int x, int y) { return x == 10 && y == 9 ? 32767 : 0; });
    EXPECT_EQ(gaussBlur16s(p, 1.0f, 1.0f), 1);
    EXPECT_EQ(*p.at(10, 9), 5243);  // 32767 * 512 / 1280 -> 13107, then 13107 * 512 / 1280 -> 5243

    const int k[9] = {0, 5, 69, 310, 512, 310, 69, 5, 0};
    for (int y = 0; y < 19; ++y) {
        for (int x = 0; x < 21; ++x) {
            const int dy = y - 9;
            const int dx = x - 10;
            int16_t expected = 0;
            // Outside the 9 x 9 neighbourhood no tap reaches the spike, so the expected value is
            // 0.
            if (std::abs(dx) <= 4 && std::abs(dy) <= 4) {
                const int16_t vertical = roundAway16(static_cast<double>(k[dy + 4] / 1280.0f) * 32767);
                // The vertical value is rounded before the horizontal pass uses it, so the
                // expected value is not one unrounded 2D product.
                expected = roundAway16(static_cast<double>(k[dx + 4] / 1280.0f) * vertical);
            }
            ASSERT_EQ(*p.at(x, y), expected) << x << "," << y;
        }
    }
    // The 7 x 7 patch holds everything: the outer taps of sigma 1 are 0.
    EXPECT_EQ(*p.at(7, 9), roundAway16(static_cast<double>(5 / 1280.0f) * 13107));
    // At dx = -4 the sigma-1 tap is 0.
    EXPECT_EQ(*p.at(6, 9), 0);
}

struct GateCase {
    float sigmaX;
    float sigmaY;
    // 1 when the blur runs, 0 when it skips. The same number is the expected count of aligned
    // allocations.
    int result;
    friend void PrintTo(const GateCase& c, std::ostream* os) {
        *os << caseName("Sigma", by(c.sigmaX, c.sigmaY), "", c.result ? "Runs" : "Skips");
    }
};

class GaussBlur16sGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(GaussBlur16sGate, RunsWhenASigmaWidenedIsAbovePointFour) {
    const GateCase& c = GetParam();
    ImgPlane16s1 p, before;
    randomPlane16(p, 20, 18, 7, -3000, 3000);
    copyPlane16(p, before);
    allocfault::Guard guard;
    EXPECT_EQ(gaussBlur16s(p, c.sigmaX, c.sigmaY), c.result);
    EXPECT_EQ(allocfault::alignedCalls(), c.result);  // one work plane when it runs, none otherwise
    // A skipped call leaves the plane identical, and a blur that runs must change at least one
    // random sample.
    EXPECT_EQ(samePlane16(p, before), c.result == 0);
}

// One sigma above the gate is enough to run. Negative and NaN sigmas compare false, so they skip,
// like 0.3f and 0.39999998f.
INSTANTIATE_TEST_SUITE_P(Sigmas, GaussBlur16sGate,
                         ::testing::Values(GateCase{0.3f, 0.3f, 0}, GateCase{0.4f, 0.3f, 1},
                                           GateCase{0.3f, 0.4f, 1}, GateCase{0.39999998f, 0.0f, 0},
                                           GateCase{-2.0f, -2.0f, 0},
                                           GateCase{std::numeric_limits<float>::quiet_NaN(),
                                                    std::numeric_limits<float>::quiet_NaN(), 0}),
                         ::testing::PrintToStringParamName());

struct BlurCase {
    float sigmaX;
    float sigmaY;
    int w;
    int h;
    friend void PrintTo(const BlurCase& c, std::ostream* os) {
        *os << caseName("Sigma", by(c.sigmaX, c.sigmaY), "Size", by(c.w, c.h));
    }
};

class GaussBlur16sPasses : public ::testing::TestWithParam<BlurCase> {};

// Whole-plane comparison with the reference: the inset region of each pass,
// the unreached rows carried from the copy, the untouched columns.
TEST_P(GaussBlur16sPasses, MatchesTheTwoPassReference) {
    const BlurCase& c = GetParam();
    ImgPlane16s1 p, expected;
    // Samples span the whole int16 range, so results near the limits go through roundAway16's
    // saturation.
    randomPlane16(p, c.w, c.h, 11, -32768, 32767);
    referenceBlur(p, c.sigmaX, c.sigmaY, expected);
    EXPECT_EQ(gaussBlur16s(p, c.sigmaX, c.sigmaY), 1);
    EXPECT_TRUE(samePlane16(p, expected));
}

// The cases cover each pass alone, where the other sigma is 0.3, plus unequal sigmas, a wide plane
// and the 0.4f boundary for both sigmas.
INSTANTIATE_TEST_SUITE_P(Sigmas, GaussBlur16sPasses,
                         ::testing::Values(BlurCase{2.0f, 0.3f, 23, 17}, BlurCase{0.3f, 2.0f, 23, 17},
                                           BlurCase{1.0f, 4.0f, 23, 17}, BlurCase{4.0f, 4.0f, 30, 12},
                                           BlurCase{0.4f, 0.4f, 16, 16},
                                           // Lower than 9 rows: the vertical region is empty.
                                           BlurCase{2.0f, 2.0f, 20, 6},
                                           // Narrower than 9 columns: the horizontal region is empty.
                                           BlurCase{2.0f, 2.0f, 7, 20}),
                         ::testing::PrintToStringParamName());

TEST(GaussBlur16s, HorizontalOnlyTouchesColumnsFourToWidthMinusFiveInEveryRow) {
    ImgPlane16s1 p, before;
    randomPlane16(p, 24, 14, 3, -5000, 5000);
    copyPlane16(p, before);
    // A sigmaY of 0.3 turns the vertical pass off, so each pixel in columns 4 to 19 of this
    // 24-wide plane is one horizontal pass over its original row.
    gaussBlur16s(p, 2.0f, 0.3f);
    int sum = 0;
    const Kernel9 k = kernelOf(2.0f, &sum);
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 24; ++x) {
            const bool inside = x >= 4 && x <= 24 - 5;
            const int16_t expected =
                inside ? pass9(k, sum, [&](int d) { return *before.at(x + d, y); }) : *before.at(x, y);
            ASSERT_EQ(*p.at(x, y), expected) << x << "," << y;
        }
    }
}

TEST(GaussBlur16s, OuterRowsHoldTheirOwnRowsBlurredHorizontally) {
    ImgPlane16s1 both, horizontal;
    randomPlane16(both, 20, 15, 5, -4000, 4000);
    copyPlane16(both, horizontal);
    gaussBlur16s(both, 2.0f, 2.0f);
    gaussBlur16s(horizontal, 2.0f, 0.0f);
    // With height 15 the vertical pass covers rows 4 to 10. The rows outside that range must match
    // a horizontal-only blur exactly.
    for (int y : {0, 1, 2, 3, 11, 12, 13, 14})
        for (int x = 0; x < 20; ++x) ASSERT_EQ(*both.at(x, y), *horizontal.at(x, y)) << x << "," << y;
    // Row 7 lies inside the vertical region, so adding the vertical pass changes the result there.
    EXPECT_NE(*both.at(10, 7), *horizontal.at(10, 7));
}

TEST(GaussBlur16s, ConstantPlaneComesBackUnchanged) {
    // The taps are divided by their own sum, so a constant input should come back after rounding.
    // The values include both int16 extremes, and a sigma of 100 lies well beyond the table.
    for (int value : {-32768, -1, 0, 1234, 32767}) {
        for (float sigma : {0.4f, 1.0f, 2.0f, 4.0f, 100.0f}) {
            ImgPlane16s1 p;
            fillPlane16(p, 18, 17, [&](int, int) { return value; });
            gaussBlur16s(p, sigma, sigma);
            for (int y = 0; y < 17; ++y)
                for (int x = 0; x < 18; ++x) ASSERT_EQ(*p.at(x, y), value) << sigma << " " << x << "," << y;
        }
    }
}

TEST(GaussBlur16s, FailedWorkPlaneLeavesThePlaneUnchanged) {
    ImgPlane16s1 p, before;
    randomPlane16(p, 20, 20, 9, -100, 100);
    copyPlane16(p, before);
    allocfault::Guard guard;
    // The test expects the throw and then an intact plane, so no sample may be written before this
    // allocation succeeds.
    allocfault::failAlignedAt(0);
    EXPECT_THROW(gaussBlur16s(p, 2.0f, 2.0f), MemoryException);
    EXPECT_TRUE(samePlane16(p, before));
}

// ---- medianPrefilter16s ----------------------------------------------------------------

TEST(MedianPrefilter16s, CrossRemovesAnIsolatedSpikeAndKeepsTheFrame) {
    ImgPlane16s1 p;
    fillPlane16(p, 12, 10, [](int x, int y) {
        // The cross window at (5, 4) holds four 100s and the 9000, so its middle value is 100.
        if (x == 5 && y == 4) return 9000;                  // inner spike
        if ((x == 0 && y == 3) || (x == 11 && y == 9)) return -9000;  // spikes on the frame
        // The window at (6, 1) sees 7000 above it and four 100s, so the median keeps row 1 at 100.
        // The frame itself lies outside the radius-1 region and stays as given.
        if (y == 0 && x == 6) return 7000;
        return 100;
    });
    EXPECT_EQ(medianPrefilter16s(p, 1), 1);
    EXPECT_EQ(*p.at(5, 4), 100);
    EXPECT_EQ(*p.at(0, 3), -9000);
    EXPECT_EQ(*p.at(11, 9), -9000);
    EXPECT_EQ(*p.at(6, 0), 7000);
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 11; ++x) ASSERT_EQ(*p.at(x, y), 100) << x << "," << y;
}

TEST(MedianPrefilter16s, OtherModesChangeNothingAndReturnOne) {
    // Any mode other than 1 to 4 is a no-op that still reports 1.
    for (int mode : {0, 5, -1, 100}) {
        ImgPlane16s1 p, before;
        randomPlane16(p, 13, 11, 21, -32768, 32767);
        copyPlane16(p, before);
        allocfault::Guard guard;
        EXPECT_EQ(medianPrefilter16s(p, mode), 1) << mode;
        EXPECT_TRUE(samePlane16(p, before)) << mode;
        EXPECT_EQ(allocfault::alignedCalls(), 1) << mode;  // the work copy is still made
    }
}

struct MedianCase {
    int mode;
    int radius;  // half window; the region starts at (radius, radius)
    // A cross keeps only the centre row and column of the window, which is 4r + 1 samples.
    // Otherwise the window is the full (2r + 1) squared samples.
    bool cross;
    friend void PrintTo(const MedianCase& c, std::ostream* os) {
        *os << caseName("Mode", c.mode, "Radius", c.radius, "", c.cross ? "Cross" : "Square");
    }
};

class MedianPrefilter16sWindows : public ::testing::TestWithParam<MedianCase> {};

TEST_P(MedianPrefilter16sWindows, EachRegionPixelTakesTheMiddleOfItsWindow) {
    const MedianCase& c = GetParam();
    const int w = 15;
    const int h = 12;
    ImgPlane16s1 p, before;
    randomPlane16(p, w, h, 100 + c.mode, -32768, 32767);
    copyPlane16(p, before);
    EXPECT_EQ(medianPrefilter16s(p, c.mode), 1);
    const int r = c.radius;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Pixels within r of any edge have no full window and must stay as they were.
            const bool inside = x >= r && x < w - r && y >= r && y < h - r;
            if (!inside) {
                ASSERT_EQ(*p.at(x, y), *before.at(x, y)) << x << "," << y;
                continue;
            }
            std::vector<int> window;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx)
                    if (!c.cross || dx == 0 || dy == 0) window.push_back(*before.at(x + dx, y + dy));
            std::sort(window.begin(), window.end());
            // Every window size here is odd (5, 9, 25 or 49), so size / 2 indexes the exact middle
            // value.
            ASSERT_EQ(*p.at(x, y), window[window.size() / 2]) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, MedianPrefilter16sWindows,
                         ::testing::Values(MedianCase{1, 1, true}, MedianCase{2, 1, false},
                                           MedianCase{3, 2, false}, MedianCase{4, 3, false}),
                         ::testing::PrintToStringParamName());

TEST(MedianPrefilter16s, PlaneSmallerThanTheWindowIsUnchanged) {
    ImgPlane16s1 p, before;
    randomPlane16(p, 6, 9, 4, -50, 50);
    copyPlane16(p, before);
    EXPECT_EQ(medianPrefilter16s(p, 4), 1);  // a 7 x 7 window fits nowhere in 6 columns
    EXPECT_TRUE(samePlane16(p, before));
}

TEST(MedianPrefilter16s, FailedWorkPlaneLeavesThePlaneUnchanged) {
    ImgPlane16s1 p, before;
    randomPlane16(p, 10, 10, 8, -100, 100);
    copyPlane16(p, before);
    allocfault::Guard guard;
    allocfault::failAlignedAt(0);
    // A failure on the first aligned allocation must throw before any sample of the plane is
    // written.
    EXPECT_THROW(medianPrefilter16s(p, 2), MemoryException);
    EXPECT_TRUE(samePlane16(p, before));
}
