// Luma-guided chroma: radii, weights, window scan, search order and the
// failures for negative and oversized radii.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "support/alloc_fault.h"
#include "support/case_name.h"
#include "yuv_test_util.h"
#include "yuvedge/gauss7.h"
#include "yuvedge/guide_chroma.h"

using yuvtest::fillPlane;
using yuvtest::randomPlane;
using yuvtest::samePlane;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

using Inputs = yuvtest::YuvSet;

// Brute-force reading of the stage: guide by smoothPlane, weights and search
// written out directly.
void reference(const GuideSettings& s, const Inputs& in, ImgPlane32f1& r1, ImgPlane32f1& r2) {
    const int w = in.y.width, h = in.y.height;
    ImgPlane32f1 guide;
    yuvtest::copyPlane(in.y, guide);
    smoothPlane(guide, s.smoothX, s.smoothY);
    yuvtest::copyPlane(in.u, r1);
    yuvtest::copyPlane(in.v, r2);
    const int rx = static_cast<int>(std::trunc(static_cast<double>(s.smoothX) + 0.4));
    const int ry = static_cast<int>(std::trunc(static_cast<double>(s.smoothY) + 0.4));
    for (int y = ry; y < h - ry; ++y)
        for (int x = rx; x < w - rx; ++x) {
            const float self = *in.y.at(x, y);
            if (!(std::fabs(*guide.at(x, y) - self) > s.threshold)) continue;
            float best = 1e20f;
            int bx = x - rx, by = y - ry;
            for (int j = -ry; j <= ry; ++j)
                for (int i = -rx; i <= rx; ++i) {
                    const float wt = static_cast<float>(1.0 + 0.3 * (std::abs(i) + std::abs(j)) / (rx + ry));
                    const float e = std::fabs(*guide.at(x + i, y + j) - self) * wt;
                    if (e < best) {
                        best = e;
                        bx = x + i;
                        by = y + j;
                    }
                }
            *r1.at(x, y) = *in.u.at(bx, by);
            *r2.at(x, y) = *in.v.at(bx, by);
        }
}

struct GuideCase {
    GuideSettings s;
    friend void PrintTo(const GuideCase& c, std::ostream* os) {
        *os << caseName("Smooth", by(c.s.smoothX, c.s.smoothY), "Threshold", c.s.threshold);
    }
};

class YuvGuideReference : public ::testing::TestWithParam<GuideCase> {};

TEST_P(YuvGuideReference, MatchesTheBruteForceReading) {
    const GuideSettings s = GetParam().s;
    Inputs in(21, 17, 77);
    ImgPlane32f1 t1, t2, r1, r2;
    ASSERT_EQ(guideChroma(s, in.y, in.u, in.v, t1, t2), 1);
    reference(s, in, r1, r2);
    EXPECT_TRUE(samePlane(t1, r1));
    EXPECT_TRUE(samePlane(t2, r2));
    EXPECT_FALSE(samePlane(t1, in.u));  // some pixels were replaced
}

INSTANTIATE_TEST_SUITE_P(Settings, YuvGuideReference,
                         ::testing::Values(GuideCase{{1.0f, 1.0f, 0.02f}}, GuideCase{{1.6f, 0.6f, 0.05f}},
                                           GuideCase{{0.5f, 2.7f, 0.0f}}, GuideCase{{3.0f, 0.0f, -1.0f}},
                                           // windows 15 and 17 wide: either side of the width from
                                           // which the rows take the vector primitives
                                           GuideCase{{7.0f, 1.0f, 0.0f}}, GuideCase{{8.0f, 0.6f, 0.0f}}),
                         ::testing::PrintToStringParamName());

