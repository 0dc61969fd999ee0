// Edge processor: constructor values, epsilon floor, release of its planes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/alloc_fault.h"
#include "yuvedge/edge_proc.h"

namespace {

// The first three arguments land in lumaSmoothX, lumaSmoothY and lumaEps, and the last two in
// scaleX and scaleY. lumaEdgeGain, maxFactor and lumaGain take fixed values, and the three planes
// start with no storage.
TEST(YuvEdgeProc, ConstructorSetsDefaults) {
    YuvEdgeProc p(1.5f, 0.75f, 0.01f, 1.0, 2.0);
    EXPECT_EQ(p.lumaSmoothX, 1.5f);
    EXPECT_EQ(p.lumaSmoothY, 0.75f);
    EXPECT_EQ(p.lumaEps, 0.01f);
    EXPECT_EQ(p.lumaEdgeGain, 0.0f);
    EXPECT_EQ(p.maxFactor, 1000.0f);
    EXPECT_EQ(p.lumaGain, 1.0f);
    EXPECT_EQ(p.scaleX, 1.0);
    EXPECT_EQ(p.scaleY, 2.0);
    EXPECT_EQ(p.workWidth, 0);
    EXPECT_EQ(p.workHeight, 0);
    for (const ImgPlane32f1* q : {&p.smoothed, &p.detail, &p.ratio}) {
        EXPECT_EQ(q->data, nullptr);
        EXPECT_EQ(q->step + q->width + q->height, 0);
    }
}

TEST(YuvEdgeProc, EpsilonIsFlooredInSinglePrecision) {
    const float floor = 0.00001f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float arg;
        float expect;
    } cases[] = {{0.0f, floor}, {-3.0f, floor}, {std::nextafter(floor, 0.0f), floor},
                 {floor, floor}, {0.01f, 0.01f}, {-INFINITY, floor}, {INFINITY, INFINITY}};
    for (const Case& c : cases) {
        YuvEdgeProc p(1.5f, 1.5f, c.arg, 1.0, 1.0);
        EXPECT_EQ(p.lumaEps, c.expect) << c.arg;
    }
    // NaN is checked on its own because EXPECT_EQ never finds NaN equal to itself; the field is
    // expected to stay NaN.
    YuvEdgeProc p(1.5f, 1.5f, nan, 1.0, 1.0);
    EXPECT_TRUE(std::isnan(p.lumaEps));
}

TEST(YuvEdgeProc, DestructorReleasesItsPlanes) {
    allocfault::Guard guard;
    { YuvEdgeProc never(1.5f, 1.5f, 0.01f, 1.0, 1.0); }
    // A processor whose planes were never allocated makes no aligned allocation in its constructor
    // or its destructor.
    EXPECT_EQ(allocfault::alignedCalls(), 0);
    YuvEdgeProc* p = new YuvEdgeProc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
    // The planes get storage from outside, through the public fields, so the destructor must
    // release blocks that the processor did not allocate itself.
    planeAlloc32f1(p->smoothed, 8, 8);
    planeAlloc32f1(p->detail, 8, 8);
    planeAlloc32f1(p->ratio, 8, 8);
    delete p;  // ASan reports the blocks if the destructor leaks them
}

}  // namespace
