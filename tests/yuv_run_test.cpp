// Edge processor run: stage gates (as single-precision values), stage order,
// the chroma shift with its clamping, and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/alloc_fault.h"
#include "yuv_test_util.h"
#include "yuvedge/edge_proc.h"
#include "yuvedge/gauss7.h"
#include "yuvedge/guide_chroma.h"

using yuvtest::copyPlane;
using yuvtest::fillPlane;
using yuvtest::randomPlane;
using yuvtest::samePlane;

namespace {

using Planes = yuvtest::YuvSet;

// Every stage closed, with each setting at the edge of its gate.
struct ClosedProc : YuvEdgeProc {
    // Puts every gate at its closing edge. The gains are 1 and the luma smoothing is the float
    // nearest 0.45. The chroma and guide smoothing sit one float below 0.4f, and both shifts are
    // 0.
    ClosedProc() : YuvEdgeProc(1.5f, 1.5f, 0.01f, 1.0, 1.0) {
        lumaGain = 1.0f;
        lumaEdgeGain = 1.0f;
        lumaSmoothX = static_cast<float>(0.45);
        lumaSmoothY = static_cast<float>(0.45);
        chromaSmoothX = chromaSmoothY = 0.39999998f;
        guideSmoothX = guideSmoothY = 0.39999998f;
        guideThreshold = 0.01f;
        chromaShiftX = chromaShiftY = 0;
    }
};

// Runs the processor on copies of the inputs; returns the aligned allocations.
long runCounting(YuvEdgeProc& proc, const Planes& in, Planes& out) {
    // Works on a copy so the inputs stay available for comparison. Only allocations made during
    // the run are counted.
    in.copyTo(out);
    allocfault::Guard guard;
    EXPECT_EQ(proc.runEdgeProc(out.y, out.u, out.v), 1);
    return allocfault::alignedCalls();
}

// With every gate closed, the run must neither allocate nor change any plane.
TEST(YuvRun, AllGatesClosedChangesNothingAndAllocatesNothing) {
    Planes in(16, 12, 1), out;
    ClosedProc proc;
    EXPECT_EQ(runCounting(proc, in, out), 0);
    EXPECT_TRUE(in.same(out));
}

TEST(YuvRun, GatesSeeSinglePrecisionValues) {
    Planes in(16, 12, 2), out;
    // 0.4 as a single is 0.400000006: it opens the chroma and guide gates.
    {
        ClosedProc proc;
        proc.chromaSmoothY = static_cast<float>(0.4);
        EXPECT_EQ(runCounting(proc, in, out), 2);  // one work plane per chroma plane
        EXPECT_FALSE(samePlane(out.u, in.u));
        EXPECT_TRUE(samePlane(out.y, in.y));
    }
    {
        ClosedProc proc;
        proc.guideSmoothX = static_cast<float>(0.4);
        // An open guide stage allocates, but the count is left unpinned here.
        EXPECT_GT(runCounting(proc, in, out), 0);
    }
    // Just above the luma limits, and each gain just above 1.
    const auto lumaOpens = [&](void (*set)(YuvEdgeProc&)) {
        ClosedProc proc;
        set(proc);
        return runCounting(proc, in, out) > 0;
    };
    EXPECT_TRUE(lumaOpens([](YuvEdgeProc& p) { p.lumaSmoothX = 0.45000002f; }));
    EXPECT_TRUE(lumaOpens([](YuvEdgeProc& p) { p.lumaSmoothY = 0.45000002f; }));
    EXPECT_TRUE(lumaOpens([](YuvEdgeProc& p) { p.lumaGain = 1.0000001f; }));
    EXPECT_TRUE(lumaOpens([](YuvEdgeProc& p) { p.lumaEdgeGain = 1.0000001f; }));
    // NaN compares false against the limit, so the luma gate stays closed.
    EXPECT_FALSE(lumaOpens([](YuvEdgeProc& p) { p.lumaSmoothX = std::numeric_limits<float>::quiet_NaN(); }));
}

// A separate processor with the same luma settings predicts Y. The chroma stays untouched, and the
// work planes keep the 20-pixel width.
TEST(YuvRun, LumaStageReplacesYWithTheEnhancedLuma) {
    Planes in(20, 14, 3), out;
    ClosedProc proc;
    proc.lumaGain = 1.5f;
    proc.lumaEdgeGain = 2.0f;
    proc.lumaSmoothX = proc.lumaSmoothY = 1.5f;
    runCounting(proc, in, out);
    ClosedProc ref;
    ref.lumaGain = 1.5f;
    ref.lumaEdgeGain = 2.0f;
    ref.lumaSmoothX = ref.lumaSmoothY = 1.5f;
    ImgPlane32f1 expect;
    ref.enhanceLuma(in.y, expect);
    EXPECT_TRUE(samePlane(out.y, expect));
    EXPECT_TRUE(samePlane(out.u, in.u));
    EXPECT_EQ(proc.workWidth, 20);
    EXPECT_EQ(proc.smoothed.width, 20);
}

// A shift of 12 is clamped to 7 and written back into the processor. Each output column x then
// reads input column max(x - 7, 0).
TEST(YuvRun, ShiftRightClampedToSeven) {
    const int w = 12, h = 5;
    Planes in(w, h, 4), out;
    ClosedProc proc;
    proc.chromaShiftX = 12;
    EXPECT_EQ(runCounting(proc, in, out), 1);  // one work plane for both
    EXPECT_EQ(proc.chromaShiftX, 7);
    EXPECT_EQ(proc.chromaShiftY, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = std::max(x - 7, 0);  // columns 0..7 hold column 0
            ASSERT_EQ(*out.u.at(x, y), *in.u.at(sx, y)) << x << "," << y;
            ASSERT_EQ(*out.v.at(x, y), *in.v.at(sx, y)) << x << "," << y;
        }
    EXPECT_TRUE(samePlane(out.y, in.y));
}

// A shift of -100 becomes -7, so output row y reads input row min(y + 7, h - 1); an x shift of -1
// is within range and kept.
TEST(YuvRun, ShiftUpClampedToMinusSeven) {
    const int w = 4, h = 12;
    Planes in(w, h, 5), out;
    ClosedProc proc;
    proc.chromaShiftY = -100;
    proc.chromaShiftX = -1;
    runCounting(proc, in, out);
    EXPECT_EQ(proc.chromaShiftY, -7);
    EXPECT_EQ(proc.chromaShiftX, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = std::min(x + 1, w - 1), sy = std::min(y + 7, h - 1);  // rows h-8.. hold the last
            ASSERT_EQ(*out.u.at(x, y), *in.u.at(sx, sy)) << x << "," << y;
            ASSERT_EQ(*out.v.at(x, y), *in.v.at(sx, sy)) << x << "," << y;
        }
}

// Every x - 7 is negative in a 3-wide plane, so all columns repeat column 0.
TEST(YuvRun, ThreeWidePlaneShiftedBySevenTakesTheFirstColumn) {
    Planes in(3, 4, 6), out;
    ClosedProc proc;
    proc.chromaShiftX = 7;
    runCounting(proc, in, out);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) ASSERT_EQ(*out.u.at(x, y), *in.u.at(0, y));
}

