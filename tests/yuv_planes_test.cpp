// YUV plane triple and the float colour transforms: exact bits of the chains,
// the region test and the layout of the one-block triple.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/alloc_fault.h"
#include "support/case_name.h"
#include "yuv_test_util.h"
#include "yuvedge/yuv_planes.h"

using yuvtest::bitsOf;

namespace {

struct Rgb {
    float r, g, b;
};

// Reallocates the plane at w x h and writes the colour into all three channels. Tests reuse it to
// reset an existing plane.
void makeRgb(ImgPlane32f3& p, int w, int h, Rgb value) {
    planeAlloc32f3(p, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            p.at(x, y)[0] = value.r;
            p.at(x, y)[1] = value.g;
            p.at(x, y)[2] = value.b;
        }
}

void fillPlanes3(ImgPlanes3& p, float value) {
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) *yuvtest::tripleAt(p, k, x, y) = value;
}

float planeAt(const ImgPlanes3& p, int k, int x, int y) { return *yuvtest::tripleAt(p, k, x, y); }

// An RGB plane of one colour and a triple of the same size filled with 7.
struct RgbAndYuv {
    ImgPlane32f3 rgb;
    ImgPlanes3 yuv;
    // The YUV triple may be wider than the RGB plane, so a region can fit one and not the other.
    // The fill of 7 marks pixels a transform must leave alone.
    RgbAndYuv(int w, int h, Rgb colour, int yuvWidth = 0) {
        makeRgb(rgb, w, h, colour);
        planes3Alloc32f(yuv, yuvWidth > 0 ? yuvWidth : w, h);
        fillPlanes3(yuv, 7.0f);
    }
};

struct TransformCase {
    Rgb in;
    float y, u, v;  // forward result
    Rgb back;       // backward transform of the forward result
    friend void PrintTo(const TransformCase& c, std::ostream* os) {
        *os << caseName("Rgb", c.in.r, "", c.in.g, "", c.in.b);
    }
};

class YuvTransformExample : public ::testing::TestWithParam<TransformCase> {};

// The RGB output is prefilled with -9, so every pixel of the 3x2 region must be written. Bits are
// compared, not values, so the exact rounding of both chains is pinned.
TEST_P(YuvTransformExample, ForwardAndBackGiveExactBits) {
    const TransformCase c = GetParam();
    ImgPlane32f3 rgb;
    makeRgb(rgb, 3, 2, c.in);
    ImgPlanes3 yuv;
    planes3Alloc32f(yuv, 3, 2);
    const ImgRegion all{0, 0, 3, 2};
    ASSERT_EQ(rgbToYuvPlanes(all, rgb, yuv), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(bitsOf(planeAt(yuv, 0, x, y)), bitsOf(c.y)) << planeAt(yuv, 0, x, y);
            EXPECT_EQ(bitsOf(planeAt(yuv, 1, x, y)), bitsOf(c.u)) << planeAt(yuv, 1, x, y);
            EXPECT_EQ(bitsOf(planeAt(yuv, 2, x, y)), bitsOf(c.v)) << planeAt(yuv, 2, x, y);
        }
    ImgPlane32f3 out;
    makeRgb(out, 3, 2, {-9.0f, -9.0f, -9.0f});
    ASSERT_EQ(yuvPlanesToRgb(all, yuv, out), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(bitsOf(out.at(x, y)[0]), bitsOf(c.back.r)) << out.at(x, y)[0];
            EXPECT_EQ(bitsOf(out.at(x, y)[1]), bitsOf(c.back.g)) << out.at(x, y)[1];
            EXPECT_EQ(bitsOf(out.at(x, y)[2]), bitsOf(c.back.b)) << out.at(x, y)[2];
        }
}

// The expected values are the float results, not ideal ones. White's v is a small nonzero value,
// and red does not return exactly 1.0 for r.
INSTANTIATE_TEST_SUITE_P(
    Examples, YuvTransformExample,
    ::testing::Values(
        TransformCase{{1, 1, 1}, 1.0f, 0.0f, 2.23517418e-08f, {1, 1, 1}},
        TransformCase{{0, 0, 1}, 0.114000000f, 0.435999990f, -0.100000001f, {0.0f, 0.000316016376f, 0.999952018f}},
        TransformCase{{1, 0, 0}, 0.298999995f, -0.147000000f, 0.615000010f,
                      {1.00010002f, -0.000396996737f, 0.000295996666f}},
        TransformCase{{0, 0, 0}, 0.0f, 0.0f, 0.0f, {0, 0, 0}}),
    ::testing::PrintToStringParamName());

