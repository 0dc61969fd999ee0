// Image plane rules: steps, zero-area and negative sizes, release, the copies
// between planes, sizes beyond 32-bit range and allocation failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frame/planes.h"
#include "support/alloc_fault.h"
#include "support/c1_primitives.h"
#include "support/case_name.h"

namespace {

template <typename P>
void expectFields(const P& p, bool hasData, int step, int width, int height) {
    EXPECT_EQ(p.data != nullptr, hasData);
    EXPECT_EQ(p.step, step);
    EXPECT_EQ(p.width, width);
    EXPECT_EQ(p.height, height);
}

// ---- steps of every layout -------------------------------------------------------------------

struct StepCase {
    std::string name;
    int width;
    int height;
    int step;
    // Allocates a plane of the case's layout and returns its step, checking
    // alignment and that the last byte of the block is writable.
    std::function<int(int, int)> alloc;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

template <typename P>
std::function<int(int, int)> allocWith(void (*fn)(P&, int, int)) {
    return [fn](int w, int h) {
        P p;
        fn(p, w, h);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p.data) % 32, 0u);
        reinterpret_cast<uint8_t*>(p.data)[static_cast<std::size_t>(p.step) * h - 1] = 1;
        return p.step;
    };
}

class PlaneSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(PlaneSteps, RowBytesRoundedUpTo32) {
    const StepCase& c = GetParam();
    EXPECT_EQ(c.alloc(c.width, c.height), c.step);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlaneSteps,
                         ::testing::Values(StepCase{"float8", 8, 2, 32, allocWith(planeAlloc32f1)},
                                           StepCase{"float9", 9, 2, 64, allocWith(planeAlloc32f1)},
                                           StepCase{"float1", 1, 1, 32, allocWith(planeAlloc32f1)},
                                           StepCase{"rgb8bit11", 11, 3, 64, allocWith(planeAlloc8u3)},
                                           StepCase{"rgb8bit10", 10, 1, 32, allocWith(planeAlloc8u3)},
                                           StepCase{"rgb16bit6", 6, 2, 64, allocWith(planeAlloc16s3)},
                                           StepCase{"rgbFloat3", 3, 2, 64, allocWith(planeAlloc32f3)},
                                           StepCase{"short16", 16, 2, 32, allocWith(planeAlloc16s1)},
                                           StepCase{"short17", 17, 2, 64, allocWith(planeAlloc16s1)}),
                         ::testing::PrintToStringParamName());

// ---- zero-area and negative sizes ---------------------------------------------------------------

TEST(Planes, ZeroAreaPlanesHoldNoBlockAndRaiseNothing) {
    for (const auto& [w, h] : {std::pair<int, int>{0, 5}, {5, 0}, {-1, 0}, {0, -1}, {0, 0}}) {
        ImgPlane16s1 p;
        EXPECT_NO_THROW(planeAlloc16s1(p, w, h));
        expectFields(p, false, 0, w, h);
        planeRelease(p);
        expectFields(p, false, 0, 0, 0);
        planeRelease(p);
    }
}

TEST(Planes, CopyFromAZeroAreaPlaneLeavesTheTargetEmptyOfTheSameSize) {
    ImgPlane16s1 src, dst;
    planeAlloc16s1(src, 0, 5);
    planeAlloc16s1(dst, 4, 4);
    planeCopy16s(src, dst);
    expectFields(dst, false, 0, 0, 5);
}

TEST(Planes, NegativeSizeWithNonZeroAreaRaisesMemoryException) {
    ImgPlane32f1 p;
    EXPECT_THROW(planeAlloc32f1(p, -1, 5), MemoryException);
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.step, 0);
    ImgPlane8u3 q;
    try {
        planeAlloc8u3(q, 5, -1);
        ADD_FAILURE() << "no exception";
    } catch (BException&) {  // the base catches it too
    }
    ImgPlane16s1 r;
    EXPECT_THROW(planeAlloc16s1(r, -3, -4), MemoryException);  // positive area, negative sizes
}

