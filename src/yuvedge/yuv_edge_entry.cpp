// Edge enhancement entry (see yuv_edge_entry.h) and the export pmYUVEdgeRGB.
//
// Samples are scaled to floats (2^-15 for 16-bit, 2^-8 for 8-bit), converted
// to Y, U, V planes, run through the edge processor, converted back, scaled by
// 32768 or 256, clamped and truncated into the caller's buffer. Every work
// plane is allocated before the buffer is written; locals are declared in
// allocation order so that every path, also an exception, releases them newest
// first: processor, V, U, Y, YUV triple, RGB plane.
#include "yuvedge/yuv_edge_entry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "frame/primitives.h"
#include "korvexlib.h"
#include "yuvedge/edge_proc.h"
#include "yuvedge/yuv_planes.h"

namespace {

constexpr float kScaleIn16 = 0.000030517578125f;  // 2^-15
constexpr float kScaleIn8 = 0.00390625f;          // 2^-8
constexpr float kScaleOut16 = 32768.0f;
constexpr float kScaleOut8 = 256.0f;

// Interleaved samples of every pixel into the float RGB plane, times scale.
template <typename Sample>
void readSamples(const Sample* image, std::ptrdiff_t rowStride, float scale, ImgPlane32f3& rgb) {
    if (rgb.data == nullptr) return;  // no pixels
    const int n = 3 * rgb.width;
    for (int r = 0; r < rgb.height; ++r) {
        const Sample* src = image + static_cast<std::ptrdiff_t>(r) * rowStride;
        float* dst = rgb.row(r);
        for (int i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]) * scale;
    }
}

// value * scale clamped to 0..maxValue and truncated; NaN gives 0.
template <typename Sample>
void writeSamples(const ImgPlane32f3& rgb, float scale, float maxValue, Sample* image, std::ptrdiff_t rowStride) {
    if (rgb.data == nullptr) return;  // no pixels
    const int n = 3 * rgb.width;
    for (int r = 0; r < rgb.height; ++r) {
        const float* src = rgb.row(r);
        Sample* dst = image + static_cast<std::ptrdiff_t>(r) * rowStride;
        for (int i = 0; i < n; ++i) {
            const float v = src[i] * scale;
            Sample out = 0;
            if (v < 0.0f) {
                out = 0;
            } else if (v > maxValue) {
                out = static_cast<Sample>(maxValue);
            } else if (v >= 0.0f) {
                out = static_cast<Sample>(v);  // truncation toward zero
            }
            dst[i] = out;
        }
    }
}

// dst := src over the smaller of the two sizes (the planes are the call's
// size; the run never changes them with the entry's settings).
void copyPlaneData(const float* src, int srcStep, int srcW, int srcH, float* dst, int dstStep, int dstW, int dstH) {
    ippiCopy_32f_C1R(src, srcStep, dst, dstStep, {std::min(srcW, dstW), std::min(srcH, dstH)});
}

}  // namespace

float toSingle(double value) {
    // Half a unit in the last place above the largest single: from there on
    // the nearest single (ties to even) is infinity.
    constexpr double kRoundsToInfinity = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (value >= kRoundsToInfinity) return INFINITY;
    if (value <= -kRoundsToInfinity) return -INFINITY;
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(value);  // NaN stays NaN
}

int pmYUVEdgeRGBCore(int is16, void* image, int rowStride, int width, int height, double lumaGain,
                     double lumaEps, double lumaSmoothX, double lumaSmoothY, double lumaEdgeGain,
                     double chromaSmoothX, double chromaSmoothY, int chromaShiftX, int chromaShiftY,
                     double guideSmoothX, double guideSmoothY, double guideThreshold, int spareParam) {
    (void)spareParam;  // never read
    const bool wide = is16 != 0;
    // The stages allocate and release planes of the image's size one after
    // another; within this call a released block serves the next such plane.
    // The call's planes are bound to the scope, and every stage binds its
    // work planes to the plane it works on.
    PlaneReuseScope reuse;

    ImgPlane32f3 rgb(&reuse);
    planeAlloc32f3(rgb, width, height);
    ImgPlanes3 yuv;
    planes3Alloc32f(yuv, width, height);
    if (wide) {
        readSamples(static_cast<const uint16_t*>(image), rowStride, kScaleIn16, rgb);
    } else {
        readSamples(static_cast<const uint8_t*>(image), rowStride, kScaleIn8, rgb);
    }

    ImgPlane32f1 planes[3] = {ImgPlane32f1(&reuse), ImgPlane32f1(&reuse), ImgPlane32f1(&reuse)};  // Y, U, V
    for (ImgPlane32f1& p : planes) planeAlloc32f1(p, width, height);
    const ImgRegion whole{0, 0, width, height};
    rgbToYuvPlanes(whole, rgb, yuv);
    for (int k = 0; k < 3; ++k) {
        copyPlaneData(yuv.plane(k), yuv.step, width, height, planes[k].data, planes[k].step, planes[k].width,
                      planes[k].height);
    }

    {
        YuvEdgeProc proc(1.5f, 1.5f, 0.01f, 1.0, 1.0);
        proc.lumaGain = toSingle(lumaGain);
        proc.lumaEps = toSingle(lumaEps);
        proc.lumaSmoothX = toSingle(lumaSmoothX);
        proc.lumaSmoothY = toSingle(lumaSmoothY);
        proc.lumaEdgeGain = toSingle(lumaEdgeGain);
        proc.chromaSmoothX = toSingle(chromaSmoothX);
        proc.chromaSmoothY = toSingle(chromaSmoothY);
        proc.chromaShiftX = chromaShiftX;
        proc.chromaShiftY = chromaShiftY;
        proc.guideSmoothX = toSingle(guideSmoothX);
        proc.guideSmoothY = toSingle(guideSmoothY);
        proc.guideThreshold = toSingle(guideThreshold);
        proc.runEdgeProc(planes[0], planes[1], planes[2]);

        for (int k = 0; k < 3; ++k) {
            copyPlaneData(planes[k].data, planes[k].step, planes[k].width, planes[k].height, yuv.plane(k),
                          yuv.step, width, height);
        }
        yuvPlanesToRgb(whole, yuv, rgb);

        if (wide) {
            writeSamples(rgb, kScaleOut16, 32767.0f, static_cast<uint16_t*>(image), rowStride);
        } else {
            writeSamples(rgb, kScaleOut8, 255.0f, static_cast<uint8_t*>(image), rowStride);
        }
    }  // the processor goes first, then V, U, Y, the triple and the RGB plane
    return 1;
}

extern "C" KORVEX_API int KORVEX_CALL pmYUVEdgeRGB(int is16, void* image, int rowStride, int width, int height,
                                                   double lumaGain, double lumaEps, double lumaSmoothX,
                                                   double lumaSmoothY, double lumaEdgeGain, double chromaSmoothX,
                                                   double chromaSmoothY, int chromaShiftX, int chromaShiftY,
                                                   double guideSmoothX, double guideSmoothY, double guideThreshold,
                                                   int spareParam) {
    return pmYUVEdgeRGBCore(is16, image, rowStride, width, height, lumaGain, lumaEps, lumaSmoothX, lumaSmoothY,
                            lumaEdgeGain, chromaSmoothX, chromaSmoothY, chromaShiftX, chromaShiftY, guideSmoothX,
                            guideSmoothY, guideThreshold, spareParam);
}
