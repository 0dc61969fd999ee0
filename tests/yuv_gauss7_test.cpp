// Tabulated 7-tap Gaussians, the strength-to-row rule and the separable
// in-place smoothing with its gates and inset passes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/alloc_fault.h"
#include "yuv_test_util.h"
#include "yuvedge/gauss7.h"

using yuvtest::fillPlane;
using yuvtest::randomPlane;
using yuvtest::samePlane;

namespace {

TEST(YuvGauss7Table, EveryValueFollowsTheGenerationRule) {
    for (int i = 0; i < 20; ++i) {
        // Row i holds sigma 0.5 + 0.1 * i, so row 0 has sigma 0.5, row 10 sigma 1.5 and row 19
        // sigma 2.4.
        const double sigma = 0.5 + 0.1 * i;
        double g[7];
        double sum = 0.0;
        // Taps run from k = -3 to 3, so index 3 is the centre. Each tap is stored as its share of
        // the seven-tap sum, rounded to four decimals and then narrowed to float.
        for (int k = -3; k <= 3; ++k) sum += g[k + 3] = std::exp(-(k * k) / (2.0 * sigma * sigma));
        for (int k = 0; k < 7; ++k) {
            const double rounded = std::round(g[k] / sum * 10000.0) / 10000.0;
            EXPECT_EQ(gauss7Table[7 * i + k], static_cast<float>(rounded)) << "row " << i << " tap " << k;
        }
    }
}

// Rows 5, 10 and 19 are sigma 1.0, 1.5 and 2.4. Their taps sum to 1 only up to the four-decimal
// rounding.
TEST(YuvGauss7Table, ListedRows) {
    const struct {
        int row;
        float taps[7];
    } rows[] = {
        {0, {0.0000f, 0.0003f, 0.1065f, 0.7866f, 0.1065f, 0.0003f, 0.0000f}},
        {5, {0.0044f, 0.0540f, 0.2420f, 0.3991f, 0.2420f, 0.0540f, 0.0044f}},
        {10, {0.0366f, 0.1113f, 0.2167f, 0.2707f, 0.2167f, 0.1113f, 0.0366f}},
        {19, {0.0887f, 0.1369f, 0.1776f, 0.1937f, 0.1776f, 0.1369f, 0.0887f}},
    };
    for (const auto& r : rows)
        for (int k = 0; k < 7; ++k) EXPECT_EQ(gauss7Table[7 * r.row + k], r.taps[k]) << r.row << "/" << k;
}

TEST(YuvGauss7Index, StrengthsToRows) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double strength;
        int row;
    } cases[] = {
        {0.4f, 0},  {0.64f, 0}, {0.65f, 1},  {1.0f, 4},  {1.5f, 9},     {1.54f, 9},   {1.55f, 10},
        {2.54f, 19}, {3.0f, 19}, {1e9, 19},  {inf, 19},  {1e300, 19},   {-1e9, 0},    {-inf, 0},
        {0.0, 0},   {-1e300, 0}, {2.0 * 1.0f, 14}, {2.0 * 1.5f, 19}, {2.0 * 0.4f, 2},
    };
    for (const auto& c : cases) EXPECT_EQ(gauss7Index(c.strength), c.row) << c.strength;
    // A NaN strength selects row 0.
    EXPECT_EQ(gauss7Index(std::numeric_limits<double>::quiet_NaN()), 0);
}

using yuvtest::tapColumn;
using yuvtest::tapRow;

TEST(YuvSmoothPlane, ConstantPlaneVerticalOnlyTakesTheRowSum) {
    ImgPlane32f1 p;
    fillPlane(p, 9, 10, [](int, int) { return 100.0f; });
    // The expected value is taken before smoothPlane runs, because the smoothing overwrites the
    // plane in place.
    const float smoothed = tapColumn(p, gauss7Table, 0, 3);  // row 0 of the table
    ASSERT_EQ(smoothPlane(p, 0.0f, 0.5f), 1);
    // Row 0's taps sum to 1.0002, so a constant 100 becomes 100.02.
    EXPECT_NEAR(smoothed, 100.02f, 1e-4f);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(*p.at(x, y), (y >= 3 && y <= 6) ? smoothed : 100.0f) << x << "," << y;
}

