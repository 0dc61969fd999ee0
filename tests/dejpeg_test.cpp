// deJpeg: trial counts, the averaging arithmetic, sample addressing and the
// failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "dejpeg/dejpeg.h"
#include "dejpeg/shifted_average.h"
#include "korvexlib.h"
#include "support/alloc_fault.h"
#include "support/case_name.h"

namespace {

std::vector<uint8_t> pattern8(int w, int h, int pixelStep, int rowStride, uint8_t filler = 0xA5) {
    std::vector<uint8_t> buf(static_cast<size_t>(rowStride) * h, filler);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) buf[y * rowStride + x * pixelStep + c] = uint8_t((x * 37 + y * 11 + c * 71) & 255);
    return buf;
}

struct CountCase {
    int shiftStep;
    int trials;
    friend void PrintTo(const CountCase& c, std::ostream* os) {
        *os << caseName("Shift", c.shiftStep, "Trials", c.trials);
    }
};

class DeJpegTrialCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(DeJpegTrialCount, ReturnsSquareOfOffsetsPerAxis) {
    const CountCase c = GetParam();
    std::vector<uint8_t> img = pattern8(8, 8, 3, 24);
    EXPECT_EQ(deJpeg(0, img.data(), 3, 24, 8, 8, 75, 0, c.shiftStep, 0), c.trials);
    EXPECT_EQ(trialCount(c.shiftStep), c.trials);
}

INSTANTIATE_TEST_SUITE_P(AllSteps, DeJpegTrialCount,
                         ::testing::Values(CountCase{1, 64}, CountCase{2, 16}, CountCase{3, 9}, CountCase{4, 4},
                                           CountCase{5, 4}, CountCase{6, 4}, CountCase{7, 4}, CountCase{8, 1},
                                           CountCase{100, 1}),
                         ::testing::PrintToStringParamName());

TEST(DeJpeg, ShiftStepBelowOneReturnsZeroAndTouchesNothing) {
    for (int step : {0, -1, -8}) {
        std::vector<uint8_t> img = pattern8(8, 8, 3, 24);
        const std::vector<uint8_t> before = img;
        EXPECT_EQ(deJpeg(0, img.data(), 3, 24, 8, 8, 75, 0, step, 0), 0) << step;
        EXPECT_EQ(img, before);
    }
}

// The scaled, truncated average is floor(sum / count) for 8-bit samples and
// floor(128 * sum / count) for 16-bit samples, for every reachable sum.
TEST(DeJpegAverage, TruncatesTheAverageForEveryCountAndSum) {
    for (int count : {1, 4, 9, 16, 64}) {
        for (int is16 : {0, 1}) {
            const int sums = 255 * count + 1;
            ImgPlane16s3 acc;
            planeAlloc16s3(acc, sums, 1);
            for (int s = 0; s < sums; ++s)
                for (int c = 0; c < 3; ++c) acc.row(0)[3 * s + c] = int16_t(s);
            std::vector<uint16_t> out16(size_t(sums) * 3);
            std::vector<uint8_t> out8(size_t(sums) * 3);
            void* out = is16 ? static_cast<void*>(out16.data()) : static_cast<void*>(out8.data());
            writeAverage(acc, count, SampleBuffer{is16, out, 3, sums * 3, sums, 1});
            for (int s = 0; s < sums; ++s) {
                const long expected = is16 ? (128L * s) / count : s / count;
                const long got = is16 ? out16[3 * s] : out8[3 * s];
                ASSERT_EQ(got, expected) << "count " << count << " sum " << s << " is16 " << is16;
            }
        }
    }
}

