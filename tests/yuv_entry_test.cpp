// pmYUVEdgeRGB end to end: the stage-off round trip, sample widths and row
// strides, argument handling, NaN write-out and MemoryException paths that
// leave the caller's buffer unchanged.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "frame/planes.h"
#include "frame/prim_table.h"
#include "korvexlib.h"
#include "support/alloc_fault.h"
#include "support/case_name.h"
#include "yuv_test_util.h"
#include "yuvedge/edge_proc.h"
#include "yuvedge/yuv_edge_entry.h"
#include "yuvedge/yuv_planes.h"

namespace {

// The eighteen arguments after the geometry; defaults switch every stage off.
struct Settings {
    double lumaGain = 1.0, lumaEps = 0.01, lumaSmoothX = 0.0, lumaSmoothY = 0.0, lumaEdgeGain = 0.0;
    double chromaSmoothX = 0.0, chromaSmoothY = 0.0;
    int chromaShiftX = 0, chromaShiftY = 0;
    double guideSmoothX = 0.0, guideSmoothY = 0.0, guideThreshold = 0.0;
    // spare is passed as the last argument. AnyNonZeroIs16AndAnySpareValueBehaveAlike shows that
    // its value never changes the output.
    int spare = 0;
};

// Gives every stage a moderate setting. It is used wherever a test needs the full pipeline,
// including the allocation-failure and stride tests.
Settings allOn() {
    Settings s;
    s.lumaGain = 1.5;
    s.lumaEps = 0.01;
    s.lumaSmoothX = s.lumaSmoothY = 1.5;
    s.lumaEdgeGain = 2.0;
    s.chromaSmoothX = s.chromaSmoothY = 1.0;
    s.chromaShiftX = s.chromaShiftY = 1;
    s.guideSmoothX = s.guideSmoothY = 1.0;
    s.guideThreshold = 0.02;
    return s;
}

// The stride counts samples, not bytes: 3 * w for packed rows of either sample width. The settings
// follow the width and height in the order the fields are declared.
int run(int is16, void* image, int stride, int w, int h, const Settings& s) {
    return pmYUVEdgeRGB(is16, image, stride, w, h, s.lumaGain, s.lumaEps, s.lumaSmoothX, s.lumaSmoothY,
                        s.lumaEdgeGain, s.chromaSmoothX, s.chromaSmoothY, s.chromaShiftX, s.chromaShiftY,
                        s.guideSmoothX, s.guideSmoothY, s.guideThreshold, s.spare);
}

// A fixed seed makes each image the same on every run. Samples are uniform over 0..maxValue, both
// ends included.
template <typename T>
std::vector<T> randomImage(size_t n, uint32_t seed, int maxValue) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(0, maxValue);
    std::vector<T> v(n);
    for (T& s : v) s = static_cast<T>(dist(gen));
    return v;
}

// Holds one input pixel and the pixel expected after a stages-off call. PrintTo builds the
// readable parameter name from both.
struct RoundTrip {
    uint8_t in[3], out[3];
    friend void PrintTo(const RoundTrip& c, std::ostream* os) { *os << caseName("Rgb", c.in, "To", c.out); }
};

class YuvEntryRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(YuvEntryRoundTrip, StagesOffGiveTheTransformsAndTruncation) {
    const RoundTrip c = GetParam();
    std::vector<uint8_t> img;
    // The buffer holds 4 x 3 copies of the same pixel, packed, so the stride is 4 * 3 = 12 bytes.
    for (int i = 0; i < 4 * 3; ++i) img.insert(img.end(), c.in, c.in + 3);
    ASSERT_EQ(run(0, img.data(), 12, 4, 3, Settings()), 1);
    for (int p = 0; p < 12; ++p)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(img[3 * p + k], c.out[k]) << "pixel " << p << " channel " << k;
}

