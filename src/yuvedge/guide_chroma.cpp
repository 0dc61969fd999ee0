// Luma-guided chroma (see guide_chroma.h).
#include "yuvedge/guide_chroma.h"

#include <cmath>
#include <cstdlib>

#include "frame/prim_arith.h"
#include "frame/primitives.h"
#include "yuvedge/gauss7.h"
#include "yuvedge/plane_ops.h"

namespace {

// A (2rx + 1) x (2ry + 1) window plane. Radii beyond the 32-bit sizing range
// fail like any other allocation; a negative radius gives a negative side,
// which the allocation refuses.
void allocWindow(ImgPlane32f1& p, long long rx, long long ry) {
    if (rx >= kGuideRadiusTooLarge || ry >= kGuideRadiusTooLarge || rx <= -kGuideRadiusTooLarge ||
        ry <= -kGuideRadiusTooLarge) {
        throw MemoryException();
    }
    planeAlloc32f1(p, static_cast<int>(2 * rx + 1), static_cast<int>(2 * ry + 1));
}

// Wt(i + rx, j + ry) = 1 + 0.3 (|i| + |j|) / (rx + ry), in double, rounded to
// single; rx + ry passes through single precision first.
void fillWeights(ImgPlane32f1& wt, int rx, int ry) {
    const double denom = static_cast<double>(static_cast<float>(rx + ry));
    for (int j = -ry; j <= ry; ++j) {
        float* row = wt.row(j + ry);
        for (int i = -rx; i <= rx; ++i) {
            const int dist = std::abs(i) + std::abs(j);
            row[i + rx] = static_cast<float>(static_cast<double>(dist) * 0.3 / denom + 1.0);
        }
    }
}

// The window of the guide at (x0, y0) into Wn, then Er = |Wn - c| x Wt: the
// absolute difference to a constant, then the product with the weights. Rows
// narrower than a vector register (the usual windows of a few pixels) take one
// scalar pass with the primitives' single-precision steps and operand order,
// in place of a copy and two primitive calls per pixel, whose per-row overhead
// would dominate; wider rows take the primitives. Both give the same bits.
void windowError(const ImgPlane32f1& guide, int x0, int y0, float c, const ImgPlane32f1& weights,
                 ImgPlane32f1& window, ImgPlane32f1& err) {
    constexpr int kScalarWidth = 16;
    if (window.width >= kScalarWidth) {
        const RoiSize win{window.width, window.height};
        ippiCopy_32f_C1R(guide.at(x0, y0), guide.step, window.data, window.step, win);
        ippiAbsDiffC_32f_C1R(window.data, window.step, err.data, err.step, win, c);
        ippiMul_32f_C1IR(weights.data, weights.step, err.data, err.step, win);
        return;
    }
    for (int j = 0; j < window.height; ++j) {
        const float* g = guide.at(x0, y0 + j);
        const float* wt = weights.row(j);
        float* wn = window.row(j);
        float* e = err.row(j);
        for (int i = 0; i < window.width; ++i) {
            wn[i] = g[i];
            e[i] = prim::mulF(prim::absF(prim::subF(wn[i], c)), wt[i]);
        }
    }
}

struct Pos {
    int x;
    int y;
};

// Position of the smallest element, row by row from the top-left, starting
// from 1e20 at (0, 0): only a strictly smaller value replaces the best, so the
// first of equal minima wins and NaN never does.
Pos smallestError(const ImgPlane32f1& er) {
    float best = 1e20f;
    Pos at{0, 0};
    for (int j = 0; j < er.height; ++j) {
        const float* row = er.row(j);
        for (int i = 0; i < er.width; ++i) {
            if (row[i] < best) {
                best = row[i];
                at = {i, j};
            }
        }
    }
    return at;
}

}  // namespace

long long guideRadius(float strength) {
    const double v = static_cast<double>(strength) + 0.4;
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(kGuideRadiusTooLarge)) return kGuideRadiusTooLarge;
    if (v <= -static_cast<double>(kGuideRadiusTooLarge)) return -kGuideRadiusTooLarge;
    return static_cast<long long>(v);  // truncation toward zero
}

int guideChroma(const GuideSettings& settings, const ImgPlane32f1& y, const ImgPlane32f1& u,
                const ImgPlane32f1& v, ImgPlane32f1& t1, ImgPlane32f1& t2) {
    const int w = y.width;
    const int h = y.height;
    planeFitTo(t1, w, h);
    planeFitTo(t2, w, h);

    // Guide Yg (smoothed luma) and deviation Dv = |Yg - Y|.
    ImgPlane32f1 guide(y.reuse);
    planeAlloc32f1(guide, w, h);
    ImgPlane32f1 dev(y.reuse);
    planeAlloc32f1(dev, w, h);
    planeCopyAll(y, guide);
    smoothPlane(guide, settings.smoothX, settings.smoothY);
    ippiAbsDiff_32f_C1R(guide.data, guide.step, y.data, y.step, dev.data, dev.step, {w, h});

    // Defaults: every pixel keeps its chroma.
    planeCopyResized(u, t1);
    planeCopyResized(v, t2);

    const long long rxl = guideRadius(settings.smoothX);
    const long long ryl = guideRadius(settings.smoothY);
    // A window wider or higher than the plane has no pixel to scan, so every
    // pixel keeps its chroma. Its planes and weights would only cost memory:
    // up to gigabytes, all touched by the weight fill, for a large strength on
    // a small image. Negative and unsizable radii still fail below.
    const bool sizable = rxl >= 0 && ryl >= 0 && rxl < kGuideRadiusTooLarge && ryl < kGuideRadiusTooLarge;
    if (sizable && (2 * rxl + 1 > w || 2 * ryl + 1 > h)) return 1;
    ImgPlane32f1 weights(y.reuse);
    allocWindow(weights, rxl, ryl);
    const int rx = static_cast<int>(rxl);
    const int ry = static_cast<int>(ryl);
    fillWeights(weights, rx, ry);
    ImgPlane32f1 window(y.reuse);
    allocWindow(window, rx, ry);
    ImgPlane32f1 err(y.reuse);
    allocWindow(err, rx, ry);

    const bool sameSize = u.width == w && u.height == h && v.width == w && v.height == h;
    if (!sameSize || w == 0 || h == 0) return 1;  // nothing to scan against
    for (int py = ry; py < h - ry; ++py) {
        const float* devRow = dev.row(py);
        for (int px = rx; px < w - rx; ++px) {
            if (!(devRow[px] > settings.threshold)) continue;
            windowError(guide, px - rx, py - ry, *y.at(px, py), weights, window, err);
            const Pos best = smallestError(err);
            *t1.at(px, py) = *u.at(px - rx + best.x, py - ry + best.y);
            *t2.at(px, py) = *v.at(px - rx + best.x, py - ry + best.y);
        }
    }
    return 1;  // err, window, weights, dev and guide are released newest first
}
