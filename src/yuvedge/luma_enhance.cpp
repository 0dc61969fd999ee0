// Luma edge enhancement of the edge processor.
//
// In:  the luma plane and the processor's luma settings.
// Out: the enhanced luma in the result plane,
//      T = S + (lumaGain + c) * (L - S), c = lumaEdgeGain * r,
//      r = min(Mx - L, L - Mn) / (G' + lumaEps),
//      with S the Gaussian base of L (L itself on a 3-pixel frame), Mx and Mn
//      the 3x3 extremes of L and G' the smoothed local range Mx - Mn; and the
//      processor's smoothed (S), detail (L - S) and ratio (r) planes.
#include <cmath>
#include <cstdint>

#include "frame/primitives.h"
#include "yuvedge/edge_proc.h"
#include "yuvedge/gauss7.h"
#include "yuvedge/plane_ops.h"

namespace {

// trunc(size * scale) as a plane side. A side that is NaN or beyond the int
// range names no plane that could be allocated.
int scaledSide(int size, double scale) {
    const double v = std::trunc(static_cast<double>(size) * scale);
    if (!(v >= static_cast<double>(INT32_MIN) && v <= static_cast<double>(INT32_MAX))) throw MemoryException();
    return static_cast<int>(v);
}

bool hasSize(const ImgPlane32f1& p, int w, int h) { return p.width == w && p.height == h; }

RoiSize sizeOf(const ImgPlane32f1& p) { return {p.width, p.height}; }

// ratio(x, y) := the nearer of the two distances; ties and NaN take distToMin.
void nearerExtreme(const ImgPlane32f1& distToMax, const ImgPlane32f1& distToMin, ImgPlane32f1& ratio) {
    for (int y = 0; y < ratio.height; ++y) {
        const float* a = distToMax.row(y);
        const float* b = distToMin.row(y);
        float* d = ratio.row(y);
        for (int x = 0; x < ratio.width; ++x) d[x] = a[x] < b[x] ? a[x] : b[x];
    }
}

// dst := the 3x3 maximum (dilate) or minimum of src inside, src on the
// outermost ring.
void extremes3x3(const ImgPlane32f1& src, ImgPlane32f1& dst, bool maximum) {
    const RoiSize inner{src.width - 2, src.height - 2};
    if (maximum) {
        ippiDilate3x3_32f_C1R(src.at(1, 1), src.step, dst.at(1, 1), dst.step, inner);
    } else {
        ippiErode3x3_32f_C1R(src.at(1, 1), src.step, dst.at(1, 1), dst.step, inner);
    }
    planeCopyFrame(src, dst, 1, 1);
}

}  // namespace

int YuvEdgeProc::enhanceLuma(const ImgPlane32f1& src, ImgPlane32f1& result) {
    // Working size and working luma L.
    ImgPlane32f1 lum(src.reuse);
    int w = src.width;
    int h = src.height;
    if (std::fabs(scaleX - 1.0) > 0.0001 || std::fabs(scaleY - 1.0) > 0.0001) {
        w = scaledSide(src.width, scaleX);
        h = scaledSide(src.height, scaleY);
        planeAlloc32f1(lum, w, h);
        ippiResize_32f_C1R(src.data, sizeOf(src), src.step, lum.data, lum.step, {w, h}, scaleX, scaleY,
                           kInterCubic);
    } else {
        planeAlloc32f1(lum, w, h);
        planeCopyAll(src, lum);
    }
    workWidth = w;
    workHeight = h;
    // The member planes come from the same reuse scope as the source.
    smoothed.bindReuse(src.reuse);
    detail.bindReuse(src.reuse);
    ratio.bindReuse(src.reuse);
    planeFitTo(result, w, h);
    planeFitTo(smoothed, w, h);
    planeFitTo(detail, w, h);
    planeFitTo(ratio, w, h);
    if (lum.data == nullptr) return 1;  // no pixels: nothing to compute
    const RoiSize roi{w, h};

    if (w < 3 || h < 3) {
        // Too small for the 3x3 extremes and the 3-pixel frame: the luma
        // stays as it is (S = L, D = 0, r = 0).
        planeCopyAll(lum, smoothed);
        ippiSet_32f_C1R(0.0f, detail.data, detail.step, roi);
        ippiSet_32f_C1R(0.0f, ratio.data, ratio.step, roi);
        planeCopyAll(lum, result);
        return 1;
    }

    // Base S: vertical pass through the result plane, horizontal pass into
    // smoothed, each only where its gate opens; L on the 3-pixel frame.
    if (strengthAbove(lumaSmoothY, 0.4)) {
        gauss7ColumnPassFramed(lum, result, gauss7Kernel(lumaSmoothY));
    } else {
        planeCopyAll(lum, result);
    }
    if (strengthAbove(lumaSmoothX, 0.4)) {
        gauss7RowPass(result, smoothed, gauss7Kernel(lumaSmoothX));
    } else {
        planeCopyAll(result, smoothed);
    }
    planeCopyFrame(lum, smoothed, 3, 3);

    // Detail D = L - S.
    ippiSub_32f_C1R(smoothed.data, smoothed.step, lum.data, lum.step, detail.data, detail.step, roi);

    // Local extremes and range G = Mx - Mn.
    ImgPlane32f1 mn(src.reuse);
    planeAlloc32f1(mn, w, h);
    ImgPlane32f1 mx(src.reuse);
    planeAlloc32f1(mx, w, h);
    extremes3x3(lum, mx, true);
    extremes3x3(lum, mn, false);
    ImgPlane32f1 range(src.reuse);
    planeAlloc32f1(range, w, h);
    ippiSub_32f_C1R(mn.data, mn.step, mx.data, mx.step, range.data, range.step, roi);

    // Range smoothing with twice the strengths, no gate: vertical through the
    // result plane, horizontal back into G (its outer columns stay unsmoothed).
    gauss7ColumnPassFramed(range, result, gauss7Kernel(2.0 * static_cast<double>(lumaSmoothY)));
    gauss7RowPass(result, range, gauss7Kernel(2.0 * static_cast<double>(lumaSmoothX)));

    // Distances to the extremes, the nearer one, and the ratio to G' + eps.
    ippiSub_32f_C1IR(lum.data, lum.step, mx.data, mx.step, roi);
    ippiSub_32f_C1IR(mn.data, mn.step, lum.data, lum.step, roi);
    nearerExtreme(mx, lum, ratio);
    ippiAddC_32f_C1IR(lumaEps, range.data, range.step, roi);
    ippiDiv_32f_C1IR(range.data, range.step, ratio.data, ratio.step, roi);

    combineLuma(result);
    return 1;  // range, mx, mn and lum are released newest first
}

int YuvEdgeProc::combineLuma(ImgPlane32f1& result) {
    const int w = workWidth;
    const int h = workHeight;
    planeFitTo(result, w, h);
    if (!hasSize(ratio, w, h) || !hasSize(detail, w, h) || !hasSize(smoothed, w, h)) return 1;
    const RoiSize roi{w, h};
    ippiMulC_32f_C1R(ratio.data, ratio.step, lumaEdgeGain, result.data, result.step, roi);
    if (maxFactor < 99.0f) ippiThreshold_GT_32f_C1IR(result.data, result.step, roi, maxFactor);
    ippiAddC_32f_C1IR(lumaGain, result.data, result.step, roi);
    ippiMul_32f_C1IR(detail.data, detail.step, result.data, result.step, roi);
    ippiAdd_32f_C1IR(smoothed.data, smoothed.step, result.data, result.step, roi);
    return 1;
}