// With the stages off, the greys 0, 128 and 255 come back exact, while 254 grey and several
// colours lose one in a single channel, for example {200, 100, 50} to {200, 99, 50}.
INSTANTIATE_TEST_SUITE_P(Pixels, YuvEntryRoundTrip,
                         ::testing::Values(RoundTrip{{200, 100, 50}, {200, 99, 50}}, RoundTrip{{10, 20, 30}, {9, 20, 29}},
                                           RoundTrip{{0, 0, 255}, {0, 0, 254}}, RoundTrip{{254, 254, 254}, {254, 254, 253}},
                                           RoundTrip{{0, 0, 0}, {0, 0, 0}}, RoundTrip{{128, 128, 128}, {128, 128, 128}},
                                           RoundTrip{{255, 255, 255}, {255, 255, 255}}),
                         ::testing::PrintToStringParamName());

TEST(YuvEntry, RandomEightBitSamplesComeBackEqualOrOneLower) {
    std::vector<uint8_t> img = randomImage<uint8_t>(3 * 64 * 32, 1, 255), orig = img;
    run(0, img.data(), 3 * 64, 64, 32, Settings());
    size_t lower = 0;
    for (size_t i = 0; i < img.size(); ++i) {
        // A sample may only stay the same or drop by one; it never rises and never drops by two.
        ASSERT_TRUE(img[i] == orig[i] || img[i] + 1 == orig[i]) << i;
        lower += img[i] != orig[i];
    }
    // With 3 * 64 * 32 = 6144 samples, the bounds are 6144 * 3 / 10 = 1843 and 6144 * 7 / 10 =
    // 4300 lowered samples.
    EXPECT_GT(lower, img.size() * 3 / 10);
    EXPECT_LT(lower, img.size() * 7 / 10);
}

TEST(YuvEntry, SixteenBitSamples) {
    std::vector<uint16_t> grey(3 * 5 * 4, 65535);
    // Five pixels per row give a stride of 15 samples. Every 65535 sample comes back as 32767.
    run(1, grey.data(), 15, 5, 4, Settings());
    for (uint16_t s : grey) ASSERT_EQ(s, 32767);
    // Samples are drawn only up to 32767. Here the stages-off round trip moves each sample by at
    // most 16 in either direction, and both directions occur.
    std::vector<uint16_t> img = randomImage<uint16_t>(3 * 16 * 8, 2, 32767), orig = img;
    run(1, img.data(), 48, 16, 8, Settings());
    int up = 0, down = 0;
    for (size_t i = 0; i < img.size(); ++i) {
        const int d = img[i] - orig[i];
        ASSERT_LE(std::abs(d), 16) << i;
        up += d > 0;
        down += d < 0;
    }
    EXPECT_GT(up, 0);
    EXPECT_GT(down, 0);
}

TEST(YuvEntry, RowStrideInSamplesLeavesPaddingAlone) {
    // 16-bit rows of 4 pixels with 5 spare samples, and a negative stride
    // walking up from the last row.
    const int w = 4, h = 3, stride = 3 * w + 5;
    std::vector<uint16_t> img = randomImage<uint16_t>(stride * h, 3, 32767), orig = img;
    std::vector<uint16_t> packed;
    // Copies each row's 3 * w samples without the padding, to give the packed reference that the
    // strided run must match.
    for (int r = 0; r < h; ++r) packed.insert(packed.end(), img.begin() + r * stride, img.begin() + r * stride + 3 * w);
    const Settings on = allOn();
    run(1, img.data(), stride, w, h, on);
    run(1, packed.data(), 3 * w, w, h, on);
    for (int r = 0; r < h; ++r)
        for (int i = 0; i < stride; ++i) {
            // The five padding samples at the end of each row must keep their original values
            // after the call.
            const uint16_t expect = i < 3 * w ? packed[r * 3 * w + i] : orig[r * stride + i];
            ASSERT_EQ(img[r * stride + i], expect) << r << "," << i;
        }
    std::vector<uint16_t> flipped = orig;
    // The pointer is at the start of the last row and the stride is -17, so the entry's first row
    // is image row h - 1.
    run(1, flipped.data() + (h - 1) * stride, -stride, w, h, on);
    std::vector<uint16_t> flippedPacked;
    // Rows are copied from last to first, so row r of flippedPacked is image row h - 1 - r, the
    // row the negative-stride call sees as its row r.
    for (int r = h - 1; r >= 0; --r)
        flippedPacked.insert(flippedPacked.end(), orig.begin() + r * stride, orig.begin() + r * stride + 3 * w);
    run(1, flippedPacked.data(), 3 * w, w, h, on);
    for (int r = 0; r < h; ++r)
        for (int i = 0; i < 3 * w; ++i) ASSERT_EQ(flipped[(h - 1 - r) * stride + i], flippedPacked[r * 3 * w + i]);
}

