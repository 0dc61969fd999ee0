// The trial loop of deJpeg and deJpeg_Sharpen against the step-by-step
// reference (support/stepwise_average.h): every output sample, the untouched
// samples around them and the result must be identical, for both sample
// widths, every class of shiftStep, the coding modes and qualities, both
// codecs, odd sizes and sample layouts, and trials whose cycles fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "codec/jpeg_cycle.h"
#include "korvexlib.h"
#include "support/stepwise_average.h"

namespace {

enum class Run { DeJpeg, DeJpeg2000, SharpenOpen, SharpenClosed };

struct OracleCase {
    const char* name;
    Run run;
    int is16;
    int width, height;
    int quality, mode, shiftStep;
    int pixelStep = 3;     // samples; negative: pixels run right to left
    bool bottomUp = false;  // negative rowStride
    int noise = 24;         // amplitude of the noise on the smooth content
};

void PrintTo(const OracleCase& c, std::ostream* os) { *os << c.name; }

// The caller's buffer: rows of |pixelStep| x width samples plus a gap, every
// sample outside the image a sentinel. One of the two vectors is used.
struct Image {
    std::vector<uint16_t> s16;
    std::vector<uint8_t> s8;
    int pixelStep = 0, rowStride = 0;
    std::ptrdiff_t origin = 0;  // element of pixel (0, 0)

    void* at0(int is16) {
        return is16 ? static_cast<void*>(s16.data() + origin) : static_cast<void*>(s8.data() + origin);
    }
};

// Smooth ramps with seeded noise; 16-bit samples carry low bits that the
// reduction to 8 bits drops.
Image makeImage(const OracleCase& c) {
    const int absStep = c.pixelStep < 0 ? -c.pixelStep : c.pixelStep;
    const int rowLen = absStep * c.width + 5;
    const std::size_t n = static_cast<std::size_t>(rowLen) * (c.height > 0 ? c.height : 1);
    Image img;
    img.pixelStep = c.pixelStep;
    img.rowStride = c.bottomUp ? -rowLen : rowLen;
    const std::ptrdiff_t firstRow = c.bottomUp ? static_cast<std::ptrdiff_t>(rowLen) * (c.height - 1) : 0;
    const std::ptrdiff_t firstPixel = c.pixelStep < 0 ? static_cast<std::ptrdiff_t>(absStep) * (c.width - 1) : 0;
    img.origin = c.height > 0 && c.width > 0 ? firstRow + firstPixel : 0;
    if (c.is16) {
        img.s16.assign(n, 0xBEEF);
    } else {
        img.s8.assign(n, 0xA5);
    }
    std::mt19937 rng(c.width * 131 + c.height * 7 + c.quality);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                const int noise = static_cast<int>(rng() % (2 * c.noise + 1)) - c.noise;
                const int v = std::min(std::max(40 + (x * 7 + y * 5 + ch * 60) % 170 + noise, 0), 255);
                const std::ptrdiff_t i = img.origin + static_cast<std::ptrdiff_t>(y) * img.rowStride +
                                         static_cast<std::ptrdiff_t>(x) * img.pixelStep + ch;
                if (c.is16) {
                    img.s16[i] = static_cast<uint16_t>(v * 128 + (x + y) % 128);
                } else {
                    img.s8[i] = static_cast<uint8_t>(v);
                }
            }
    return img;
}

const float kOpenNoise[3] = {2.0f, 2.0f, 2.0f};
const float kOpenGain[3] = {2.0f, 2.0f, 2.0f};
const float kClosedNoise[3] = {0.0f, 0.0f, 0.0f};
const float kClosedGain[3] = {1.0f, 1.0f, 1.0f};

// Runs the case through one implementation of deJpeg and deJpeg_Sharpen.
template <typename DeJpegFn, typename SharpenFn>
int runCase(const OracleCase& c, Image& img, DeJpegFn deJpegFn, SharpenFn sharpenFn) {
    void* p = img.at0(c.is16);
    if (c.run == Run::DeJpeg || c.run == Run::DeJpeg2000) {
        return deJpegFn(c.is16, p, img.pixelStep, img.rowStride, c.width, c.height, c.quality, c.mode, c.shiftStep,
                        c.run == Run::DeJpeg2000 ? 1 : 0);
    }
    const bool open = c.run == Run::SharpenOpen;
    return sharpenFn(c.is16, p, img.pixelStep, img.rowStride, c.width, c.height, c.quality, c.mode, c.shiftStep,
                     open ? kOpenNoise : kClosedNoise, open ? kOpenGain : kClosedGain);
}

