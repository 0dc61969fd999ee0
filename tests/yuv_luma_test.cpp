// Luma edge enhancement: the closed form against an independent reference,
// the 3-pixel frame, the unguarded division, small and empty planes, the
// resize branch and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "support/alloc_fault.h"
#include "support/case_name.h"
#include "yuv_test_util.h"
#include "yuvedge/edge_proc.h"
#include "yuvedge/gauss7.h"

using yuvtest::fillPlane;
using yuvtest::randomPlane;
using yuvtest::samePlane;
using yuvtest::tapColumn;
using yuvtest::tapRow;

namespace {

struct LumaSettings {
    float gain, edgeGain, eps, smoothX, smoothY;
};

// Sets only the five luma fields; every other setting keeps the value the constructor gave it. The
// tests therefore build each processor with the same arguments and override just the luma part.
void configure(YuvEdgeProc& p, const LumaSettings& s) {
    p.lumaGain = s.gain;
    p.lumaEdgeGain = s.edgeGain;
    p.lumaEps = s.eps;
    p.lumaSmoothX = s.smoothX;
    p.lumaSmoothY = s.smoothY;
}

// Everything the stage computes, built independently from its definition.
struct Reference {
    ImgPlane32f1 s, d, r, t;  // t in double, stored as float for comparison
    ImgPlane32f1 tol;         // allowed |T - t| for single-precision rounding
};

// Rebuilds the stage from its definition. S is a separable 7-tap Gaussian base and D = L - S. R is
// the distance to the nearer 3x3 extreme divided by the smoothed 3x3 range plus eps. T = S + (gain
// + c) * D, with c = edgeGain * R. Only a maxFactor under 99 caps c.
void reference(const ImgPlane32f1& lum, const LumaSettings& st, float maxFactor, Reference& ref) {
    const int w = lum.width, h = lum.height;
    // True when the pixel lies at least f pixels from every side; with w = 23 and f = 3, x runs
    // from 3 to 19.
    auto inner = [&](int x, int y, int f) { return x >= f && x < w - f && y >= f && y < h - f; };
    // Base.
    ImgPlane32f1 vert;
    // Each base pass runs only when its smoothing, promoted to double, exceeds 0.4. A smoothing of
    // 0.3f therefore leaves that direction unfiltered, and 0.0f skips the horizontal pass in the
    // third case.
    const bool gy = st.smoothY > 0.4, gx = st.smoothX > 0.4;
    fillPlane(vert, w, h, [&](int x, int y) {
        // The vertical pass filters only rows 3..h-4, where all seven taps land inside the plane;
        // the other rows copy L.
        return gy && y >= 3 && y <= h - 4 ? tapColumn(lum, gauss7Kernel(st.smoothY), x, y) : *lum.at(x, y);
    });
    // Outside the inner region the base is L itself, not the vertical result. That makes D exactly
    // zero on the 3-pixel frame, which the frame check in the test relies on.
    fillPlane(ref.s, w, h, [&](int x, int y) {
        if (!inner(x, y, 3)) return *lum.at(x, y);
        return gx ? tapRow(vert, gauss7Kernel(st.smoothX), x, y) : *vert.at(x, y);
    });
    fillPlane(ref.d, w, h, [&](int x, int y) { return *lum.at(x, y) - *ref.s.at(x, y); });
    // Extremes and range.
    auto ext = [&](int x, int y, bool mx) {
        if (!inner(x, y, 1)) return *lum.at(x, y);
        float e = *lum.at(x, y);
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) e = mx ? std::max(e, *lum.at(x + i, y + j)) : std::min(e, *lum.at(x + i, y + j));
        return e;
    };
    ImgPlane32f1 g, gv, gs;
    fillPlane(g, w, h, [&](int x, int y) { return ext(x, y, true) - ext(x, y, false); });
    // The range is smoothed with kernels of twice the luma smoothing and no 0.4 gate. The vertical
    // pass covers rows 3..h-4 only.
    fillPlane(gv, w, h, [&](int x, int y) {
        return y >= 3 && y <= h - 4 ? tapColumn(g, gauss7Kernel(2.0 * st.smoothY), x, y) : *g.at(x, y);
    });
    fillPlane(gs, w, h, [&](int x, int y) {
        // Outside columns 3..w-4 this falls back to the raw range g, not to the vertically
        // smoothed gv.
        return x >= 3 && x <= w - 4 ? tapRow(gv, gauss7Kernel(2.0 * st.smoothX), x, y) : *g.at(x, y);
    });
    // Example: L = 0.5 with 3x3 max 0.7 and min 0.4 gives toMax 0.2 and toMin 0.1. R is then 0.1 /
    // (gs + eps). When both gs and eps are zero on a constant patch, this is 0/0 and yields NaN.
    fillPlane(ref.r, w, h, [&](int x, int y) {
        const float l = *lum.at(x, y);
        const float toMax = ext(x, y, true) - l, toMin = l - ext(x, y, false);
        return (toMax < toMin ? toMax : toMin) / (*gs.at(x, y) + st.eps);
    });
    planeAlloc32f1(ref.t, w, h);
    planeAlloc32f1(ref.tol, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // In the fourth case, edgeGain 8 with a cap of 0.5 clamps every pixel whose R exceeds
            // 0.0625.
            double c = static_cast<double>(st.edgeGain) * *ref.r.at(x, y);
            if (maxFactor < 99.0f) c = std::min(c, static_cast<double>(maxFactor));
            // The term is formed in double and the sum is rounded to float once; the tolerance
            // allows four float epsilons on the magnitudes involved.
            const double term = (st.gain + c) * static_cast<double>(*ref.d.at(x, y));
            *ref.t.at(x, y) = static_cast<float>(*ref.s.at(x, y) + term);
            *ref.tol.at(x, y) = static_cast<float>(4 * FLT_EPSILON * (std::fabs(*ref.s.at(x, y)) + std::fabs(term) +
                                                                      std::fabs((st.gain + c) * *ref.d.at(x, y))));
        }
}

