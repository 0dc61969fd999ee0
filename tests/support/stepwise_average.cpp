// The artifact removal step by step (see stepwise_average.h).
#include "support/stepwise_average.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "dejpeg/dejpeg.h"
#include "dejpeg/shifted_average.h"
#include "frame/planes.h"
#include "frame/primitives.h"
#include "support/c3_primitives.h"
#include "support/codec_round_trips.h"

namespace stepwise {
namespace {

// The index counts samples, not bytes, because it indexes a typed pointer. For example, x=2, y=1,
// c=0 with pixelStep 4 and rowStride 100 gives 108.
std::ptrdiff_t sampleIndex(const SampleBuffer& b, int x, int y, int c) {
    return static_cast<std::ptrdiff_t>(y) * b.rowStride + static_cast<std::ptrdiff_t>(x) * b.pixelStep + c;
}

void readWorkingCopy(const SampleBuffer& in, ImgPlane8u3& working) {
    // A zero or negative width copies nothing; a height below 1 leaves the loop empty.
    if (in.width <= 0) return;
    for (int y = 0; y < in.height; ++y) {
        uint8_t* dst = working.row(y);
        for (int x = 0; x < in.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const std::ptrdiff_t i = sampleIndex(in, x, y, c);
                if (in.is16 != 0) {
                    const unsigned v = static_cast<const uint16_t*>(in.image)[i];
                    // A 16-bit sample drops 7 bits and is capped at 255, so 32767 becomes 255 and
                    // 40000 becomes 312, which is capped to 255.
                    dst[3 * x + c] = static_cast<uint8_t>(std::min(v >> 7, 255u));
                } else {
                    dst[3 * x + c] = static_cast<const uint8_t*>(in.image)[i];
                }
            }
        }
    }
}

void writeBack(const ImgPlane32f3& accumulator, const SampleBuffer& out) {
    const float maxValue = out.is16 != 0 ? 32767.0f : 255.0f;
    if (out.width <= 0) return;
    for (int y = 0; y < out.height; ++y) {
        const float* src = accumulator.row(y);
        for (int x = 0; x < out.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const float v = src[3 * x + c];
                int sample = 0;
                // Above the maximum, the value is clamped. From 0 up, it is truncated, so 254.9
                // becomes 254. Negative values and NaN, for which both comparisons are false,
                // become 0.
                if (v > maxValue) {
                    sample = static_cast<int>(maxValue);
                } else if (v >= 0.0f) {
                    sample = static_cast<int>(v);
                }
                const std::ptrdiff_t i = sampleIndex(out, x, y, c);
                if (out.is16 != 0) {
                    static_cast<uint16_t*>(out.image)[i] = static_cast<uint16_t>(sample);
                } else {
                    static_cast<uint8_t*>(out.image)[i] = static_cast<uint8_t>(sample);
                }
            }
        }
    }
}