TEST(YuvSmoothPlane, FloatPointFourOpensThePassWithRowZero) {
    ImgPlane32f1 p;
    fillPlane(p, 7, 7, [](int, int) { return 100.0f; });
    // On a 7-wide plane, only column 3 has three columns on each side.
    const float expect = tapRow(p, gauss7Table, 3, 0);
    smoothPlane(p, 0.4f, 0.0f);
    EXPECT_EQ(*p.at(3, 0), expect);
    // The row sum of 1.0002 makes the written value differ from 100, so the pass is visibly open.
    EXPECT_NE(*p.at(3, 0), 100.0f);
    EXPECT_EQ(*p.at(2, 0), 100.0f);
}

TEST(YuvSmoothPlane, GatesClosedLeaveThePlaneBitForBit) {
    ImgPlane32f1 p, orig;
    randomPlane(p, 11, 9, 7);
    yuvtest::copyPlane(p, orig);
    // 0.4f minus 1e-7f is a float below 0.4f and closes the horizontal gate. The NaN strength
    // closes the vertical gate.
    smoothPlane(p, 0.4000000f - 1e-7f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(samePlane(p, orig));
    // A negative strength keeps the horizontal gate closed, and 0.2 closes the vertical one.
    smoothPlane(p, -5.0f, 0.2f);
    EXPECT_TRUE(samePlane(p, orig));
}

TEST(YuvSmoothPlane, BothPassesMatchTheReference) {
    ImgPlane32f1 p, orig;
    randomPlane(p, 13, 11, 3, -1.0f, 1.0f);
    yuvtest::copyPlane(p, orig);
    // These rows follow the strength mapping above: row 9 for 1.5 and row 14 for 2.0.
    const float* kx = gauss7Table + 7 * 9;   // 1.5
    const float* ky = gauss7Table + 7 * 14;  // 2.0
    // Vertical result over the whole plane (rows beyond the taps keep P).
    ImgPlane32f1 vert;
    fillPlane(vert, 13, 11, [&](int x, int y) { return (y >= 3 && y <= 7) ? tapColumn(orig, ky, x, y) : *orig.at(x, y); });
    smoothPlane(p, 1.5f, 2.0f);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) {
            // Outside columns 3 to 9, the expectation is the original value, not the vertical
            // result, even in rows the vertical pass changed.
            const float expect = (x >= 3 && x <= 9) ? tapRow(vert, kx, x, y) : *orig.at(x, y);
            ASSERT_EQ(*p.at(x, y), expect) << x << "," << y;
        }
}

TEST(YuvSmoothPlane, NarrowAndShortPlanes) {
    // Fewer than 7 columns: the horizontal pass writes nothing, so the plane
    // keeps every value even though the vertical pass ran.
    ImgPlane32f1 p, orig;
    randomPlane(p, 6, 9, 11);
    yuvtest::copyPlane(p, orig);
    smoothPlane(p, 1.0f, 1.0f);
    EXPECT_TRUE(samePlane(p, orig));
    // ... and with the horizontal gate closed it receives the vertical result.
    smoothPlane(p, 0.0f, 1.0f);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 6; ++x)
            ASSERT_EQ(*p.at(x, y), (y >= 3 && y <= 5) ? tapColumn(orig, gauss7Table + 7 * 4, x, y) : *orig.at(x, y));
    // Fewer than 7 rows: the vertical pass writes nothing.
    ImgPlane32f1 s, sorig;
    randomPlane(s, 9, 6, 12);
    yuvtest::copyPlane(s, sorig);
    smoothPlane(s, 0.0f, 2.0f);
    EXPECT_TRUE(samePlane(s, sorig));
    // Empty planes.
    ImgPlane32f1 e;
    planeAlloc32f1(e, 0, 5);
    // Planes with a zero width or height return 1 without smoothing.
    EXPECT_EQ(smoothPlane(e, 2.0f, 2.0f), 1);
    planeAlloc32f1(e, 5, 0);
    EXPECT_EQ(smoothPlane(e, 2.0f, 2.0f), 1);
}

TEST(YuvSmoothPlane, WorkPlaneFailureLeavesThePlaneUntouched) {
    ImgPlane32f1 p, orig;
    randomPlane(p, 10, 10, 5);
    yuvtest::copyPlane(p, orig);
    allocfault::Guard guard;
    // Failing the first aligned allocation that smoothPlane makes must throw before any sample is
    // written.
    allocfault::failAlignedAt(0);
    EXPECT_THROW(smoothPlane(p, 2.0f, 2.0f), MemoryException);
    EXPECT_TRUE(samePlane(p, orig));
}

}  // namespace
