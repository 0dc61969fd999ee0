// Cores of the two artifact-removal exports; the exported C functions forward
// their arguments unchanged to these.
#pragma once

#include "frame/planes.h"

int deJpegCore(int is16, void* image, int pixelStep, int rowStride, int width, int height, int quality, int mode,
               int shiftStep, int useJpeg2000);

int deJpegSharpenCore(int is16, void* image, int pixelStep, int rowStride, int width, int height, int quality,
                      int mode, int shiftStep, const float* noiseLevel, const float* maxGain);

// The sharpening stage of deJpeg_Sharpen. The gate holds when some scale's
// maximum gain is above 1.0 or its noise level above 0.05 (NaN never holds).
bool sharpenGateOpen(const float* noiseLevel, const float* maxGain);
// Sharpens each channel of the integer plane (the average rounded to whole
// numbers) at the three scales, in place, through one channel plane.
void sharpenChannels(ImgPlane16s3& integer, const float* noiseLevel, const float* maxGain, bool is16);
