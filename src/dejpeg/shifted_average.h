// Shifted re-compression averaging: the part of the artifact removal that both
// deJpeg and deJpeg_Sharpen run.
//
// In:  the caller's samples, the codec settings and the offset step.
// Out: per sample, the sum of the image's trials: the image reduced to 8-bit
//      samples, placed on a canvas 8 pixels wider and higher at every trial
//      offset (and so at every phase of the codec's 8x8 block grid), coded,
//      decoded and read back from the window where it was placed. Then either
//      the average (sum x 1/count, or 128/count for 16-bit samples, as the
//      nearest single-precision number, the product in single precision)
//      clamped and truncated into the caller's buffer, or, for the
//      sharpening, that average rounded to whole numbers in place.
//
// How the trials run. Trial values are whole numbers 0..255, so the sums
// (at most 64 x 255 = 16320) are held exactly in 16-bit integers and reach
// single precision only once, when scaled. Every trial canvas is a window of
// one copy of the image padded by 8 replicated pixels on each side: the
// canvas of offset (dx, dy) is the padded copy from pixel (4 - dx, 4 - dy) on,
// which the codec reads in place. The decoded rows never form a canvas: they
// are added into the sums a batch at a time, the JPEG trials of one dy side
// by side (trial_rows.h). A trial whose cycle fails contributes the canvas as
// the cycle left it: the rows decoded before the failure, and the placed
// image (the working copy) for every row after them.
//
// Work of one call, in allocation order:
//   sums     16-bit, three channels, width x height       6 bytes a pixel
//   padded   8-bit, three channels, (width + 16) x (height + 16)
//   batch    8-bit, three channels, (width + 8) x (8 x 16): the decoded rows
//            of up to 8 JPEG trials (not made for the JPEG 2000 cycle)
//   stream   C-heap block of the canvas's byte size: (row step of a
//            (width + 8)-pixel 8-bit plane) x (height + 8); obtained for
//            either codec
// An image without pixels gets only the stream block: there is nothing to
// pad or to code, but the canvas it would have had must still be a valid
// plane size. The stream block is freed before the write-back; the sharpening
// of deJpeg_Sharpen rounds the sums in place, so they serve as its integer
// plane, and adds one 16-bit channel plane of its own.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "frame/planes.h"

// The caller's interleaved buffer. Distances count samples and may be negative;
// sample c of pixel (x, y) is element y * rowStride + x * pixelStep + c.
struct SampleBuffer {
    int is16;
    void* image;
    int pixelStep;
    int rowStride;
    int width;
    int height;
};

enum class TrialCodec { Jpeg, Jpeg2000 };

struct TrialSettings {
    TrialCodec codec;
    int quality;     // low byte handed to the codec cycle
    int colourFlag;  // 1: YCbCr coding, 0: R, G, B coded without transform
    int selector;    // chroma subsampling selector of the JPEG cycle (0..15)
    int shiftStep;   // at least 1
};

// Derives the JPEG cycle's settings from deJpeg's quality, mode and shiftStep.
TrialSettings trialSettingsFrom(int quality, int mode, int shiftStep, TrialCodec codec);

// Number of trials for a shiftStep of at least 1: ceil(8 / shiftStep) squared.
int trialCount(int shiftStep);

// Replicated pixels on each side of the padded working copy: the largest
// distance from the image to a trial canvas's far edge.
constexpr int kPadding = 8;

// Decoded JPEG rows per batch: one 16-row MCU row, the most the codec
// delivers in one call; and the most trials that run side by side (one dy).
constexpr int kDecodedBatchRows = 16;
constexpr int kTrialsSideBySide = 8;

// The work planes of one call, declared in allocation order so that they are
// released newest first.
struct AveragingPlanes {
    ImgPlane16s3 sums;
    ImgPlane8u3 padded;
    ImgPlane8u3 batch;
};

// The C-heap block that carries one trial's JPEG stream; freed on every path.
class StreamBuffer {
public:
    StreamBuffer() = default;
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;
    ~StreamBuffer() { release(); }
    // False when the C heap has no room.
    bool allocate(int64_t bytes);
    void release() {
        std::free(data_);
        data_ = nullptr;
        capacity_ = 0;
    }
    uint8_t* data() const { return data_; }
    int capacity() const { return capacity_; }

private:
    uint8_t* data_ = nullptr;
    int capacity_ = 0;
};

// Allocates the planes, reads the working copy, obtains the stream buffer
// and runs every trial into planes.sums. Returns the trial count, or 0 when
// the stream buffer cannot be allocated (the caller's buffer is then
// untouched). shiftStep is at least 1.
int averageShiftedTrials(const SampleBuffer& in, const TrialSettings& settings, AveragingPlanes& planes,
                         StreamBuffer& stream);

// Scale of the average: 1/count, or 128/count for 16-bit samples, as the
// nearest single-precision number.
float averageScale(int count, bool is16);

// deJpeg's write-back: every sample float(sum) x averageScale, in single
// precision; 0 below 0, the maximum (255 or 32767) above it, else truncated.
void writeAverage(const ImgPlane16s3& sums, int count, const SampleBuffer& out);

// The sharpening's start: every sum becomes float(sum) x averageScale rounded
// to the nearest whole number, ties to even, saturated to -32768..32767.
void roundAverage(ImgPlane16s3& sums, int count, bool is16);

// The write-back of whole numbers: each clamped to 0 .. the maximum.
void writeWhole(const ImgPlane16s3& values, const SampleBuffer& out);