TEST(YuvEntry, AnyNonZeroIs16AndAnySpareValueBehaveAlike) {
    // Samples go up to 40000, above the 32767 reached elsewhere, so the comparison also covers
    // inputs beyond that range.
    const std::vector<uint16_t> orig = randomImage<uint16_t>(3 * 12 * 10, 4, 40000);
    Settings s = allOn();
    std::vector<uint16_t> ref = orig;
    run(1, ref.data(), 36, 12, 10, s);
    // Each of 2, -1 and INT32_MIN must give exactly the output of is16 = 1.
    for (int is16 : {2, -1, INT32_MIN}) {
        std::vector<uint16_t> img = orig;
        run(is16, img.data(), 36, 12, 10, s);
        EXPECT_EQ(img, ref) << is16;
    }
    for (int spare : {1, -7, INT32_MAX}) {
        s.spare = spare;
        std::vector<uint16_t> img = orig;
        run(1, img.data(), 36, 12, 10, s);
        EXPECT_EQ(img, ref) << spare;
    }
}

// Each argument into the field of its name, doubles as floats.
void assignFields(YuvEdgeProc& p, const Settings& s) {
    // Each double is narrowed to float, as the entry narrows its settings. The two integer shifts
    // are copied unchanged.
    p.lumaGain = static_cast<float>(s.lumaGain);
    p.lumaEps = static_cast<float>(s.lumaEps);
    p.lumaSmoothX = static_cast<float>(s.lumaSmoothX);
    p.lumaSmoothY = static_cast<float>(s.lumaSmoothY);
    p.lumaEdgeGain = static_cast<float>(s.lumaEdgeGain);
    p.chromaSmoothX = static_cast<float>(s.chromaSmoothX);
    p.chromaSmoothY = static_cast<float>(s.chromaSmoothY);
    p.chromaShiftX = s.chromaShiftX;
    p.chromaShiftY = s.chromaShiftY;
    p.guideSmoothX = static_cast<float>(s.guideSmoothX);
    p.guideSmoothY = static_cast<float>(s.guideSmoothY);
    p.guideThreshold = static_cast<float>(s.guideThreshold);
}

// The entry's result equals the stages composed by hand with every argument
// in its field: a swapped argument shows up here.
TEST(YuvEntry, ArgumentsReachTheirFields) {
    const int w = 20, h = 16;
    const std::vector<uint8_t> orig = randomImage<uint8_t>(3 * w * h, 5, 255);
    Settings s;
    s.lumaGain = 1.3;
    s.lumaEps = 0.02;
    s.lumaSmoothX = 1.1;
    s.lumaSmoothY = 2.2;
    s.lumaEdgeGain = 3.0;
    s.chromaSmoothX = 0.7;
    s.chromaSmoothY = 1.9;
    s.chromaShiftX = 2;
    // A negative vertical shift, so the two shift arguments differ in sign as well as in value.
    s.chromaShiftY = -1;
    s.guideSmoothX = 1.6;
    s.guideSmoothY = 0.6;
    s.guideThreshold = 0.01;
    std::vector<uint8_t> img = orig;
    run(0, img.data(), 3 * w, w, h, s);

    ImgPlane32f3 rgb;
    planeAlloc32f3(rgb, w, h);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i) rgb.row(y)[i] = orig[y * 3 * w + i] / 256.0f;
    ImgPlanes3 yuv;
    planes3Alloc32f(yuv, w, h);
    rgbToYuvPlanes({0, 0, w, h}, rgb, yuv);
    // runEdgeProc takes three separate planes, so each component of the YUV triple is copied into
    // a plane of its own.
    ImgPlane32f1 p[3];
    for (int k = 0; k < 3; ++k) {
        planeAlloc32f1(p[k], w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) *p[k].at(x, y) = *yuvtest::tripleAt(yuv, k, x, y);
    }
    // assignFields overwrites the constructor's lumaSmoothX, lumaSmoothY and lumaEps. Only the 1.0
    // scales survive from these arguments.
    YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
    assignFields(proc, s);
    proc.runEdgeProc(p[0], p[1], p[2]);
    for (int k = 0; k < 3; ++k)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) *yuvtest::tripleAt(yuv, k, x, y) = *p[k].at(x, y);
    yuvPlanesToRgb({0, 0, w, h}, yuv, rgb);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 3 * w; ++i) {
            // Multiplying by 256 reverses the division done on input before the value is
            // truncated.
            const float v = rgb.row(y)[i] * 256.0f;
            // Values below 0 give 0 and values above 255 give 255; others truncate, so 99.7 gives
            // 99. NaN fails all three comparisons and gives 0.
            const uint8_t expect = v < 0 ? 0 : v > 255 ? 255 : v >= 0 ? static_cast<uint8_t>(v) : 0;
            ASSERT_EQ(img[y * 3 * w + i], expect) << y << "," << i;
        }
    // Makes sure the stages changed something, so that agreement with the hand-composed result
    // cannot come from an untouched buffer.
    EXPECT_NE(img, orig);
}

