// deJpeg_Sharpen: the gate, the rounding of the average when the stage runs,
// the 16-bit thresholds and the failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "dejpeg/dejpeg.h"
#include "frame/prim_table.h"
#include "dejpeg/shifted_average.h"
#include "sharpen/orient_detail.h"
#include "korvexlib.h"
#include "support/alloc_fault.h"
#include "support/case_name.h"

namespace {

template <typename T>
std::vector<T> noisyImage(int w, int h, unsigned seed, int maxValue) {
    std::mt19937 rng(seed);
    std::vector<T> img(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const int smooth = (x * 5 + y * 3 + c * 40) % (maxValue / 2);
                img[(size_t(y) * w + x) * 3 + c] = T(smooth + int(rng() % unsigned(maxValue / 4)));
            }
    return img;
}

const float kNoGain[3] = {1.0f, 1.0f, 1.0f};
const float kNoNoise[3] = {0.0f, 0.0f, 0.0f};

struct GateCase {
    float noise[3];
    float gain[3];
    bool open;
    friend void PrintTo(const GateCase& c, std::ostream* os) {
        *os << caseName("Noise", c.noise, "Gain", c.gain, "", c.open ? "Opens" : "StaysShut");
    }
};

class SharpenGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(SharpenGate, OpensOnlyAboveTheLimits) {
    const GateCase& c = GetParam();
    EXPECT_EQ(sharpenGateOpen(c.noise, c.gain), c.open);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharpenGate,
    ::testing::Values(GateCase{{0, 0, 0}, {1, 1, 1}, false}, GateCase{{0.05f, 0, 0}, {1, 1, 1}, true},
                      GateCase{{0, 0, 0.05f}, {1, 1, 1}, true}, GateCase{{0.0499999f, 0, 0}, {1, 1, 1}, false},
                      GateCase{{0, 0, 0}, {1, 1, 1.0000001f}, true}, GateCase{{0, 0, 0}, {1.5f, 1, 1}, true},
                      GateCase{{NAN, NAN, NAN}, {NAN, NAN, NAN}, false},
                      GateCase{{NAN, 0, 0}, {1, 1, 2}, true}, GateCase{{-5, -5, -5}, {-1, 0, 1}, false}),
    ::testing::PrintToStringParamName());

TEST(DeJpegSharpen, ClosedGateGivesExactlyDeJpeg) {
    for (int is16 : {0, 1}) {
        const int w = 40, h = 24;
        std::vector<uint16_t> src16 = noisyImage<uint16_t>(w, h, 3, 32768);
        std::vector<uint8_t> src8 = noisyImage<uint8_t>(w, h, 3, 256);
        void* a = is16 ? static_cast<void*>(src16.data()) : static_cast<void*>(src8.data());
        std::vector<uint16_t> copy16 = src16;
        std::vector<uint8_t> copy8 = src8;
        void* b = is16 ? static_cast<void*>(copy16.data()) : static_cast<void*>(copy8.data());
        EXPECT_EQ(deJpeg_Sharpen(is16, a, 3, w * 3, w, h, 60, 0x01, 3, kNoNoise, kNoGain),
                  deJpeg(is16, b, 3, w * 3, w, h, 60, 0x01, 3, 0));
        EXPECT_EQ(src16, copy16);
        EXPECT_EQ(src8, copy8);
    }
}

// An image of 16 pixels or less in either direction is not sharpened, but the
// open stage still rounds the average to nearest (ties to even), where deJpeg
// truncates it.
TEST(DeJpegSharpen, SmallImageWithOpenStageGivesRoundedAverage) {
    // Sums of four trials: averages 100.5, 101.5, 101.25, 101.75, 0.5, 254.5.
    ImgPlane16s3 sums;
    planeAlloc16s3(sums, 2, 1);
    const int16_t sum[6] = {402, 406, 405, 407, 2, 1018};
    for (int k = 0; k < 6; ++k) sums.row(0)[k] = sum[k];
    const float gain[3] = {1.5f, 1.0f, 1.0f};
    roundAverage(sums, 4, false);
    sharpenChannels(sums, kNoNoise, gain, false);
    uint8_t out[6];
    writeWhole(sums, SampleBuffer{0, out, 3, 6, 2, 1});
    EXPECT_EQ(std::vector<int>(out, out + 6), (std::vector<int>{100, 102, 101, 102, 0, 254}));
    // The same sums in 16-bit samples with nine trials: 128/9 is no power of
    // two, so the scaled average has fractions to round.
    const int16_t nine[3] = {908, 909, 3};
    for (int k = 0; k < 3; ++k) sums.row(0)[k] = nine[k];
    roundAverage(sums, 9, true);
    EXPECT_EQ(sums.row(0)[0], int16_t(std::nearbyint(908 * 14.2222223f)));
    EXPECT_EQ(sums.row(0)[1], int16_t(std::nearbyint(909 * 14.2222223f)));
    EXPECT_EQ(sums.row(0)[2], 43);  // 42.67 rounds up, where truncation gives 42
}

TEST(DeJpegSharpen, SmallImageEndToEndEqualsRoundedAverage) {
    const int w = 16, h = 12;
    const std::vector<uint8_t> src = noisyImage<uint8_t>(w, h, 7, 256);
    // The sums as deJpeg computes them before the write-back.
    AveragingPlanes planes;
    StreamBuffer stream;
    const SampleBuffer in{0, const_cast<uint8_t*>(src.data()), 3, w * 3, w, h};
    const int count = averageShiftedTrials(in, trialSettingsFrom(50, 0, 4, TrialCodec::Jpeg), planes, stream);
    ASSERT_EQ(count, 4);

    std::vector<uint8_t> img = src;
    const float noise[3] = {0.05f, 0.0f, 0.0f};
    EXPECT_EQ(deJpeg_Sharpen(0, img.data(), 3, w * 3, w, h, 50, 0, 4, noise, kNoGain), 4);
    int rounded = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) {
            const float v = float(planes.sums.row(y)[x]) * 0.25f;
            ASSERT_EQ(img[size_t(y) * w * 3 + x], int(std::nearbyint(v))) << x << "," << y;
            rounded += int(std::nearbyint(v)) != int(v);
        }
    EXPECT_GT(rounded, 0);  // the example does exercise rounding
}

