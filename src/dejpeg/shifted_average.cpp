#include "dejpeg/shifted_average.h"

#include <algorithm>
#include <cstddef>

#include "dejpeg/jp2_cycle.h"
#include "dejpeg/jpeg_cycle.h"
#include "frame/primitives.h"

namespace {

std::ptrdiff_t sampleIndex(const SampleBuffer& b, int x, int y, int c) {
    return static_cast<std::ptrdiff_t>(y) * b.rowStride + static_cast<std::ptrdiff_t>(x) * b.pixelStep + c;
}

void readWorkingCopy(const SampleBuffer& in, ImgPlane8u3& working) {
    if (in.width <= 0) return;  // no samples, however many rows
    for (int y = 0; y < in.height; ++y) {
        uint8_t* dst = working.row(y);
        for (int x = 0; x < in.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const std::ptrdiff_t i = sampleIndex(in, x, y, c);
                if (in.is16 != 0) {
                    const unsigned v = static_cast<const uint16_t*>(in.image)[i];
                    dst[3 * x + c] = static_cast<uint8_t>(std::min(v >> 7, 255u));
                } else {
                    dst[3 * x + c] = static_cast<const uint8_t*>(in.image)[i];
                }
            }
        }
    }
}

// Steps 1 to 3 without the stream buffer: the working copy read from the
// caller's samples, the zeroed accumulator, the trial plane and the canvas.
void prepareAveraging(const SampleBuffer& in, AveragingPlanes& p) {
    planeAlloc8u3(p.working, in.width, in.height);
    readWorkingCopy(in, p.working);
    planeAlloc32f3(p.accumulator, in.width, in.height);
    planeAlloc32f3(p.trial, in.width, in.height);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    ippiSet_32f_C3R(zero, p.accumulator.data, p.accumulator.step, {in.width, in.height});
    // A canvas side past the 32-bit range (an empty image of enormous width
    // or height) cannot be allocated, like any other plane too large.
    if (in.width > INT32_MAX - 8 || in.height > INT32_MAX - 8) throw MemoryException();
    planeAlloc8u3(p.canvas, in.width + 8, in.height + 8);
}

// The stream buffer holds the canvas's byte size.
bool allocateStreamBuffer(const AveragingPlanes& p, StreamBuffer& buffer) {
    return buffer.allocate(static_cast<int64_t>(p.canvas.step) * p.canvas.height);
}

// Places, codes, reads back and sums every trial; returns the trial count.
int runTrials(AveragingPlanes& p, const StreamBuffer& buffer, const TrialSettings& s) {
    const int w = p.working.width;
    const int h = p.working.height;
    // An image without pixels never fills the canvas; its trials are counted
    // but the codec is not run on a canvas that holds nothing.
    const bool hasPixels = w > 0 && h > 0;
    int count = 0;
    for (int dy = -4; dy < 4; dy += s.shiftStep) {
        for (int dx = -4; dx < 4; dx += s.shiftStep) {
            if (hasPixels) {
                ippiCopyReplicateBorder_8u_C3R(p.working.data, p.working.step, {w, h}, p.canvas.data,
                                               p.canvas.step, {w + 8, h + 8}, dy + 4, dx + 4);
                if (s.codec == TrialCodec::Jpeg) {
                    jpegRoundTrip(p.canvas.data, p.canvas.step, w + 8, h + 8, buffer.data(), buffer.capacity(),
                                  s.colourFlag, s.selector, s.quality);
                } else {
                    jp2RoundTrip(p.canvas.data, p.canvas.step, w + 8, h + 8, s.quality);
                }
                ippiConvert_8u32f_C3R(p.canvas.at(dx + 4, dy + 4), p.canvas.step, p.trial.data, p.trial.step, {w, h});
                ippiAdd_32f_C3IR(p.trial.data, p.trial.step, p.accumulator.data, p.accumulator.step, {w, h});
            }
            ++count;
        }
    }
    return count;
}

}  // namespace

TrialSettings trialSettingsFrom(int quality, int mode, int shiftStep, TrialCodec codec) {
    TrialSettings s;
    s.codec = codec;
    s.quality = quality & 255;
    s.colourFlag = ((mode >> 4) & 15) == 0 ? 1 : 0;
    s.selector = mode & 15;
    s.shiftStep = shiftStep;
    return s;
}

int trialCount(int shiftStep) {
    if (shiftStep < 1) return 0;
    const int perAxis = shiftStep >= 8 ? 1 : (8 + shiftStep - 1) / shiftStep;
    return perAxis * perAxis;
}

bool StreamBuffer::allocate(int64_t bytes) {
    release();
    if (bytes < 0 || bytes > INT32_MAX) return false;
    // A zero-byte request still yields a block, so that "no room" stays the
    // only reason for a null result.
    data_ = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(std::max<int64_t>(bytes, 1))));
    if (data_ == nullptr) return false;
    capacity_ = static_cast<int>(bytes);
    return true;
}

int averageShiftedTrials(const SampleBuffer& in, const TrialSettings& settings, AveragingPlanes& planes,
                         StreamBuffer& stream) {
    prepareAveraging(in, planes);
    if (!allocateStreamBuffer(planes, stream)) return 0;
    return runTrials(planes, stream, settings);
}

void scaleAverage(ImgPlane32f3& accumulator, int count, bool is16) {
    const float s = static_cast<float>((is16 ? 128.0 : 1.0) / static_cast<double>(count));
    const float scale[3] = {s, s, s};
    ippiMulC_32f_C3IR(scale, accumulator.data, accumulator.step, {accumulator.width, accumulator.height});
}

void writeBack(const ImgPlane32f3& accumulator, const SampleBuffer& out) {
    const float maxValue = out.is16 != 0 ? 32767.0f : 255.0f;
    if (out.width <= 0) return;  // no samples, however many rows
    for (int y = 0; y < out.height; ++y) {
        const float* src = accumulator.row(y);
        for (int x = 0; x < out.width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const float v = src[3 * x + c];
                // Below 0 and NaN give 0; above the maximum the maximum; else truncation.
                int sample = 0;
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