// The RGB plane is 4x3 and the YUV triple 5x3, so {1,0,4,3} ends at x 5 past the RGB plane.
// {2,0,4,3} ends at x 6 past the triple. Each refused call returns 0 before any allocation or
// write, which the final loops confirm.
TEST(YuvTransform, RegionBeyondEitherPlaneIsRefusedWithoutAllocating) {
    RgbAndYuv f(4, 3, {0.5f, 0.25f, 0.125f}, 5);
    ImgPlane32f3& rgb = f.rgb;
    ImgPlanes3& yuv = f.yuv;
    ImgPlane32f3 wide;
    makeRgb(wide, 5, 3, {7.0f, 7.0f, 7.0f});
    allocfault::Guard guard;
    // One pixel beyond the source's right edge, the destination's, and below.
    EXPECT_EQ(rgbToYuvPlanes({1, 0, 4, 3}, rgb, yuv), 0);
    EXPECT_EQ(rgbToYuvPlanes({0, 1, 4, 3}, rgb, yuv), 0);
    EXPECT_EQ(yuvPlanesToRgb({0, 0, 5, 3}, yuv, rgb), 0);
    EXPECT_EQ(yuvPlanesToRgb({2, 0, 4, 3}, yuv, wide), 0);
    EXPECT_EQ(rgbToYuvPlanes({-1, 0, 2, 2}, rgb, yuv), 0);
    EXPECT_EQ(rgbToYuvPlanes({0, 0, -1, 2}, rgb, yuv), 0);
    // An origin of INT32_MAX with width 1 is refused as well.
    EXPECT_EQ(rgbToYuvPlanes({INT32_MAX, 0, 1, 1}, rgb, yuv), 0);
    EXPECT_EQ(allocfault::alignedCalls(), 0);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(planeAt(yuv, k, x, y), 7.0f);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 3; ++c) ASSERT_EQ(wide.at(x, y)[c], 7.0f);
}

// The forward region covers x 1..3 and y 2..3. The backward region covers x 2..3 and y 1..3, so
// its row 1 reads pixels the forward pass never wrote.
TEST(YuvTransform, RegionInsideChangesOnlyItsPixels) {
    RgbAndYuv f(6, 5, {1.0f, 0.0f, 0.0f});
    ImgPlane32f3& rgb = f.rgb;
    ImgPlanes3& yuv = f.yuv;
    ASSERT_EQ(rgbToYuvPlanes({1, 2, 3, 2}, rgb, yuv), 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
            EXPECT_EQ(planeAt(yuv, 0, x, y), inside ? 0.298999995f : 7.0f) << x << "," << y;
            EXPECT_EQ(planeAt(yuv, 2, x, y), inside ? 0.615000010f : 7.0f) << x << "," << y;
        }
    makeRgb(rgb, 6, 5, {9.0f, 9.0f, 9.0f});
    ASSERT_EQ(yuvPlanesToRgb({2, 1, 2, 3}, yuv, rgb), 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 2 && x < 4 && y >= 1 && y < 4;
            // Row 1 still holds Y = U = V = 7, which gives r = 7 * 1.14 + 7. Rows 2 and 3 give
            // red's round-trip value.
            const float expectR = (y >= 2) ? 1.00010002f : 7.0f * 1.14f + 7.0f;
            EXPECT_EQ(rgb.at(x, y)[0], inside ? expectR : 9.0f) << x << "," << y;
        }
}

// A region with zero width or zero height returns 1 and touches nothing, not even the allocator.
TEST(YuvTransform, EmptyRegionWritesNothingAndReturnsOne) {
    RgbAndYuv f(4, 4, {1.0f, 1.0f, 1.0f});
    ImgPlane32f3& rgb = f.rgb;
    ImgPlanes3& yuv = f.yuv;
    allocfault::Guard guard;
    EXPECT_EQ(rgbToYuvPlanes({1, 1, 0, 3}, rgb, yuv), 1);
    EXPECT_EQ(yuvPlanesToRgb({1, 1, 3, 0}, yuv, rgb), 1);
    EXPECT_EQ(allocfault::alignedCalls(), 0);
    EXPECT_EQ(planeAt(yuv, 0, 1, 1), 7.0f);
    EXPECT_EQ(rgb.at(1, 1)[0], 1.0f);
}