// Steps 1 to 5: the scaled accumulator and the trial count.
int average(const SampleBuffer& in, const TrialSettings& s, ImgPlane32f3& accumulator) {
    const int w = in.width;
    const int h = in.height;
    ImgPlane8u3 working;
    planeAlloc8u3(working, w, h);
    readWorkingCopy(in, working);
    planeAlloc32f3(accumulator, w, h);
    ImgPlane32f3 trial;
    planeAlloc32f3(trial, w, h);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    ippiSet_32f_C3R(zero, accumulator.data, accumulator.step, {w, h});
    ImgPlane8u3 canvas;
    // The canvas has 8 extra pixels each way because the image is placed at offsets 0..7 and the
    // rest is filled by edge replication.
    planeAlloc8u3(canvas, w + 8, h + 8);
    // At least one byte, so data() points into a real block even for an empty canvas; the capacity
    // is the whole canvas's byte count.
    std::vector<uint8_t> buffer(std::max<std::size_t>(static_cast<std::size_t>(canvas.step) * canvas.height, 1));
    const int capacity = canvas.step * canvas.height;

    int count = 0;
    // Offsets run from -4 to 3. shiftStep 1 gives 8 x 8 = 64 trials, while shiftStep 3 gives -4,
    // -1, 2 on each axis, which is 9 trials.
    for (int dy = -4; dy < 4; dy += s.shiftStep) {
        for (int dx = -4; dx < 4; dx += s.shiftStep) {
            // An empty image skips coding, but count still rises, so the scale below never divides
            // by zero.
            if (w > 0 && h > 0) {
                // The image's top-left lands at (dx+4, dy+4); everything around it repeats the
                // edge pixels.
                ippiCopyReplicateBorder_8u_C3R(working.data, working.step, {w, h}, canvas.data, canvas.step,
                                               {w + 8, h + 8}, dy + 4, dx + 4);
                if (s.codec == TrialCodec::Jpeg2000) {
                    // Neither cycle's result is checked; a failed cycle still contributes the
                    // canvas as it then stands.
                    jp2RoundTrip(canvas.data, canvas.step, w + 8, h + 8, s.quality);
                } else {
                    jpegRoundTrip(canvas.data, canvas.step, w + 8, h + 8, buffer.data(), capacity, s.colourFlag,
                                  s.selector, s.quality);
                }
                // The window is read back from the same position where the image was placed, so
                // each trial lines up with the working copy.
                ippiConvert_8u32f_C3R(canvas.at(dx + 4, dy + 4), canvas.step, trial.data, trial.step, {w, h});
                ippiAdd_32f_C3IR(trial.data, trial.step, accumulator.data, accumulator.step, {w, h});
            }
            ++count;
        }
    }
    // The scale is computed in double, then rounded. For example, 64 trials give 1/64 for 8-bit
    // samples and 128/64 = 2 for 16-bit ones, which roughly undoes the 7-bit shift of the reduced
    // copy.
    const float scale = static_cast<float>((in.is16 != 0 ? 128.0 : 1.0) / static_cast<double>(count));
    const float scales[3] = {scale, scale, scale};
    ippiMulC_32f_C3IR(scales, accumulator.data, accumulator.step, {w, h});
    return count;
}

}  // namespace

int deJpeg(int is16, void* image, int pixelStep, int rowStride, int width, int height, int quality, int mode,
           int shiftStep, int useJpeg2000) {
    // A step below 1 is refused before the image is touched, since a step of 0 would never end the
    // offset loops.
    if (shiftStep < 1) return 0;
    const SampleBuffer buffer{is16, image, pixelStep, rowStride, width, height};
    const TrialSettings s =
        trialSettingsFrom(quality, mode, shiftStep, useJpeg2000 != 0 ? TrialCodec::Jpeg2000 : TrialCodec::Jpeg);
    ImgPlane32f3 accumulator;
    const int count = average(buffer, s, accumulator);
    writeBack(accumulator, buffer);
    return count;
}

int deJpegSharpen(int is16, void* image, int pixelStep, int rowStride, int width, int height, int quality,
                  int mode, int shiftStep, const float* noiseLevel, const float* maxGain) {
    if (shiftStep < 1) return 0;
    const SampleBuffer buffer{is16, image, pixelStep, rowStride, width, height};
    // The sharpening variant always runs its trials through JPEG.
    const TrialSettings s = trialSettingsFrom(quality, mode, shiftStep, TrialCodec::Jpeg);
    ImgPlane32f3 accumulator;
    const int count = average(buffer, s, accumulator);
    // When the gate is closed, the averaged accumulator is written back unchanged.
    if (sharpenGateOpen(noiseLevel, maxGain)) {
        const RoiSize size{width, height};
        ImgPlane16s3 integer;
        planeAlloc16s3(integer, width, height);
        // Rounding and saturation follow ippiConvert_32f16s_C1R, so the sharpening sees integer
        // samples.
        ippiConvert_32f16s_C3R(accumulator.data, accumulator.step, integer.data, integer.step, size);
        sharpenChannels(integer, noiseLevel, maxGain, is16 != 0);
        ippiConvert_16s32f_C3R(integer.data, integer.step, accumulator.data, accumulator.step, size);
    }
    // The clamping and truncation in writeBack apply to both the sharpened and unsharpened
    // results.
    writeBack(accumulator, buffer);
    return count;
}

}  // namespace stepwise