TEST(DeJpegSharpen, SharpeningChangesTheInteriorOnly) {
    // With the stage open on a larger image, only pixels at least 8 from the
    // border can differ from the rounded average.
    const int w = 40, h = 30;
    const std::vector<uint8_t> src = noisyImage<uint8_t>(w, h, 11, 256);
    std::vector<uint8_t> plain = src, sharp = src;
    const float noise[3] = {1.0f, 1.0f, 1.0f};
    const float gain[3] = {3.0f, 3.0f, 3.0f};
    const float noNoise[3] = {0.06f, 0.0f, 0.0f};
    deJpeg_Sharpen(0, plain.data(), 3, w * 3, w, h, 50, 0, 4, noNoise, kNoGain);
    deJpeg_Sharpen(0, sharp.data(), 3, w * 3, w, h, 50, 0, 4, noise, gain);
    int changed = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * w + x) * 3 + c;
                const bool frame = x < 8 || y < 8 || x >= w - 8 || y >= h - 8;
                if (frame) {
                    EXPECT_EQ(sharp[i], plain[i]) << x << "," << y;
                }
                changed += sharp[i] != plain[i];
            }
    EXPECT_GT(changed, 0);
}

TEST(DeJpegSharpen, SixteenBitThresholdsScaleBy128) {
    // A 16-bit image whose samples are 128 times those of an 8-bit image runs
    // the same trials; with thresholds scaled by 128 the sharpening treats both
    // alike, so the outputs agree up to rounding nearly everywhere.
    const int w = 36, h = 28;
    const std::vector<uint8_t> src8 = noisyImage<uint8_t>(w, h, 5, 256);
    std::vector<uint16_t> src16(src8.size());
    for (size_t i = 0; i < src8.size(); ++i) src16[i] = uint16_t(src8[i] * 128);
    const float noise[3] = {4.0f, 4.0f, 4.0f};
    const float gain[3] = {2.0f, 2.0f, 2.0f};
    std::vector<uint8_t> out8 = src8;
    std::vector<uint16_t> out16 = src16;
    deJpeg_Sharpen(0, out8.data(), 3, w * 3, w, h, 50, 0, 8, noise, gain);
    deJpeg_Sharpen(1, out16.data(), 3, w * 3, w, h, 50, 0, 8, noise, gain);
    int far = 0;
    for (size_t i = 0; i < out8.size(); ++i) far += std::abs(int(out16[i]) - 128 * int(out8[i])) > 256;
    EXPECT_LT(far, int(out8.size() / 50));
}