TEST(Planes, ReleaseTwiceIsHarmlessAndZeroesAllFields) {
    ImgPlane32f3 p;
    planeAlloc32f3(p, 7, 3);
    ASSERT_NE(p.data, nullptr);
    planeRelease(p);
    expectFields(p, false, 0, 0, 0);
    planeRelease(p);
    expectFields(p, false, 0, 0, 0);
}

// ---- copies between planes ----------------------------------------------------------------------

void fillRamp(ImgPlane16s1& p, int base) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) *p.at(x, y) = static_cast<int16_t>(base + 100 * y + x);
}

TEST(Planes, Copy16sKeepsASameSizeTargetBlockAndReallocatesAnotherSize) {
    ImgPlane16s1 src, same, other;
    planeAlloc16s1(src, 5, 3);
    fillRamp(src, -7);
    planeAlloc16s1(same, 5, 3);
    const int16_t* block = same.data;
    planeCopy16s(src, same);
    EXPECT_EQ(same.data, block);
    planeAlloc16s1(other, 40, 2);
    planeCopy16s(src, other);
    expectFields(other, true, 32, 5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(*same.at(x, y), *src.at(x, y));
            EXPECT_EQ(*other.at(x, y), *src.at(x, y));
        }
}

TEST(Planes, To32fConvertsEverySampleAndResizesTheTarget) {
    ImgPlane16s1 src;
    planeAlloc16s1(src, 3, 2);
    fillRamp(src, -32768);
    ImgPlane32f1 dst;
    planeTo32f(src, dst);
    expectFields(dst, true, 32, 3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(*dst.at(x, y), static_cast<float>(*src.at(x, y)));
}

struct FrameCase {
    int rows;
    int cols;
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << caseName("Rows", c.rows, "Cols", c.cols); }
};

class PlaneCopyFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PlaneCopyFrame, CopiesOnlyTheFrame) {
    const FrameCase c = GetParam();
    const int w = 9, h = 8;
    ImgPlane32f1 src, dst;
    planeAlloc32f1(src, w, h);
    planeAlloc32f1(dst, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            *src.at(x, y) = static_cast<float>(10 * y + x);
            *dst.at(x, y) = -1.0f;
        }
    planeCopyFrame(src, dst, c.rows, c.cols);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inFrame = y < c.rows || y >= h - c.rows || x < c.cols || x >= w - c.cols;
            EXPECT_EQ(*dst.at(x, y), inFrame ? *src.at(x, y) : -1.0f) << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Frames, PlaneCopyFrame,
                         ::testing::Values(FrameCase{0, 0}, FrameCase{1, 1}, FrameCase{3, 3}, FrameCase{2, 0}),
                         ::testing::PrintToStringParamName());

// ---- sizes beyond 32-bit range and allocation failures -------------------------------------------

TEST(Planes, ByteSizesBeyondInt32RaiseInsteadOfWrapping) {
    ImgPlane32f3 wideRgb;
    EXPECT_THROW(planeAlloc32f3(wideRgb, 200000000, 1), MemoryException);  // row of 2.4e9 bytes
    ImgPlane32f1 square;
    EXPECT_THROW(planeAlloc32f1(square, 40000, 40000), MemoryException);  // block of 6.4e9 bytes
    ImgPlane32f1 rounding;
    EXPECT_THROW(planeAlloc32f1(rounding, 536870911, 1), MemoryException);  // step rounds to 2^31
    ImgPlane8u3 rgb;
    EXPECT_THROW(planeAlloc8u3(rgb, 715827883, 1), MemoryException);  // 3 * w wraps
    ImgPlane16s1 area;
    EXPECT_THROW(planeAlloc16s1(area, 65536, 65536), MemoryException);  // area wraps to 0 in 32 bits
    EXPECT_EQ(area.data, nullptr);
}