// Widths of 1 and 2 make many shifts reach past the whole side. Each nonzero shift still allocates
// exactly one work plane for both chroma planes.
TEST(YuvRun, ShiftRepeatsTheEdgesForEveryShiftAndSide) {
    // new(x, y) = old(clamp(x - sx), clamp(y - sy)), also where a shift
    // reaches past the whole side.
    for (int w : {1, 2, 5, 9})
        for (int h : {1, 3, 8})
            for (int sx = -7; sx <= 7; ++sx)
                for (int sy : {-7, -2, 0, 1, 7}) {
                    if (sx == 0 && sy == 0) continue;
                    Planes in(w, h, 11), out;
                    ClosedProc proc;
                    proc.chromaShiftX = sx;
                    proc.chromaShiftY = sy;
                    ASSERT_EQ(runCounting(proc, in, out), 1);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            const int fx = std::min(std::max(x - sx, 0), w - 1);
                            const int fy = std::min(std::max(y - sy, 0), h - 1);
                            ASSERT_EQ(*out.u.at(x, y), *in.u.at(fx, fy)) << w << "x" << h << " by " << sx << "," << sy;
                            ASSERT_EQ(*out.v.at(x, y), *in.v.at(fx, fy)) << w << "x" << h << " by " << sx << "," << sy;
                        }
                    EXPECT_TRUE(samePlane(out.y, in.y));
                }
}