// Each setting is narrowed to float before its gate is tested. The two values below sit just under
// and just over their decimals once narrowed, and the output shows which way each gate went.
TEST(YuvEntry, GatesSeeArgumentsRoundedToSingle) {
    const std::vector<uint8_t> orig = randomImage<uint8_t>(3 * 12 * 12, 6, 255);
    std::vector<uint8_t> off = orig;
    run(0, off.data(), 36, 12, 12, Settings());
    Settings s;
    s.lumaSmoothX = 0.45;  // 0.449999988: the luma stage stays closed
    std::vector<uint8_t> img = orig;
    run(0, img.data(), 36, 12, 12, s);
    EXPECT_EQ(img, off);
    s = Settings();
    s.chromaSmoothX = 0.4;  // 0.400000006: the chroma smoothing runs
    img = orig;
    run(0, img.data(), 36, 12, 12, s);
    EXPECT_NE(img, off);
}

TEST(YuvEntry, NaNResultsAreWrittenAsZero) {
    // lumaEps 0 on a constant image: every ratio is 0/0, every luma NaN.
    std::vector<uint8_t> img(3 * 10 * 8, 90);
    Settings s;
    s.lumaGain = 1.5;
    s.lumaEps = 0.0;
    run(0, img.data(), 30, 10, 8, s);
    // Every channel of every pixel must read 0, the value written for a NaN result.
    for (uint8_t v : img) ASSERT_EQ(v, 0);
    // Infinite settings pass through the arithmetic and clamp.
    std::vector<uint16_t> wide(3 * 10 * 8, 1000);
    s = Settings();
    s.lumaGain = 1e300;  // rounds to +inf in single
    s.lumaSmoothX = 1.0;
    // Nothing is asserted; the call with an infinite gain only has to return normally.
    run(1, wide.data(), 30, 10, 8, s);
}

TEST(YuvEntry, EmptyImageReturnsOneUntouched) {
    std::vector<uint8_t> img = randomImage<uint8_t>(30, 7, 255), orig = img;
    allocfault::Guard guard;
    EXPECT_EQ(run(0, img.data(), 30, 0, 1, allOn()), 1);
    EXPECT_EQ(run(0, img.data(), 30, 10, 0, allOn()), 1);
    // With a zero height, a width of -1 is still taken as an empty image and returns 1, unlike the
    // throwing case in NegativeWidthRaisesUntouched.
    EXPECT_EQ(run(0, img.data(), 30, -1, 0, allOn()), 1);
    // A null image is accepted when the width is 0, since no sample is read or written.
    EXPECT_EQ(run(0, nullptr, 30, 0, 5, allOn()), 1);
    EXPECT_EQ(img, orig);
}

TEST(YuvEntry, NegativeWidthRaisesUntouched) {
    std::vector<uint8_t> img = randomImage<uint8_t>(300, 8, 255), orig = img;
    EXPECT_THROW(run(0, img.data(), 30, -1, 10, allOn()), MemoryException);
    // The negative-height case is only checked to throw a BException.
    EXPECT_THROW(run(0, img.data(), 30, 10, -1, allOn()), BException);
    EXPECT_EQ(img, orig);
}

