// The artifact removal step by step, as a reference for the trial loop: the
// image reduced to 8 bits in a working copy; for every offset the whole canvas
// placed with replicated edges, coded and decoded in place, its window
// converted to a float trial plane and added into a float accumulator; the
// accumulator scaled by 1/count (128/count) and, for deJpeg_Sharpen with its
// gate open, converted to a 16-bit integer plane with rounding, sharpened and
// converted back; then clamped and truncated into the caller's buffer.
//
// Same arguments and results as deJpeg and deJpeg_Sharpen, without the
// failure paths of allocation (every plane is simply allocated).
#pragma once

#include <cstdint>

namespace stepwise {

int deJpeg(int is16, void* image, int pixelStep, int rowStride, int width, int height, int quality, int mode,
           int shiftStep, int useJpeg2000);

int deJpegSharpen(int is16, void* image, int pixelStep, int rowStride, int width, int height, int quality,
                  int mode, int shiftStep, const float* noiseLevel, const float* maxGain);

}  // namespace stepwise