TEST(DeJpegAverage, WorkedExamples) {
    struct Case {
        int count;
        int sum;
        int is16;
        int expected;
    };
    for (const Case& c : {Case{4, 403, 0, 100}, Case{9, 908, 0, 100}, Case{9, 908, 1, 12913}}) {
        ImgPlane16s3 acc;
        planeAlloc16s3(acc, 1, 1);
        for (int k = 0; k < 3; ++k) acc.row(0)[k] = int16_t(c.sum);
        uint16_t out16[3] = {};
        uint8_t out8[3] = {};
        writeAverage(acc, c.count,
                     SampleBuffer{c.is16, c.is16 ? static_cast<void*>(out16) : static_cast<void*>(out8), 3, 3, 1, 1});
        EXPECT_EQ(c.is16 ? out16[0] : out8[0], c.expected);
    }
    EXPECT_EQ(averageScale(9, false), 0.111111112f);
    EXPECT_EQ(averageScale(9, true), 14.2222223f);
    EXPECT_EQ(averageScale(64, true), 2.0f);
}

// The write-back of sharpened whole numbers clamps them to the sample range.
TEST(DeJpegAverage, WholeNumbersAreClampedToTheSampleRange) {
    ImgPlane16s3 acc;
    planeAlloc16s3(acc, 2, 1);
    const int16_t values[6] = {-1, 300, -32768, 32767, 254, 0};
    for (int k = 0; k < 6; ++k) acc.row(0)[k] = values[k];
    uint8_t out8[6];
    writeWhole(acc, SampleBuffer{0, out8, 3, 6, 2, 1});
    EXPECT_EQ(std::vector<int>(out8, out8 + 6), (std::vector<int>{0, 255, 0, 255, 254, 0}));
    uint16_t out16[6];
    writeWhole(acc, SampleBuffer{1, out16, 3, 6, 2, 1});
    EXPECT_EQ(std::vector<int>(out16, out16 + 6), (std::vector<int>{0, 300, 0, 32767, 254, 0}));
}

// When every trial leaves the placed canvas as it was, the result is the
// working copy: quality 0 (and 256) make every JPEG cycle fail before
// decoding, and a 1 x 1 image's stream cannot fit its 288-byte buffer.
TEST(DeJpeg, FailedCyclesReturnTheWorkingCopy) {
    struct Case {
        int w, h, quality;
    };
    for (const Case& c : {Case{9, 7, 0}, Case{9, 7, 256}, Case{1, 1, 75}}) {
        std::vector<uint8_t> img = pattern8(c.w, c.h, 3, c.w * 3);
        const std::vector<uint8_t> before = img;
        EXPECT_EQ(deJpeg(0, img.data(), 3, c.w * 3, c.w, c.h, c.quality, 0, 2, 0), 16);
        EXPECT_EQ(img, before) << c.w << "x" << c.h << " q" << c.quality;
    }
}

TEST(DeJpeg, SixteenBitSamplesAreReducedToEightBits) {
    const uint16_t in[6] = {32639, 32640, 40000, 65535, 0, 127};
    std::vector<uint16_t> img(in, in + 6);
    EXPECT_EQ(deJpeg(1, img.data(), 3, 6, 2, 1, 0, 0, 8, 0), 1);
    EXPECT_EQ(img, (std::vector<uint16_t>{254 * 128, 32640, 32640, 32640, 0, 0}));
}

TEST(DeJpeg, QualityAndModeUseOnlyTheirLowBits) {
    const std::vector<uint8_t> src = pattern8(20, 12, 3, 60);
    auto run = [&](int quality, int mode, int useJp2) {
        std::vector<uint8_t> img = src;
        deJpeg(0, img.data(), 3, 60, 20, 12, quality, mode, 4, useJp2);
        return img;
    };
    EXPECT_EQ(run(300, 0, 0), run(44, 0, 0));
    EXPECT_EQ(run(75, 0x100, 0), run(75, 0, 0));
    EXPECT_NE(run(75, 0x12, 0), run(75, 0x02, 0));  // high nibble: R, G, B coded without transform
    EXPECT_EQ(run(75, 0x12, 0), run(75, 0xF2, 0));
    EXPECT_EQ(run(60, 0x12, 1), run(60, 0, 1));      // the JPEG 2000 cycle ignores mode
    const TrialSettings s = trialSettingsFrom(0x1234, 0x12, 3, TrialCodec::Jpeg);
    EXPECT_EQ(s.quality, 0x34);
    EXPECT_EQ(s.selector, 2);
    EXPECT_EQ(s.colourFlag, 0);
    EXPECT_EQ(trialSettingsFrom(75, 0x100, 1, TrialCodec::Jpeg).colourFlag, 1);
}