TEST(YuvEntry, BadGuideRadiiRaiseUntouched) {
    std::vector<uint8_t> img = randomImage<uint8_t>(3 * 10 * 10, 9, 255), orig = img;
    Settings s;
    // -1.4000001 narrows to a float whose radius, truncated after adding 0.4, is -1, so the call
    // throws.
    s.guideSmoothX = -1.4000001;
    s.guideSmoothY = 1.0;
    EXPECT_THROW(run(0, img.data(), 30, 10, 10, s), MemoryException);
    s.guideSmoothX = 1e9;
    EXPECT_THROW(run(0, img.data(), 30, 10, 10, s), MemoryException);
    s.guideSmoothX = 1.0;
    s.guideSmoothY = std::numeric_limits<double>::infinity();
    EXPECT_THROW(run(0, img.data(), 30, 10, 10, s), MemoryException);
    EXPECT_EQ(img, orig);
    // -1.4 narrows to about -1.39999998; adding 0.4 gives about -0.99999998, which truncates to
    // radius 0, so the call runs.
    s.guideSmoothY = -1.4;  // radius 0: runs
    EXPECT_EQ(run(0, img.data(), 30, 10, 10, s), 1);
}

TEST(YuvEntry, FailureAtEveryAllocationLeavesTheBufferUnchanged) {
    const std::vector<uint8_t> orig = randomImage<uint8_t>(3 * 16 * 12, 10, 255);
    std::vector<uint8_t> ref = orig;
    run(0, ref.data(), 48, 16, 12, allOn());
    allocfault::Guard guard;
    int n = 0;
    for (;; ++n) {
        std::vector<uint8_t> img = orig;
        // The loop raises n until a run completes. The first n that does not throw equals the
        // number of aligned allocations in one full call.
        allocfault::failAlignedAt(n);
        bool threw = false;
        try {
            run(0, img.data(), 48, 16, 12, allOn());
        } catch (const MemoryException&) {
            threw = true;
        }
        // Injection is switched off before the checks, so only the call under test sees the
        // failure.
        allocfault::failAlignedAt(-1);
        if (!threw) {
            EXPECT_EQ(img, ref);  // a failed call leaves no trace on the next
            break;
        }
        // Every failed call must leave the caller's buffer exactly as it was, whatever allocation
        // failed.
        ASSERT_EQ(img, orig) << "allocation " << n;
        // Stops the loop if the call never completes.
        ASSERT_LT(n, 60);
    }
    // RGB, triple, Y, U, V, forward temporary, the run's 19, backward
    // temporary: 26 planes, of which ten take a block that an earlier plane
    // of the same size released within the call: the run's first plane takes
    // the forward temporary's; the two chroma smoothings' work planes, the
    // chroma shift's work plane (of the planes' own size) and the guided
    // chroma's planes take those that the stages before them released; the
    // backward temporary one of the guided chroma's.
    EXPECT_EQ(n, 5 + 1 + 19 + 1 - 10);
}