// Failing the first aligned allocation makes each conversion throw. The sampled pixels keep their
// old values, so the work buffer is requested before any output is written.
TEST(YuvTransform, TemporaryFailureRaisesBeforeWriting) {
    RgbAndYuv f(4, 4, {1.0f, 1.0f, 1.0f});
    ImgPlane32f3& rgb = f.rgb;
    ImgPlanes3& yuv = f.yuv;
    allocfault::Guard guard;
    allocfault::failAlignedAt(0);
    EXPECT_THROW(rgbToYuvPlanes({0, 0, 4, 4}, rgb, yuv), MemoryException);
    allocfault::failAlignedAt(0);
    EXPECT_THROW(yuvPlanesToRgb({0, 0, 4, 4}, yuv, rgb), MemoryException);
    EXPECT_EQ(planeAt(yuv, 2, 3, 3), 7.0f);
    EXPECT_EQ(rgb.at(3, 3)[1], 1.0f);
}

// Five floats need 20 bytes, padded to a 32-byte step. With 2 rows, plane1 starts 64 bytes after
// plane0 and plane2 starts 128 bytes after it, all in one 32-byte-aligned block. Release nulls the
// pointers and zeroes step, width and height.
TEST(YuvPlanes3, OneBlockWithPlanesAtStepTimesHeight) {
    ImgPlanes3 p;
    planes3Alloc32f(p, 5, 2);
    ASSERT_NE(p.plane0, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p.plane0) % 32, 0u);
    EXPECT_EQ(p.step, 32);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.plane1) - reinterpret_cast<uint8_t*>(p.plane0), 64);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(p.plane2) - reinterpret_cast<uint8_t*>(p.plane0), 128);
    EXPECT_EQ(p.width, 5);
    EXPECT_EQ(p.height, 2);
    planes3Release(&p);
    EXPECT_EQ(p.plane0, nullptr);
    EXPECT_EQ(p.plane2, nullptr);
    EXPECT_EQ(p.step + p.width + p.height, 0);
}

// A zero area makes no allocation and leaves every pointer null and the step 0, while the height
// is still recorded. Release clears it, and releasing a null pointer is accepted.
TEST(YuvPlanes3, ZeroAreaHoldsNoBlock) {
    allocfault::Guard guard;
    ImgPlanes3 p;
    planes3Alloc32f(p, 0, 3);
    EXPECT_EQ(allocfault::alignedCalls(), 0);
    EXPECT_EQ(p.plane0, nullptr);
    EXPECT_EQ(p.plane1, nullptr);
    EXPECT_EQ(p.plane2, nullptr);
    EXPECT_EQ(p.step, 0);
    EXPECT_EQ(p.width, 0);
    EXPECT_EQ(p.height, 3);
    planes3Release(&p);
    EXPECT_EQ(p.height, 0);
    planes3Release(nullptr);
}

// After a failed allocation the triple records the new 4x4 size with no block and step 0.
TEST(YuvPlanes3, FailedAllocationRaisesAndKeepsNewSize) {
    allocfault::Guard guard;
    ImgPlanes3 p;
    allocfault::failAlignedAt(0);
    EXPECT_THROW(planes3Alloc32f(p, 4, 4), MemoryException);
    EXPECT_EQ(p.plane0, nullptr);
    EXPECT_EQ(p.step, 0);
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.height, 4);
    // Sizes that are negative or whose three planes leave 32-bit range.
    EXPECT_THROW(planes3Alloc32f(p, -1, 4), MemoryException);
    // At 4 columns by 2^30 rows, and at 2^29 floats (2^31 bytes) in one row, the three planes
    // exceed 32-bit byte range.
    EXPECT_THROW(planes3Alloc32f(p, 4, 0x40000000), MemoryException);
    EXPECT_THROW(planes3Alloc32f(p, 0x20000000, 1), MemoryException);
}

}  // namespace