TEST(DeJpeg, AveragingRemovesBlockArtifacts) {
    // A smooth ramp compressed at low quality: the average over shifted
    // trials lies closer to the ramp than a single trial at the grid origin.
    const int w = 48, h = 40;
    std::vector<uint8_t> ramp(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) ramp[(y * w + x) * 3 + c] = uint8_t(40 + x * 3 + y * 2 + c * 10);
    auto error = [&](const std::vector<uint8_t>& img) {
        double e = 0;
        for (size_t i = 0; i < img.size(); ++i) e += std::abs(int(img[i]) - int(ramp[i]));
        return e / img.size();
    };
    std::vector<uint8_t> single = ramp, averaged = ramp;
    EXPECT_EQ(deJpeg(0, single.data(), 3, w * 3, w, h, 10, 0, 8, 0), 1);
    EXPECT_EQ(deJpeg(0, averaged.data(), 3, w * 3, w, h, 10, 0, 1, 0), 64);
    EXPECT_LT(error(averaged), error(single));
}

TEST(DeJpeg, LeavesFourthSamplesAndRowGapsUntouched) {
    const int w = 13, h = 9, pixelStep = 4, rowStride = w * 4 + 5;
    std::vector<uint8_t> img = pattern8(w, h, pixelStep, rowStride, 0xEE);
    deJpeg(0, img.data(), pixelStep, rowStride, w, h, 50, 0, 4, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) EXPECT_EQ(img[y * rowStride + x * pixelStep + 3], 0xEE);
        for (int k = w * pixelStep; k < rowStride; ++k) EXPECT_EQ(img[y * rowStride + k], 0xEE);
    }
}

