// Shifted re-compression averaging (see shifted_average.h).
#include "dejpeg/shifted_average.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "dejpeg/trial_rows.h"
#include "frame/prim_arith.h"

namespace {

// First sample of row y of the caller's buffer.
template <typename Sample>
Sample* sampleRow(const SampleBuffer& b, int y) {
    return static_cast<Sample*>(b.image) + static_cast<std::ptrdiff_t>(y) * b.rowStride;
}

// 8-bit value of a caller's sample: 16-bit samples v become min(v >> 7, 255).
inline uint8_t eightBit(uint8_t v) { return v; }
inline uint8_t eightBit(uint16_t v) { return static_cast<uint8_t>(std::min(v >> 7, 255)); }

// Row y of the image as 8-bit samples. Pixels packed three samples apart
// form one run of samples, which the compiler turns into vector code.
template <typename Sample>
void readRowOf(const SampleBuffer& in, int y, uint8_t* dst) {
    // Held in locals: the byte stores below could otherwise alias `in`.
    const Sample* src = sampleRow<const Sample>(in, y);
    const int width = in.width;
    const std::ptrdiff_t pixelStep = in.pixelStep;
    if (pixelStep == 3) {
        for (int i = 0; i < 3 * width; ++i) dst[i] = eightBit(src[i]);
        return;
    }
    for (int x = 0; x < width; ++x) {
        const Sample* px = src + x * pixelStep;
        for (int c = 0; c < 3; ++c) dst[3 * x + c] = eightBit(px[c]);
    }
}

void readRow(const SampleBuffer& in, int y, uint8_t* dst) {
    if (in.is16 != 0) {
        readRowOf<uint16_t>(in, y, dst);
    } else {
        readRowOf<uint8_t>(in, y, dst);
    }
}

// The working copy in the middle of the padded plane, every border pixel a
// copy of the nearest edge pixel, every corner block a copy of the corner.
void readPadded(const SampleBuffer& in, ImgPlane8u3& padded) {
    const int w = in.width;
    const int h = in.height;
    for (int y = 0; y < h; ++y) {
        uint8_t* image = padded.at(kPadding, kPadding + y);
        readRow(in, y, image);
        for (int x = 0; x < kPadding; ++x) {
            std::memcpy(padded.at(x, kPadding + y), image, 3);
            std::memcpy(padded.at(kPadding + w + x, kPadding + y), image + 3 * (w - 1), 3);
        }
    }
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(w + 2 * kPadding);
    for (int y = 0; y < kPadding; ++y) {
        std::memcpy(padded.row(y), padded.row(kPadding), rowBytes);
        std::memcpy(padded.row(kPadding + h + y), padded.row(kPadding + h - 1), rowBytes);
    }
}

// Byte size of the canvas a trial codes: (w + 8) x (h + 8) 8-bit pixels, the
// row step rounded up to 32. Raises MemoryException where no plane of that
// size could exist (a side or a byte size past the 32-bit range, a negative
// side of a nonzero area), as the canvas's allocation would.
int64_t canvasBytes(int w, int h) {
    if (w > INT32_MAX - 8 || h > INT32_MAX - 8) throw MemoryException();
    const int64_t cw = static_cast<int64_t>(w) + 8;
    const int64_t ch = static_cast<int64_t>(h) + 8;
    if (cw * ch == 0) return 0;
    const int64_t step = (3 * cw + 31) / 32 * 32;
    if (cw < 0 || ch < 0 || step > INT32_MAX || step * ch > INT32_MAX) throw MemoryException();
    return step * ch;
}

// Allocates the planes in their order, zeroes the sums and reads the image.
void prepare(const SampleBuffer& in, const TrialSettings& s, AveragingPlanes& p) {
    const int w = in.width;
    const int h = in.height;
    planeAlloc16s3(p.sums, w, h);
    for (int y = 0; y < p.sums.height && p.sums.data != nullptr; ++y) {
        std::memset(p.sums.row(y), 0, 6 * static_cast<std::size_t>(w));
    }
    if (w <= 0 || h <= 0) return;  // nothing to pad or to code
    planeAlloc8u3(p.padded, w + 2 * kPadding, h + 2 * kPadding);
    readPadded(in, p.padded);
    if (s.codec == TrialCodec::Jpeg) planeAlloc8u3(p.batch, w + 8, kTrialsSideBySide * kDecodedBatchRows);
}

// Runs every trial into the sums; returns the trial count.
int runTrials(AveragingPlanes& p, const StreamBuffer& stream, const TrialSettings& s) {
    // An image without pixels never fills the canvas; its trials are counted
    // but the codec is not run on a canvas that holds nothing.
    if (p.sums.width > 0 && p.sums.height > 0) {
        for (int dy = -4; dy < 4; dy += s.shiftStep) {
            if (s.codec == TrialCodec::Jpeg) {
                runJpegTrialRow(p, stream, s, dy);
            } else {
                runJp2TrialRow(p, s, dy);
            }
        }
    }
    return trialCount(s.shiftStep);
}

// Clamped, truncated sample: 0 below 0 and for NaN, the maximum above it.
// Written as the two selects that processors have as maximum and minimum
// instructions (with their NaN rule), so that whole rows become vector code.
int sampleOf(float v, float maxValue) {
    const float low = v > 0.0f ? v : 0.0f;
    return static_cast<int>(low < maxValue ? low : maxValue);
}

// Stores sampleOf(valueOf(element)) for every sample of the plane, packed
// pixels as one run of samples.
template <typename Sample, typename ValueOf>
void storeRows(const ImgPlane16s3& plane, const SampleBuffer& out, float maxValue, ValueOf valueOf) {
    // Held in locals: the sample stores below could otherwise alias `out`.
    const int width = out.width;
    const int height = out.height;
    const std::ptrdiff_t pixelStep = out.pixelStep;
    for (int y = 0; y < height; ++y) {
        const int16_t* src = plane.row(y);
        Sample* dst = sampleRow<Sample>(out, y);
        if (pixelStep == 3) {
            for (int i = 0; i < 3 * width; ++i) dst[i] = static_cast<Sample>(sampleOf(valueOf(src[i]), maxValue));
            continue;
        }
        for (int x = 0; x < width; ++x) {
            Sample* px = dst + x * pixelStep;
            for (int c = 0; c < 3; ++c) px[c] = static_cast<Sample>(sampleOf(valueOf(src[3 * x + c]), maxValue));
        }
    }
}

template <typename ValueOf>
void storeSamples(const ImgPlane16s3& plane, const SampleBuffer& out, ValueOf valueOf) {
    if (out.width <= 0) return;  // no samples, however many rows
    if (out.is16 != 0) {
        storeRows<uint16_t>(plane, out, 32767.0f, valueOf);
    } else {
        storeRows<uint8_t>(plane, out, 255.0f, valueOf);
    }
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
    const int64_t streamBytes = canvasBytes(in.width, in.height);
    prepare(in, settings, planes);
    if (!stream.allocate(streamBytes)) return 0;
    return runTrials(planes, stream, settings);
}

float averageScale(int count, bool is16) {
    return static_cast<float>((is16 ? 128.0 : 1.0) / static_cast<double>(count));
}

void writeAverage(const ImgPlane16s3& sums, int count, const SampleBuffer& out) {
    const float s = averageScale(count, out.is16 != 0);
    storeSamples(sums, out, [s](int16_t sum) { return static_cast<float>(sum) * s; });
}

void roundAverage(ImgPlane16s3& sums, int count, bool is16) {
    const float s = averageScale(count, is16);
    for (int y = 0; y < sums.height && sums.data != nullptr; ++y) {
        int16_t* row = sums.row(y);
        for (int i = 0; i < 3 * sums.width; ++i) row[i] = prim::toInt16(static_cast<float>(row[i]) * s);
    }
}

void writeWhole(const ImgPlane16s3& values, const SampleBuffer& out) {
    storeSamples(values, out, [](int16_t v) { return static_cast<float>(v); });
}
