// Cores of the two artifact-removal exports; the exported C functions forward
// their arguments unchanged to these.
#pragma once

int deJpegCore(int is16, void* image, int pixelStep, int rowStride, int width, int height, int quality, int mode,
               int shiftStep, int useJpeg2000);

int deJpegSharpenCore(int is16, void* image, int pixelStep, int rowStride, int width, int height, int quality,
                      int mode, int shiftStep, const float* noiseLevel, const float* maxGain);