struct ClosedFormCase {
    LumaSettings s;
    float maxFactor;
    friend void PrintTo(const ClosedFormCase& c, std::ostream* os) {
        *os << caseName("Gain", c.s.gain, "EdgeGain", c.s.edgeGain, "Eps", c.s.eps, "Smooth",
                        by(c.s.smoothX, c.s.smoothY), "MaxFactor", c.maxFactor);
    }
};

class YuvLumaClosedForm : public ::testing::TestWithParam<ClosedFormCase> {};

// Intermediate planes must match the reference bit for bit. Only the final output is allowed
// single-precision slack, since it is where float and double arithmetic differ.
TEST_P(YuvLumaClosedForm, MatchesWithinSingleRounding) {
    const ClosedFormCase c = GetParam();
    ImgPlane32f1 lum, out;
    randomPlane(lum, 23, 19, 42);
    // With the last two factors at 1.0 the working plane keeps the input size, as the workWidth
    // and workHeight checks confirm.
    YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
    configure(proc, c.s);
    proc.maxFactor = c.maxFactor;
    ASSERT_EQ(proc.enhanceLuma(lum, out), 1);
    Reference ref;
    reference(lum, c.s, c.maxFactor, ref);
    EXPECT_EQ(proc.workWidth, 23);
    EXPECT_EQ(proc.workHeight, 19);
    EXPECT_TRUE(samePlane(proc.smoothed, ref.s));
    EXPECT_TRUE(samePlane(proc.detail, ref.d));
    EXPECT_TRUE(samePlane(proc.ratio, ref.r));
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 23; ++x) ASSERT_NEAR(*out.at(x, y), *ref.t.at(x, y), *ref.tol.at(x, y)) << x << "," << y;
    // Where c is finite the 3-pixel frame is the working luma exactly.
    for (int y = 0; y < 19; ++y)
        for (int x = 0; x < 23; ++x)
            if (x < 3 || x >= 20 || y < 3 || y >= 16) {
                // On the frame S = L and D = 0, so S + (gain + c) * 0 returns L exactly for any
                // finite c.
                ASSERT_EQ(*out.at(x, y), *lum.at(x, y)) << x << "," << y;
            }
}