// Images narrower than the 7-tap support: the luma stage (left as it is below
// 3 pixels, S = L and D = 0 from 3 to 6 columns) and the chroma smoothing (the
// horizontal pass writes nothing) change nothing, so the output is the
// stages-off output. With every stage on, a failure at any allocation leaves
// the buffer as it was.
TEST(YuvEntry, TinyImagesAcrossTheSmallPlanePaths) {
    const int sizes[][2] = {{1, 1}, {2, 2}, {1, 7}, {7, 2}, {3, 3}, {6, 6}, {3, 9}, {7, 7}};
    allocfault::Guard guard;
    for (const auto& sz : sizes) {
        const int w = sz[0], h = sz[1];
        // The seed depends on the size, so each shape gets a different image.
        const std::vector<uint16_t> orig = randomImage<uint16_t>(3 * w * h, 12 + w * 10 + h, 65535);
        if (w < 7) {
            Settings lumaAndSmoothing;
            lumaAndSmoothing.lumaGain = 3.0;
            lumaAndSmoothing.lumaEdgeGain = 5.0;
            lumaAndSmoothing.lumaSmoothX = lumaAndSmoothing.lumaSmoothY = 2.0;
            lumaAndSmoothing.chromaSmoothX = lumaAndSmoothing.chromaSmoothY = 2.0;
            std::vector<uint16_t> off = orig, img = orig;
            run(1, off.data(), 3 * w, w, h, Settings());
            run(1, img.data(), 3 * w, w, h, lumaAndSmoothing);
            EXPECT_EQ(img, off) << w << "x" << h;
        }
        Settings on = allOn();
        // A horizontal shift of 9 is larger than every width in the list, and -2 is taller than
        // the 1- and 2-row images.
        on.chromaShiftX = 9;
        on.chromaShiftY = -2;
        std::vector<uint16_t> ref = orig;
        run(1, ref.data(), 3 * w, w, h, on);
        for (int n = 0;; ++n) {
            std::vector<uint16_t> img = orig;
            allocfault::failAlignedAt(n);
            bool threw = false;
            try {
                run(1, img.data(), 3 * w, w, h, on);
            } catch (const MemoryException&) {
                threw = true;
            }
            allocfault::failAlignedAt(-1);
            if (!threw) {
                EXPECT_EQ(img, ref) << w << "x" << h;
                break;
            }
            // As in FailureAtEveryAllocationLeavesTheBufferUnchanged, each failed call must leave
            // the samples as they were.
            ASSERT_EQ(img, orig) << w << "x" << h << ", allocation " << n;
            ASSERT_LT(n, 60);
        }
    }
}

TEST(YuvEntry, EveryPrimitiveVariantGivesTheSameBits) {
    const PrimVariant previous = primCurrentVariant();
    const int w = 37, h = 29;
    const std::vector<uint16_t> orig = randomImage<uint16_t>(3 * w * h, 11, 32767);
    Settings s = allOn();
    s.lumaEps = 0.0;  // NaN paths too
    std::vector<uint16_t> generic = orig;
    primUseVariant(PrimVariant::Generic);
    // The generic variant's output is the reference that every vector variant must match bit for
    // bit.
    run(1, generic.data(), 3 * w, w, h, s);
    // Checks that the run changed the image, so a match between variants means something.
    EXPECT_NE(generic, orig);
    int ran = 0;
    for (PrimVariant v : {PrimVariant::Avx2, PrimVariant::Fma, PrimVariant::Avx512}) {
        // primUseVariant returns false for a variant that this processor lacks, and that variant
        // is skipped.
        if (!primUseVariant(v)) continue;
        ++ran;
        std::vector<uint16_t> vector = orig;
        run(1, vector.data(), 3 * w, w, h, s);
        EXPECT_EQ(vector, generic) << "variant " << static_cast<int>(v);
    }
    // The previous variant is restored before the skip, so later tests run on the variant they
    // started with.
    primUseVariant(previous);
    if (ran == 0) GTEST_SKIP() << "no vector variant on this processor";
}

TEST(YuvEntry, SettingsRoundToSingle) {
    EXPECT_EQ(toSingle(0.45), 0.449999988f);
    EXPECT_EQ(toSingle(0.4), 0.400000006f);
    EXPECT_EQ(toSingle(1e300), INFINITY);
    EXPECT_EQ(toSingle(-1e300), -INFINITY);
    // FLT_MAX times (1 + 1e-9) lies within half a float step of FLT_MAX, so it rounds back to
    // FLT_MAX rather than overflowing.
    EXPECT_EQ(toSingle(static_cast<double>(FLT_MAX) * (1 + 1e-9)), FLT_MAX);
    // FLT_MAX is 2^128 - 2^104, so 2^128 - 2^103 lies exactly halfway between it and 2^128.
    EXPECT_EQ(toSingle(std::ldexp(1.0, 128) - std::ldexp(1.0, 103)), INFINITY);  // tie goes to even
    EXPECT_TRUE(std::isnan(toSingle(std::numeric_limits<double>::quiet_NaN())));
    // -0.0 compares equal to 0.0f, so the sign is checked separately with signbit.
    EXPECT_EQ(toSingle(-0.0), 0.0f);
    EXPECT_TRUE(std::signbit(toSingle(-0.0)));
}

}  // namespace