TEST(Planes, AllocationFailureRaisesMemoryException) {
    allocfault::Guard guard;
    allocfault::failAlignedAt(0);
    ImgPlane8u3 p;
    EXPECT_THROW(planeAlloc8u3(p, 4, 4), MemoryException);
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.step, 0);
    planeAlloc8u3(p, 4, 4);  // the next allocation succeeds
    EXPECT_NE(p.data, nullptr);
}

TEST(Planes, ReallocationFailureLeavesThePlaneEmptyHoldingTheNewSize) {
    allocfault::Guard guard;
    ImgPlane32f1 f;
    planeAlloc32f1(f, 4, 4);
    allocfault::failAlignedAt(0);
    EXPECT_THROW(planeRealloc32f1(f, 6, 2), MemoryException);
    expectFields(f, false, 0, 6, 2);
    ImgPlane16s1 s;
    planeAlloc16s1(s, 4, 4);
    allocfault::failAlignedAt(0);
    EXPECT_THROW(planeRealloc16s1(s, 3, 5), MemoryException);
    expectFields(s, false, 0, 3, 5);
    planeRealloc16s1(s, 3, 5);  // the owner may simply try again
    expectFields(s, true, 32, 3, 5);
}

TEST(Planes, ReallocationAlwaysTakesANewBlock) {
    allocfault::Guard guard;
    ImgPlane32f1 f;
    planeAlloc32f1(f, 4, 4);
    const long before = allocfault::alignedCalls();
    planeRealloc32f1(f, 4, 4);
    EXPECT_EQ(allocfault::alignedCalls(), before + 1);
    expectFields(f, true, 32, 4, 4);
}

}  // namespace

// ---- block reuse within a call ---------------------------------------------------------------

TEST(PlaneReuse, ASameShapePlaneTakesTheReleasedBlockAnOtherShapeReleasesAllFirst) {
    allocfault::Guard guard;
    PlaneReuseScope scope;
    ImgPlane32f1 a(&scope), b(&scope);
    planeAlloc32f1(a, 40, 30);
    planeAlloc32f1(b, 40, 30);
    const float* first = a.data;
    const int step = a.step;
    a.reset();
    b.reset();
    EXPECT_EQ(scope.kept(), 2);
    // The same row size (160 bytes) and height in another layout.
    ImgPlane16s1 c(&scope);
    planeAlloc16s1(c, 80, 30);
    EXPECT_EQ(c.step, step);
    ImgPlane32f1 d(&scope);
    planeAlloc32f1(d, 40, 30);
    EXPECT_EQ(d.data, first);  // c took the block released last (b's), d the one before
    EXPECT_EQ(allocfault::alignedCalls(), 2);  // only a and b were new
    EXPECT_EQ(scope.kept(), 0);
    d.reset();
    EXPECT_EQ(scope.kept(), 1);
    ImgPlane32f1 e(&scope);
    planeAlloc32f1(e, 40, 31);  // another height: the kept block goes first
    EXPECT_EQ(scope.kept(), 0);
    EXPECT_EQ(allocfault::alignedCalls(), 3);
}

TEST(PlaneReuse, AnUnboundPlaneTakesANewBlockEvenWhileAScopeIsOpen) {
    allocfault::Guard guard;
    PlaneReuseScope scope;
    ImgPlane32f1 a;
    planeAlloc32f1(a, 40, 30);
    a.reset();
    EXPECT_EQ(scope.kept(), 0);
    planeAlloc32f1(a, 40, 30);
    EXPECT_EQ(allocfault::alignedCalls(), 2);
}