// A maxFactor of 1000 is at least 99, so the reference leaves c uncapped in the first three cases.
INSTANTIATE_TEST_SUITE_P(
    Settings, YuvLumaClosedForm,
    ::testing::Values(ClosedFormCase{{1.5f, 2.0f, 0.01f, 1.5f, 1.0f}, 1000.0f},
                      ClosedFormCase{{1.0f, 0.0f, 0.01f, 0.45f, 0.45f}, 1000.0f},  // both base passes on
                      ClosedFormCase{{2.0f, 3.0f, 0.001f, 0.0f, 2.5f}, 1000.0f},   // base only vertical
                      ClosedFormCase{{1.2f, 8.0f, 0.02f, 0.4f, 0.3f}, 0.5f}),
    ::testing::PrintToStringParamName());     // clamp of the edge term

// Every 3x3 range of a constant plane is zero. R is therefore 0 / (0 + eps) = 0, and only the gain
// term on a zero detail remains.
TEST(YuvLuma, ConstantLumaStaysConstant) {
    ImgPlane32f1 lum, out;
    fillPlane(lum, 12, 12, [](int, int) { return 0.25f; });
    YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
    configure(proc, {3.0f, 5.0f, 0.01f, 1.5f, 1.5f});
    proc.enhanceLuma(lum, out);
    // The base of a constant is the constant times the kernel sums, but the
    // detail is exact, so S + (g + 0) * D returns L up to one rounding.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            EXPECT_EQ(*proc.ratio.at(x, y), 0.0f);
            EXPECT_NEAR(*out.at(x, y), 0.25f, 1e-6f);
        }
}

// With eps 0 the ratio divides zero by zero wherever both the distances and the smoothed range
// vanish, and the NaN carries into the output.
TEST(YuvLuma, ZeroEpsilonGivesNaNWhereTheRangeIsZero) {
    ImgPlane32f1 lum, out;
    // Left half constant, right half a ramp.
    fillPlane(lum, 20, 12, [](int x, int) { return x < 10 ? 0.5f : 0.5f + 0.01f * x; });
    YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
    configure(proc, {1.0f, 0.0f, 0.0f, 1.0f, 1.0f});
    proc.enhanceLuma(lum, out);
    // By the reference definition, the ring and columns 0..3 see only constant neighbourhoods
    // through every range tap, so their smoothed range is zero. From column 4 on, the taps reach
    // the ramp.
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool ring = x == 0 || y == 0 || x == 19 || y == 11;
            if (ring || x < 4) {
                EXPECT_TRUE(std::isnan(*out.at(x, y))) << x << "," << y;
            }
        }
    // Pixel (12, 5) lies inside the ramp, where the range is nonzero, so its output stays a
    // number.
    EXPECT_FALSE(std::isnan(*out.at(12, 5)));
}

// Even with eps 0 and strong gains, a side under three leaves the output and the smoothed plane
// equal to the input at the original size.
TEST(YuvLuma, PlanesUnderThreeLeaveTheLumaUnchanged) {
    const int sizes[][2] = {{1, 1}, {2, 2}, {1, 9}, {9, 2}, {2, 9}, {9, 1}};
    for (const auto& sz : sizes) {
        ImgPlane32f1 lum, out;
        randomPlane(lum, sz[0], sz[1], 9);
        YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
        configure(proc, {2.0f, 4.0f, 0.0f, 2.0f, 2.0f});
        ASSERT_EQ(proc.enhanceLuma(lum, out), 1);
        EXPECT_TRUE(samePlane(out, lum)) << sz[0] << "x" << sz[1];
        EXPECT_TRUE(samePlane(proc.smoothed, lum));
        EXPECT_EQ(proc.workWidth, sz[0]);
    }
}

