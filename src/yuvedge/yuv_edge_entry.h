// Edge enhancement entry: the body of the exported pmYUVEdgeRGB.
//
// In:  the caller's interleaved RGB samples (8-bit, or 16-bit for any non-zero
//      is16), its geometry and the enhancement settings.
// Out: the same buffer, enhanced in place; returns 1. MemoryException leaves
//      it with the buffer unchanged and every plane released.
#pragma once

int pmYUVEdgeRGBCore(int is16, void* image, int rowStride, int width, int height, double lumaGain,
                     double lumaEps, double lumaSmoothX, double lumaSmoothY, double lumaEdgeGain,
                     double chromaSmoothX, double chromaSmoothY, int chromaShiftX, int chromaShiftY,
                     double guideSmoothX, double guideSmoothY, double guideThreshold, int spareParam);

// Settings given as doubles are held in single precision: nearest single,
// ties to even; beyond the single range an infinity; NaN stays NaN.
float toSingle(double value);
