// Shifted re-compression averaging: the part of the artifact removal that both
// deJpeg and deJpeg_Sharpen run. The image is reduced to 8-bit samples, placed
// on a canvas 8 pixels wider and higher at every trial offset (and so at every
// phase of the codec's 8x8 block grid), compressed and decoded, read back and
// summed; the sum is scaled to the average and written into the caller's
// buffer with clamping and truncation.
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

// The work planes of one call, declared in allocation order so that they are
// released newest first: canvas, trial plane, accumulator, working copy.
struct AveragingPlanes {
    ImgPlane8u3 working;
    ImgPlane32f3 accumulator;
    ImgPlane32f3 trial;
    ImgPlane8u3 canvas;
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

// Steps 1 to 4: prepares the planes, obtains the stream buffer and runs every
// trial. Returns the trial count, or 0 when the stream buffer cannot be
// allocated (the caller's buffer is then untouched). shiftStep is at least 1.
int averageShiftedTrials(const SampleBuffer& in, const TrialSettings& settings, AveragingPlanes& planes,
                         StreamBuffer& stream);

// Step 5's scaling: accumulator x 1/count (128/count for 16-bit samples).
void scaleAverage(ImgPlane32f3& accumulator, int count, bool is16);

// Step 6: clamps to 0..255 (0..32767), truncates and stores every sample.
void writeBack(const ImgPlane32f3& accumulator, const SampleBuffer& out);