// Chroma smoothing alone allocates two planes; a nonzero shift adds one, so the shift stage
// allocates only when a shift is nonzero.
TEST(YuvRun, ShiftStageAllocatesNothingWhenBothShiftsAreZero) {
    Planes in(10, 10, 7), out;
    ClosedProc proc;
    proc.chromaSmoothX = 1.0f;
    EXPECT_EQ(runCounting(proc, in, out), 2);
    proc.chromaShiftY = 1;
    EXPECT_EQ(runCounting(proc, in, out), 3);
}

// With only the guide open, U and V equal guideChroma on the original planes with the guide
// settings, and Y is untouched.
TEST(YuvRun, OnlyGuideStageReplacesTheChroma) {
    Planes in(18, 15, 8), out;
    ClosedProc proc;
    proc.guideSmoothX = 1.0f;
    proc.guideSmoothY = 1.6f;
    proc.guideThreshold = 0.02f;
    runCounting(proc, in, out);
    ImgPlane32f1 eu, ev;
    guideChroma({1.0f, 1.6f, 0.02f}, in.y, in.u, in.v, eu, ev);
    EXPECT_TRUE(samePlane(out.y, in.y));
    EXPECT_TRUE(samePlane(out.u, eu));
    EXPECT_TRUE(samePlane(out.v, ev));
    EXPECT_FALSE(samePlane(out.u, in.u));
}

// The expected result is built stage by stage. Luma enhancement comes first, then smoothing and
// shifting of each chroma plane, then the guide on the enhanced luma and the shifted chroma.
TEST(YuvRun, StagesRunInOrderOnEachOthersResults) {
    const int w = 24, h = 20;
    Planes in(w, h, 9), out;
    ClosedProc proc;
    proc.lumaGain = 1.5f;
    proc.lumaEdgeGain = 2.0f;
    proc.chromaSmoothX = proc.chromaSmoothY = 1.0f;
    proc.chromaShiftX = 1;
    proc.chromaShiftY = -2;
    proc.guideSmoothX = proc.guideSmoothY = 1.0f;
    proc.guideThreshold = 0.02f;
    runCounting(proc, in, out);

    Planes e;
    in.copyTo(e);
    ClosedProc a;
    a.lumaGain = 1.5f;
    a.lumaEdgeGain = 2.0f;
    ImgPlane32f1 luma;
    a.enhanceLuma(e.y, luma);
    for (ImgPlane32f1* c : {&e.u, &e.v}) {
        smoothPlane(*c, 1.0f, 1.0f);
        ImgPlane32f1 moved;
        // A shift of (1, -2) makes output (x, y) read clamped input (x - 1, y + 2).
        fillPlane(moved, w, h, [&](int x, int y) {
            return *c->at(std::clamp(x - 1, 0, w - 1), std::clamp(y + 2, 0, h - 1));
        });
        copyPlane(moved, *c);
    }
    ImgPlane32f1 eu, ev;
    // The guide takes the enhanced luma, not the input Y, so this also checks that the luma stage
    // runs first.
    guideChroma({1.0f, 1.0f, 0.02f}, luma, e.u, e.v, eu, ev);
    EXPECT_TRUE(samePlane(out.y, luma));
    EXPECT_TRUE(samePlane(out.u, eu));
    EXPECT_TRUE(samePlane(out.v, ev));
}

// Each attempt fails one more aligned allocation, starting from a fresh copy. The first run that
// finishes gives the total count across all four stages.
TEST(YuvRun, AllocationFailureAtEveryStepRaises) {
    Planes in(12, 12, 10), out;
    allocfault::Guard guard;
    int n = 0;
    for (;; ++n) {
        in.copyTo(out);
        ClosedProc proc;
        proc.lumaGain = 2.0f;
        proc.chromaSmoothX = 1.0f;
        proc.chromaShiftX = 2;
        proc.guideSmoothX = 1.0f;
        allocfault::reset();
        allocfault::failAlignedAt(n);
        bool threw = false;
        try {
            proc.runEdgeProc(out.y, out.u, out.v);
        } catch (const MemoryException&) {
            threw = true;
        }
        allocfault::failAlignedAt(-1);
        if (!threw) break;
        ASSERT_LT(n, 40);
    }
    // A: R, then L, smoothed, detail, ratio, Mn, Mx, G; B: one per chroma
    // plane; C: the shift's work plane; D: R1, R2, then Yg, Dv, the smoothing work
    // plane, Wt, Wn, Er (R1 and R2 already have the size).
    EXPECT_EQ(n, 8 + 2 + 1 + 8);
}

}  // namespace