TEST(DeJpeg, NegativeDistancesAddressTheSamePixels) {
    // The same image stored bottom-up with pixels right to left, reached from
    // its last sample with negative distances, gives the mirrored result.
    const int w = 17, h = 11;
    const std::vector<uint8_t> fwd0 = pattern8(w, h, 3, w * 3);
    std::vector<uint8_t> rev(fwd0.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) rev[((h - 1 - y) * w + (w - 1 - x)) * 3 + c] = fwd0[(y * w + x) * 3 + c];
    std::vector<uint8_t> fwd = fwd0;
    deJpeg(0, fwd.data(), 3, w * 3, w, h, 40, 0, 4, 0);
    // Pixel (0, 0) sits at the last pixel of the reversed buffer.
    deJpeg(0, rev.data() + (size_t(h) * w - 1) * 3, -3, -w * 3, w, h, 40, 0, 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(rev[((h - 1 - y) * w + (w - 1 - x)) * 3 + c], fwd[(y * w + x) * 3 + c]);
}

TEST(DeJpeg, ZeroAreaReadsAndWritesNothing) {
    uint8_t sentinel[16];
    std::fill(std::begin(sentinel), std::end(sentinel), 0x5A);
    EXPECT_EQ(deJpeg(0, sentinel, 3, 48, 0, 5, 75, 0, 2, 0), 16);
    EXPECT_EQ(deJpeg(0, sentinel, 3, 48, 5, 0, 75, 0, 1, 0), 64);
    EXPECT_EQ(deJpeg(0, nullptr, 3, 48, 0, 0, 75, 0, 8, 1), 1);
    for (uint8_t b : sentinel) EXPECT_EQ(b, 0x5A);
}

TEST(DeJpeg, EmptyImageTooLargeForItsCanvasRaisesMemoryException) {
    // Width or height 0 with a partner so large that the canvas side (+ 8)
    // leaves the 32-bit range: the canvas cannot be allocated.
    uint8_t sentinel[16];
    std::fill(std::begin(sentinel), std::end(sentinel), 0x5A);
    const float noise[3] = {1.0f, 1.0f, 1.0f};
    const float gain[3] = {2.0f, 2.0f, 2.0f};
    for (int big : {INT32_MAX, INT32_MAX - 7}) {
        EXPECT_THROW(deJpeg(0, sentinel, 3, 48, big, 0, 75, 0, 8, 0), MemoryException) << big;
        EXPECT_THROW(deJpeg(0, sentinel, 3, 48, 0, big, 75, 0, 8, 0), MemoryException) << big;
        EXPECT_THROW(deJpeg_Sharpen(0, sentinel, 3, 48, big, 0, 75, 0, 8, noise, gain), MemoryException) << big;
    }
    for (uint8_t b : sentinel) EXPECT_EQ(b, 0x5A);
}

TEST(DeJpeg, HugeShiftStepGivesOneTrial) {
    std::vector<uint8_t> img = pattern8(8, 8, 3, 24);
    EXPECT_EQ(deJpeg(0, img.data(), 3, 24, 8, 8, 75, 0, INT32_MAX, 0), 1);
    EXPECT_EQ(trialCount(INT32_MAX), 1);
    EXPECT_EQ(trialCount(INT32_MAX - 6), 1);
}

TEST(DeJpeg, NegativeWidthRaisesMemoryExceptionWithBufferUnchanged) {
    std::vector<uint8_t> img = pattern8(8, 5, 3, 24);
    const std::vector<uint8_t> before = img;
    EXPECT_THROW(deJpeg(0, img.data(), 3, 24, -1, 5, 75, 0, 1, 0), MemoryException);
    EXPECT_EQ(img, before);
    // A later valid call behaves as if the failed one never happened.
    std::vector<uint8_t> a = before, b = before;
    deJpeg(0, a.data(), 3, 24, 8, 5, 75, 0, 4, 0);
    deJpeg(0, b.data(), 3, 24, 8, 5, 75, 0, 4, 0);
    EXPECT_EQ(a, b);
}

// A call's planes: the sums, the padded working copy and, for the JPEG
// cycle, the batch of decoded rows; an empty image has none. The failure of
// each leaves the buffer unchanged.
TEST(DeJpeg, EveryPlaneAllocationFailureLeavesTheBufferUnchanged) {
    struct Case {
        int width, height, useJpeg2000;
        long planes;
    };
    for (const Case& c : {Case{10, 6, 0, 3}, Case{10, 6, 1, 2}, Case{0, 6, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " jp2 " << c.useJpeg2000);
        std::vector<uint8_t> img = pattern8(10, 6, 3, 30);
        const std::vector<uint8_t> before = img;
        {
            allocfault::Guard guard;
            EXPECT_EQ(deJpeg(0, img.data(), 3, 30, c.width, c.height, 75, 0, 4, c.useJpeg2000), 4);
            EXPECT_EQ(allocfault::alignedCalls(), c.planes);
        }
        for (int n = 0; n < c.planes; ++n) {
            allocfault::Guard guard;
            img = before;
            allocfault::failAlignedAt(n);
            EXPECT_THROW(deJpeg(0, img.data(), 3, 30, c.width, c.height, 75, 0, 4, c.useJpeg2000), MemoryException)
                << n;
            EXPECT_EQ(img, before) << n;
        }
    }
}

TEST(DeJpeg, StreamBufferFailureReturnsZero) {
    allocfault::Guard guard;
    // 10 x 6 image: canvas 18 x 14, row step 64 bytes, buffer 896 bytes.
    allocfault::failMallocOfSize(64 * 14);
    std::vector<uint8_t> img = pattern8(10, 6, 3, 30);
    const std::vector<uint8_t> before = img;
    EXPECT_EQ(deJpeg(0, img.data(), 3, 30, 10, 6, 75, 0, 4, 0), 0);
    EXPECT_EQ(deJpeg(0, img.data(), 3, 30, 10, 6, 75, 0, 4, 1), 0);
    EXPECT_EQ(img, before);
}

TEST(DeJpeg, JpegTwoThousandTrialsReturnTheCount) {
    std::vector<uint8_t> img = pattern8(16, 12, 3, 48);
    EXPECT_EQ(deJpeg(0, img.data(), 3, 48, 16, 12, 100, 0, 4, 1), 4);
}

}  // namespace