// Index of the first element where the two vectors differ; their size if none.
template <typename T>
std::size_t firstDifference(const std::vector<T>& a, const std::vector<T>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

class TrialLoopOracle : public ::testing::TestWithParam<OracleCase> {};

TEST_P(TrialLoopOracle, SameResultAndSamplesAsTheStepwiseForm) {
    const OracleCase& c = GetParam();
    const Image original = makeImage(c);
    Image fast = original, reference = original;
    const int expected = runCase(c, reference, stepwise::deJpeg, stepwise::deJpegSharpen);
    EXPECT_EQ(runCase(c, fast, deJpeg, deJpeg_Sharpen), expected);
    EXPECT_EQ(firstDifference(fast.s8, reference.s8), fast.s8.size());
    EXPECT_EQ(firstDifference(fast.s16, reference.s16), fast.s16.size());
}

constexpr Run J = Run::DeJpeg;
constexpr Run J2 = Run::DeJpeg2000;
constexpr Run SO = Run::SharpenOpen;
constexpr Run SC = Run::SharpenClosed;

// Streams that do not fit: noise at quality 100 overflows the buffer in every
// trial; near quality 95 a stream fits once but not twice, so the trials that
// run side by side must be coded again at the buffer's start.
const OracleCase kEveryStreamTooLarge{"EveryStreamTooLarge", J, 0, 24, 24, 100, 0, 2, 3, false, 127};
const OracleCase kStreamsFitOnce{"StreamsFitOnlyOneAtATime", J, 0, 40, 32, 95, 0, 1, 3, false, 127};
const OracleCase kStreamsFitOnce16{"StreamsFitOnlyOneAtATime16", J, 1, 40, 32, 95, 0x10, 2, 3, false, 127};

INSTANTIATE_TEST_SUITE_P(
    Cases, TrialLoopOracle,
    ::testing::Values(
        // Every class of shiftStep, both sample widths.
        OracleCase{"Step1", J, 0, 37, 29, 50, 2, 1}, OracleCase{"Step2", J, 0, 37, 29, 50, 2, 2},
        OracleCase{"Step3", J, 0, 37, 29, 50, 2, 3}, OracleCase{"Step4", J, 0, 37, 29, 50, 2, 4},
        OracleCase{"Step5", J, 0, 37, 29, 50, 2, 5}, OracleCase{"Step8", J, 0, 37, 29, 50, 2, 8},
        OracleCase{"Step1Wide16", J, 1, 70, 21, 50, 2, 1}, OracleCase{"Step3Wide16", J, 1, 37, 29, 50, 2, 3},
        OracleCase{"Step2Wide16", J, 1, 37, 29, 30, 1, 2}, OracleCase{"Step5Wide16", J, 1, 37, 29, 60, 0, 5},
        // Modes and qualities.
        OracleCase{"Mode0", J, 0, 41, 23, 75, 0, 2}, OracleCase{"Mode1", J, 0, 41, 23, 75, 1, 2},
        OracleCase{"Mode12", J, 0, 41, 23, 75, 0x12, 2}, OracleCase{"Mode10", J, 0, 41, 23, 75, 0x10, 3},
        OracleCase{"Quality1", J, 0, 41, 23, 1, 2, 2}, OracleCase{"Quality20", J, 0, 41, 23, 20, 2, 2},
        OracleCase{"Quality100", J, 0, 41, 23, 100, 0, 2}, OracleCase{"Quality0", J, 0, 41, 23, 0, 2, 2},
        OracleCase{"Quality256", J, 1, 41, 23, 256, 2, 3},
        kEveryStreamTooLarge, kStreamsFitOnce, kStreamsFitOnce16,
        // Sizes: the smallest (its stream cannot fit 288 bytes), odd ones, a
        // canvas exactly as wide as a JPEG stream allows and one pixel wider.
        OracleCase{"OneByOne", J, 0, 1, 1, 75, 2, 1}, OracleCase{"SevenByFive", J, 0, 7, 5, 75, 2, 1},
        OracleCase{"SevenByFive16", J, 1, 7, 5, 40, 0x11, 2}, OracleCase{"TallThin", J, 0, 3, 61, 50, 2, 2},
        OracleCase{"FlatWide", J, 0, 97, 2, 50, 2, 2}, OracleCase{"CanvasWidth65535", J, 0, 65527, 1, 50, 2, 8},
        OracleCase{"CanvasWidth65536", J, 0, 65528, 1, 50, 2, 8},
        // Sample layouts.
        OracleCase{"PixelStep4", J, 0, 19, 13, 50, 2, 2, 4}, OracleCase{"PixelStep4Wide16", J, 1, 19, 13, 50, 2, 3, 4},
        OracleCase{"RightToLeft", J, 0, 19, 13, 50, 2, 2, -3}, OracleCase{"BottomUp", J, 0, 19, 13, 50, 2, 2, 3, true},
        OracleCase{"BothBackwards16", J, 1, 19, 13, 50, 2, 3, -4, true},
        // Empty images.
        OracleCase{"ZeroWidth", J, 0, 0, 9, 50, 2, 2}, OracleCase{"ZeroHeight", J, 1, 9, 0, 50, 2, 1},
        // The JPEG 2000 cycle.
        OracleCase{"Jpeg2000", J2, 0, 33, 19, 50, 0, 4}, OracleCase{"Jpeg2000Step3Wide16", J2, 1, 21, 17, 80, 0, 3},
        OracleCase{"Jpeg2000Quality0", J2, 0, 21, 17, 0, 0, 8}, OracleCase{"Jpeg2000OneByOne", J2, 0, 1, 1, 50, 0, 2},
        // deJpeg_Sharpen with the gate open (rounded, sharpened) and closed.
        OracleCase{"SharpenOpen", SO, 0, 40, 30, 50, 2, 3}, OracleCase{"SharpenOpenStep1", SO, 0, 36, 20, 50, 2, 1},
        OracleCase{"SharpenOpen16", SO, 1, 40, 30, 50, 2, 3}, OracleCase{"SharpenOpenSmall", SO, 0, 16, 12, 50, 2, 4},
        OracleCase{"SharpenOpenBackwards16", SO, 1, 24, 20, 60, 0x12, 2, -4, true},
        OracleCase{"SharpenOpenQuality0", SO, 0, 20, 18, 0, 2, 2},
        OracleCase{"SharpenClosed", SC, 0, 40, 30, 50, 2, 3}, OracleCase{"SharpenClosed16", SC, 1, 23, 17, 50, 1, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// The premise of the stream cases, shown for the first trial's canvas (the
// image at its top-left corner) with the capacity the trials get (the
// canvas's byte size).
TEST(TrialLoopOracle, StreamCasesOverflowAsIntended) {
    struct Case {
        OracleCase image;
        bool fitsOnce;
    };
    for (const Case& c :
         {Case{kEveryStreamTooLarge, false}, Case{kStreamsFitOnce, true}, Case{kStreamsFitOnce16, true}}) {
        const OracleCase& o = c.image;
        Image img = makeImage(o);
        const int cw = o.width + 8, ch = o.height + 8, step = (3 * cw + 31) / 32 * 32;
        std::vector<uint8_t> canvas(size_t(step) * ch);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                for (int k = 0; k < 3; ++k) {
                    const std::ptrdiff_t i = img.origin + std::ptrdiff_t(std::min(y, o.height - 1)) * img.rowStride +
                                             std::ptrdiff_t(std::min(x, o.width - 1)) * img.pixelStep + k;
                    canvas[size_t(y) * step + 3 * x + k] = o.is16 ? uint8_t(std::min(img.s16[i] >> 7, 255)) : img.s8[i];
                }
        const int capacity = step * ch;
        std::vector<uint8_t> buffer(capacity);
        JpegTrip trip;
        const int length = trip.encode(canvas.data(), step, cw, ch, buffer.data(), capacity, (o.mode >> 4) == 0,
                                       o.mode & 15, o.quality);
        if (c.fitsOnce) {
            EXPECT_GT(length, capacity / 2);
            EXPECT_LE(length, capacity);
        } else {
            EXPECT_EQ(length, kIjlBufferTooSmall);
        }
    }
}

}  // namespace