TEST(DeJpegSharpen, MemoryExceptionInsideTheStageLeavesTheImageUnchanged) {
    const int w = 24, h = 20;
    const std::vector<uint8_t> src = noisyImage<uint8_t>(w, h, 9, 256);
    const float noise[3] = {1.0f, 1.0f, 1.0f};
    const float gain[3] = {2.0f, 2.0f, 2.0f};
    // The generic variant's result: its row kernel reads no window slots.
    std::vector<uint8_t> plain = src;
    const PrimVariant previous = primCurrentVariant();
    ASSERT_TRUE(primUseVariant(PrimVariant::Generic));
    deJpeg_Sharpen(0, plain.data(), 3, w * 3, w, h, 50, 0, 8, noise, gain);
    primUseVariant(previous);
    // Allocations 0..2 are the trial loop's planes, 3 the stage's channel
    // plane; then the work planes that the nine sharpenings (three scales of
    // three channels) share, all made by the first: detail, base, the row
    // ring, its window slots where the row kernel reads them, and the blur's
    // plane. A refused slot block only makes the row kernel read plain rows.
    const bool slots = orientKernelsNow().fillSlots != nullptr;
    const int slotIndex = 3 + 1 + 3;
    int failures = 0;
    for (int n = 0; n < 200; ++n) {
        allocfault::Guard guard;
        std::vector<uint8_t> img = src;
        allocfault::failAlignedAt(n);
        bool threw = false;
        int result = 0;
        try {
            result = deJpeg_Sharpen(0, img.data(), 3, w * 3, w, h, 50, 0, 8, noise, gain);
        } catch (const MemoryException&) {
            threw = true;
        }
        if (slots && n == slotIndex) {
            EXPECT_FALSE(threw);
            EXPECT_EQ(result, 1);
            EXPECT_EQ(img, plain);
            continue;
        }
        if (!threw) {
            EXPECT_EQ(img, plain);
            break;
        }
        ++failures;
        ASSERT_EQ(img, src) << "allocation " << n;
    }
    EXPECT_EQ(failures, 3 + 1 + 4);
}

TEST(DeJpegSharpen, ZeroAreaAndBadStep) {
    const float noise[3] = {1.0f, 1.0f, 1.0f};
    const float gain[3] = {2.0f, 2.0f, 2.0f};
    uint8_t sentinel[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(deJpeg_Sharpen(0, sentinel, 3, 24, 0, 5, 75, 0, 2, noise, gain), 16);
    EXPECT_EQ(deJpeg_Sharpen(0, sentinel, 3, 24, 2, 1, 75, 0, 0, noise, gain), 0);
    EXPECT_EQ(std::vector<int>(sentinel, sentinel + 8), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    std::vector<uint8_t> img(30, 9);
    EXPECT_THROW(deJpeg_Sharpen(0, img.data(), 3, 30, -1, 5, 75, 0, 1, noise, gain), MemoryException);
    EXPECT_EQ(img, std::vector<uint8_t>(30, 9));
}

TEST(DeJpegSharpen, StreamBufferFailureReturnsZero) {
    allocfault::Guard guard;
    allocfault::failMallocOfSize(64 * 14);  // 10 x 6 image: canvas row step 64, 14 rows
    std::vector<uint8_t> img(10 * 6 * 3, 77);
    const float noise[3] = {1.0f, 1.0f, 1.0f};
    EXPECT_EQ(deJpeg_Sharpen(0, img.data(), 3, 30, 10, 6, 75, 0, 4, noise, kNoGain), 0);
    EXPECT_EQ(img, std::vector<uint8_t>(10 * 6 * 3, 77));
}

}  // namespace