// The scope is reached through the planes only: a plane bound to one scope
// gives its block to that scope, whichever scope was opened last and on
// whichever thread the plane is released.
TEST(PlaneReuse, APlaneUsesTheScopeItIsBoundToOnAnyThread) {
    PlaneReuseScope outer;
    {
        PlaneReuseScope inner;
        ImgPlane32f1 a(&outer);
        planeAlloc32f1(a, 8, 8);
        a.reset();
        EXPECT_EQ(outer.kept(), 1);
        EXPECT_EQ(inner.kept(), 0);
        ImgPlane32f1 b(&inner);
        std::thread([&b] {
            planeAlloc32f1(b, 8, 8);
            b.reset();
        }).join();
        EXPECT_EQ(inner.kept(), 1);
        EXPECT_EQ(outer.kept(), 1);
    }  // the inner scope releases its block (the sanitizer builds see a leak otherwise)
    EXPECT_EQ(outer.kept(), 1);
}

// Work planes take the binding of the plane they work on, and a moved block
// goes back to the scope it was allocated under.
TEST(PlaneReuse, BindingsTravelWithPlanesAndMovedBlocks) {
    allocfault::Guard guard;
    PlaneReuseScope scope;
    ImgPlane32f1 source(&scope);
    planeAlloc32f1(source, 12, 10);
    ImgPlane32f1 work(source.reuse);
    planeAlloc32f1(work, 12, 10);
    ImgPlane32f1 target;
    target = std::move(work);
    EXPECT_EQ(target.reuse, &scope);
    EXPECT_EQ(work.reuse, &scope);  // the moved-from plane still allocates from the scope
    target.reset();
    EXPECT_EQ(scope.kept(), 1);
    planeAlloc32f1(work, 12, 10);  // takes the kept block
    EXPECT_EQ(allocfault::alignedCalls(), 2);
    // Rebinding a plane releases its block to the scope it came from first.
    work.bindReuse(nullptr);
    EXPECT_EQ(work.data, nullptr);
    EXPECT_EQ(scope.kept(), 1);
    // Rebinding to the same scope keeps the block.
    const float* held = source.data;
    source.bindReuse(&scope);
    EXPECT_EQ(source.data, held);
}

TEST(PlaneReuse, AFullScopeReleasesFurtherBlocksAtOnce) {
    PlaneReuseScope scope;
    std::vector<ImgPlane32f1> planes;
    for (int i = 0; i < 20; ++i) planes.emplace_back(&scope);
    for (ImgPlane32f1& p : planes) planeAlloc32f1(p, 4, 4);
    for (ImgPlane32f1& p : planes) p.reset();
    EXPECT_EQ(scope.kept(), 16);
}

TEST(PlaneReuse, AFailedAllocationLeavesNothingKept) {
    allocfault::Guard guard;
    PlaneReuseScope scope;
    {
        ImgPlane32f1 a(&scope);
        planeAlloc32f1(a, 16, 16);
    }
    EXPECT_EQ(scope.kept(), 1);
    allocfault::failAlignedAt(0);
    ImgPlane32f1 b(&scope);
    EXPECT_THROW(planeAlloc32f1(b, 16, 17), MemoryException);
    EXPECT_EQ(scope.kept(), 0);
    EXPECT_EQ(b.data, nullptr);
}

// An optional plane whose block cannot be had is left empty, with nothing
// raised; one that can be had is an ordinary plane.
TEST(PlaneReuse, ATriedAllocationFailsQuietly) {
    allocfault::Guard guard;
    PlaneReuseScope scope;
    ImgPlane32f1 p(&scope);
    allocfault::failAlignedAt(0);
    EXPECT_FALSE(planeTryAlloc32f1(p, 16, 16));
    expectFields(p, false, 0, 0, 0);
    EXPECT_FALSE(planeTryAlloc32f1(p, -1, 5));  // a negative side is refused the same way
    expectFields(p, false, 0, 0, 0);
    EXPECT_TRUE(planeTryAlloc32f1(p, 0, 5));  // a zero area needs no block
    EXPECT_TRUE(planeTryAlloc32f1(p, 16, 16));
    expectFields(p, true, 64, 16, 16);
    p.reset();
    EXPECT_EQ(scope.kept(), 1);
}