TEST(YuvGuide, RadiusFromStrength) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float s;
        long long r;
    } cases[] = {{0.5f, 0},     {0.59f, 0},  {0.6f, 1},   {1.5f, 1},       {1.6f, 2},
                 {-1.4f, 0},    {-1.4000001f, -1}, {-3.0f, -2}, {kNaN, 0},
                 {1e9f, kGuideRadiusTooLarge}, {inf, kGuideRadiusTooLarge}, {-inf, -kGuideRadiusTooLarge},
                 {268435440.0f, 268435440}};
    for (const auto& c : cases) EXPECT_EQ(guideRadius(c.s), c.r) << c.s;
}

TEST(YuvGuide, RadiusZeroKeepsTheChroma) {
    Inputs in(12, 10, 5);
    ImgPlane32f1 t1, t2;
    guideChroma({0.5f, 0.5f, -1.0f}, in.y, in.u, in.v, t1, t2);
    EXPECT_TRUE(samePlane(t1, in.u));
    EXPECT_TRUE(samePlane(t2, in.v));
}

TEST(YuvGuide, WindowLargerThanThePlaneKeepsTheChroma) {
    Inputs in(8, 8, 6);
    ImgPlane32f1 t1, t2;
    guideChroma({3.7f, 1.0f, -1.0f}, in.y, in.u, in.v, t1, t2);  // 9 columns on 8
    EXPECT_TRUE(samePlane(t1, in.u));
    EXPECT_TRUE(samePlane(t2, in.v));
    guideChroma({1.0f, 4.0f, -1.0f}, in.y, in.u, in.v, t1, t2);  // 9 rows on 8
    EXPECT_TRUE(samePlane(t1, in.u));
}

// A strength far beyond the plane (a window of 2 x 10^7 + 1 rows on a plane
// of 6) scans nothing, so it allocates neither the three window planes nor
// their weights, which would take gigabytes; a window that fits needs them.
TEST(YuvGuide, HugeWindowAllocatesNoWindowPlanes) {
    Inputs in(7, 6, 9);
    allocfault::Guard guard;
    long calls[2];
    const float strengths[2] = {1.0f, 1e7f};  // 3 rows, then 2 x 10^7 + 1 rows
    for (int k = 0; k < 2; ++k) {
        ImgPlane32f1 t1, t2;
        allocfault::reset();
        EXPECT_EQ(guideChroma({1.0f, strengths[k], -1.0f}, in.y, in.u, in.v, t1, t2), 1);
        calls[k] = allocfault::alignedCalls();
        if (k == 1) {
            EXPECT_TRUE(samePlane(t1, in.u));
            EXPECT_TRUE(samePlane(t2, in.v));
        }
    }
    EXPECT_EQ(calls[1], calls[0] - 3);
}

// A zero luma makes every weighted error 0: with a negative threshold every
// inner pixel is processed, and the tie goes to the window's top-left pixel.
TEST(YuvGuide, NegativeThresholdAndTiesTakeTheFirstInRowOrder) {
    const int w = 11, h = 9, rx = 2, ry = 1;
    Inputs in(w, h, 8);
    fillPlane(in.y, w, h, [](int, int) { return 0.0f; });
    ImgPlane32f1 t1, t2;
    guideChroma({1.6f, 1.0f, -0.5f}, in.y, in.u, in.v, t1, t2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inner = x >= rx && x < w - rx && y >= ry && y < h - ry;
            const int sx = inner ? x - rx : x, sy = inner ? y - ry : y;
            ASSERT_EQ(*t1.at(x, y), *in.u.at(sx, sy)) << x << "," << y;
            ASSERT_EQ(*t2.at(x, y), *in.v.at(sx, sy)) << x << "," << y;
        }
}

TEST(YuvGuide, WindowAsWideAsThePlaneScansTheMiddleColumn) {
    const int w = 3, h = 6;
    Inputs in(w, h, 9);
    fillPlane(in.y, w, h, [](int, int) { return 0.0f; });
    ImgPlane32f1 t1, t2;
    guideChroma({1.0f, 0.0f, -0.5f}, in.y, in.u, in.v, t1, t2);  // rx 1, ry 0
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(*t1.at(0, y), *in.u.at(0, y));
        EXPECT_EQ(*t1.at(1, y), *in.u.at(0, y));  // tie: the window's first pixel
        EXPECT_EQ(*t1.at(2, y), *in.u.at(2, y));
    }
}