// With a side of at most six, the inner region three pixels from every side is empty. Every pixel
// is then frame, and the output equals the input.
TEST(YuvLuma, PlanesOfThreeToSixEqualTheWorkingLuma) {
    const int sizes[][2] = {{3, 3}, {6, 6}, {3, 20}, {20, 5}};
    for (const auto& sz : sizes) {
        ImgPlane32f1 lum, out;
        randomPlane(lum, sz[0], sz[1], 10);
        YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
        configure(proc, {2.0f, 4.0f, 0.01f, 2.0f, 2.0f});
        proc.enhanceLuma(lum, out);
        EXPECT_TRUE(samePlane(out, lum)) << sz[0] << "x" << sz[1];
    }
}

// A zero-width plane returns 1 and allocates no output data, yet the output and working heights
// still record 4.
TEST(YuvLuma, EmptyPlaneComputesNothing) {
    ImgPlane32f1 lum, out;
    planeAlloc32f1(lum, 0, 4);
    YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
    EXPECT_EQ(proc.enhanceLuma(lum, out), 1);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(out.height, 4);
    EXPECT_EQ(proc.workHeight, 4);
}

// Factors 2.0 and 1.5 scale 10x8 to 20x12. The output and the work planes take the scaled size.
TEST(YuvLuma, ResizeBranchWorksAtTheScaledSize) {
    ImgPlane32f1 lum, out;
    randomPlane(lum, 10, 8, 4);
    YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 2.0, 1.5);
    proc.enhanceLuma(lum, out);
    EXPECT_EQ(proc.workWidth, 20);
    EXPECT_EQ(proc.workHeight, 12);
    EXPECT_EQ(out.width, 20);
    EXPECT_EQ(out.height, 12);
    EXPECT_EQ(proc.ratio.width, 20);
    // A NaN factor alone does not open the branch; with the other open it
    // names no size that could be allocated.
    YuvEdgeProc keep(1.5f, 1.5f, 0.01f, std::numeric_limits<double>::quiet_NaN(), 1.0);
    keep.enhanceLuma(lum, out);
    EXPECT_EQ(keep.workWidth, 10);
    YuvEdgeProc bad(1.5f, 1.5f, 0.01f, std::numeric_limits<double>::quiet_NaN(), 2.0);
    EXPECT_THROW(bad.enhanceLuma(lum, out), MemoryException);
    // A factor of 1e30 opens the branch with a width that cannot be allocated, so MemoryException
    // propagates.
    YuvEdgeProc huge(1.5f, 1.5f, 0.01f, 1e30, 1.0);
    EXPECT_THROW(huge.enhanceLuma(lum, out), MemoryException);
}

// Fails the n-th aligned allocation for n = 0, 1, 2 and so on. Each attempt must throw until n
// reaches the number of allocations the stage makes. The first clean run fixes that count at
// eight.
TEST(YuvLuma, AllocationFailureAtEveryStepRaises) {
    ImgPlane32f1 lum;
    randomPlane(lum, 16, 16, 1);
    allocfault::Guard guard;
    for (int n = 0;; ++n) {
        ImgPlane32f1 out;
        YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
        allocfault::failAlignedAt(n);
        bool threw = false;
        try {
            proc.enhanceLuma(lum, out);
        } catch (const MemoryException&) {
            threw = true;
        }
        // Disarming right after the call keeps the next iteration's setup outside the injected
        // failure; the bound of 20 stops a loop that never finishes cleanly.
        allocfault::failAlignedAt(-1);
        if (!threw) {
            EXPECT_EQ(n, 8);  // L, T, smoothed, detail, ratio, Mn, Mx, G
            break;
        }
        ASSERT_LT(n, 20);
    }
}

}  // namespace
