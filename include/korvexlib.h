/* korvexlib: restoration of photographs damaged by lossy compression.
 *
 * A host calls one of three functions on its own interleaved RGB buffer
 * (8-bit samples, or 16-bit samples with a meaningful range of 0..32767).
 * Each works in place and returns an int. Distances (pixelStep, rowStride)
 * count samples, not bytes, and may be negative.
 *
 * When a work plane cannot be allocated the call leaves with a C++ exception
 * of type MemoryException (derived from BException); the caller's buffer is
 * then unchanged. C++ hosts catch it by type; the classes are declared below.
 */
#ifndef KORVEXLIB_H
#define KORVEXLIB_H

#if defined(_WIN32) && (defined(_M_IX86) || defined(__i386__))
#define KORVEX_CALL __cdecl
#else
#define KORVEX_CALL
#endif

#if defined(KORVEX_BUILDING_LIBRARY) && !defined(_WIN32)
#define KORVEX_API __attribute__((visibility("default")))
#else /* the Windows module exports through its module-definition file */
#define KORVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Shifted re-compression averaging. Returns the number of trials averaged
 * (64, 16, 9, 4 or 1 for shiftStep 1, 2, 3, 4..7, 8+), or 0 when the
 * compressed-data buffer cannot be allocated or shiftStep is below 1. */
KORVEX_API int KORVEX_CALL deJpeg(int is16, void* image, int pixelStep, int rowStride,
                                  int width, int height, int quality, int mode,
                                  int shiftStep, int useJpeg2000);

/* deJpeg with the JPEG codec, then three-scale orientation-adaptive
 * sharpening when some maxGain[k] > 1.0 or noiseLevel[k] > 0.05. Both
 * arrays hold three floats, indexed by scale (blur sigma 4, 2, 1). */
KORVEX_API int KORVEX_CALL deJpeg_Sharpen(int is16, void* image, int pixelStep, int rowStride,
                                          int width, int height, int quality, int mode,
                                          int shiftStep, const float* noiseLevel,
                                          const float* maxGain);

/* Luma edge steepening and chroma smoothing, shift and luma guidance in
 * float YUV planes. Always returns 1; spareParam is not used. */
KORVEX_API int KORVEX_CALL pmYUVEdgeRGB(int is16, void* image, int rowStride, int width, int height,
                                        double lumaGain, double lumaEps, double lumaSmoothX,
                                        double lumaSmoothY, double lumaEdgeGain,
                                        double chromaSmoothX, double chromaSmoothY,
                                        int chromaShiftX, int chromaShiftY,
                                        double guideSmoothX, double guideSmoothY,
                                        double guideThreshold, int spareParam);

#ifdef __cplusplus
} /* extern "C" */

/* Base of the exceptions the library raises. Carries no data. */
class BException {
public:
    /* Keeps the class abstract; nothing calls it. */
    virtual void anchor() = 0;
};

/* Raised when a work plane cannot be allocated. Thrown by value. */
class MemoryException : public BException {
public:
    void anchor() override {}
};
#endif /* __cplusplus */

#endif /* KORVEXLIB_H */