TEST(YuvGuide, NaNDeviationKeepsTheChromaAndNaNErrorsNeverWin) {
    const int w = 9, h = 9;
    Inputs in(w, h, 10);
    fillPlane(in.y, w, h, [](int x, int y) { return (x == 4 && y == 4) ? kNaN : 0.0f; });
    ImgPlane32f1 t1, t2;
    guideChroma({1.0f, 1.0f, -0.5f}, in.y, in.u, in.v, t1, t2);  // no smoothing reaches (4, 4) with row 4
    // The NaN pixel's own deviation is NaN: it keeps its chroma.
    EXPECT_EQ(*t1.at(4, 4), *in.u.at(4, 4));
    // Its guide is NaN; its neighbours' guides are NaN too wherever the 7-tap
    // sums reach it; windows of NaN errors keep the start position.
    ImgPlane32f1 r1, r2;
    reference({1.0f, 1.0f, -0.5f}, in, r1, r2);
    EXPECT_TRUE(samePlane(t1, r1));
}

TEST(YuvGuide, NegativeRadiusRaises) {
    Inputs in(8, 8, 11);
    ImgPlane32f1 t1, t2;
    EXPECT_THROW(guideChroma({-1.4000001f, 1.0f, 0.0f}, in.y, in.u, in.v, t1, t2), MemoryException);
    EXPECT_THROW(guideChroma({1.0f, -1e30f, 0.0f}, in.y, in.u, in.v, t1, t2), MemoryException);
    EXPECT_NO_THROW(guideChroma({-1.4f, 1.0f, 0.0f}, in.y, in.u, in.v, t1, t2));
}

TEST(YuvGuide, OversizedRadiusRaisesWithoutWrapping) {
    Inputs in(8, 8, 12);
    ImgPlane32f1 t1, t2;
    allocfault::Guard guard;
    EXPECT_THROW(guideChroma({1e9f, 1.0f, 0.0f}, in.y, in.u, in.v, t1, t2), MemoryException);
    EXPECT_THROW(guideChroma({1.0f, std::numeric_limits<float>::infinity(), 0.0f}, in.y, in.u, in.v, t1, t2),
                 MemoryException);
    EXPECT_THROW(guideChroma({1e30f, 1e30f, 0.0f}, in.y, in.u, in.v, t1, t2), MemoryException);
}

TEST(YuvGuide, NaNStrengthOnOneAxisGivesRadiusZeroThere) {
    Inputs in(12, 10, 13);
    ImgPlane32f1 t1, t2, r1, r2;
    guideChroma({kNaN, 1.0f, 0.01f}, in.y, in.u, in.v, t1, t2);
    // The NaN axis is neither smoothed nor searched: a vertical-only search.
    reference({0.0f, 1.0f, 0.01f}, in, r1, r2);
    EXPECT_TRUE(samePlane(t1, r1));
    EXPECT_TRUE(samePlane(t2, r2));
}

TEST(YuvGuide, AllocationFailureAtEveryStepRaises) {
    Inputs in(10, 10, 14);
    allocfault::Guard guard;
    int n = 0;
    for (;; ++n) {
        ImgPlane32f1 t1, t2;
        allocfault::failAlignedAt(n);
        bool threw = false;
        try {
            guideChroma({1.0f, 1.0f, 0.01f}, in.y, in.u, in.v, t1, t2);
        } catch (const MemoryException&) {
            threw = true;
        }
        allocfault::failAlignedAt(-1);
        if (!threw) break;
        ASSERT_LT(n, 20);
    }
    // T1, T2, Yg, Dv, the work plane of smoothPlane, Wt, Wn, Er.
    EXPECT_EQ(n, 8);
}

}  // namespace
