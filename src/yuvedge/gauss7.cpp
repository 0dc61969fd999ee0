// Tabulated 7-tap Gaussians and the separable in-place smoothing (gauss7.h).
#include "yuvedge/gauss7.h"

#include <cmath>

#include "frame/primitives.h"
#include "yuvedge/plane_ops.h"

// Row i: exp(-k^2 / (2 sigma^2)) at k = -3..3 for sigma = 0.5 + 0.1 i,
// normalised to sum 1, rounded to four decimals, stored as the nearest float.
// Rows are used as they are (their sums are 1 +- 0.0002).
const float gauss7Table[140] = {
    0.0000f, 0.0003f, 0.1065f, 0.7866f, 0.1065f, 0.0003f, 0.0000f,  // sigma 0.5
    0.0000f, 0.0026f, 0.1655f, 0.6638f, 0.1655f, 0.0026f, 0.0000f,  // sigma 0.6
    0.0001f, 0.0096f, 0.2054f, 0.5698f, 0.2054f, 0.0096f, 0.0001f,  // sigma 0.7
    0.0004f, 0.0219f, 0.2283f, 0.4987f, 0.2283f, 0.0219f, 0.0004f,  // sigma 0.8
    0.0017f, 0.0375f, 0.2391f, 0.4433f, 0.2391f, 0.0375f, 0.0017f,  // sigma 0.9
    0.0044f, 0.0540f, 0.2420f, 0.3991f, 0.2420f, 0.0540f, 0.0044f,  // sigma 1.0
    0.0088f, 0.0695f, 0.2402f, 0.3630f, 0.2402f, 0.0695f, 0.0088f,  // sigma 1.1
    0.0146f, 0.0831f, 0.2356f, 0.3333f, 0.2356f, 0.0831f, 0.0146f,  // sigma 1.2
    0.0215f, 0.0945f, 0.2296f, 0.3087f, 0.2296f, 0.0945f, 0.0215f,  // sigma 1.3
    0.0290f, 0.1038f, 0.2232f, 0.2880f, 0.2232f, 0.1038f, 0.0290f,  // sigma 1.4
    0.0366f, 0.1113f, 0.2167f, 0.2707f, 0.2167f, 0.1113f, 0.0366f,  // sigma 1.5
    0.0441f, 0.1172f, 0.2106f, 0.2560f, 0.2106f, 0.1172f, 0.0441f,  // sigma 1.6
    0.0513f, 0.1219f, 0.2049f, 0.2436f, 0.2049f, 0.1219f, 0.0513f,  // sigma 1.7
    0.0581f, 0.1257f, 0.1997f, 0.2330f, 0.1997f, 0.1257f, 0.0581f,  // sigma 1.8
    0.0644f, 0.1287f, 0.1950f, 0.2239f, 0.1950f, 0.1287f, 0.0644f,  // sigma 1.9
    0.0702f, 0.1311f, 0.1907f, 0.2161f, 0.1907f, 0.1311f, 0.0702f,  // sigma 2.0
    0.0755f, 0.1330f, 0.1869f, 0.2093f, 0.1869f, 0.1330f, 0.0755f,  // sigma 2.1
    0.0803f, 0.1346f, 0.1835f, 0.2034f, 0.1835f, 0.1346f, 0.0803f,  // sigma 2.2
    0.0847f, 0.1358f, 0.1804f, 0.1982f, 0.1804f, 0.1358f, 0.0847f,  // sigma 2.3
    0.0887f, 0.1369f, 0.1776f, 0.1937f, 0.1776f, 0.1369f, 0.0887f,  // sigma 2.4
};

int gauss7Index(double strength) {
    const double v = (strength - 0.54) * 10.0;
    // Clamp in double before converting, so no out-of-range conversion happens;
    // NaN fails the first test.
    if (!(v >= 1.0)) return 0;
    if (v >= 19.0) return 19;
    return static_cast<int>(v);  // truncation toward zero
}

const float* gauss7Kernel(double strength) { return gauss7Table + 7 * gauss7Index(strength); }

void gauss7ColumnPassFramed(const ImgPlane32f1& src, ImgPlane32f1& dst, const float* kernel) {
    const int w = src.width;
    const int h = src.height;
    if (w < 1 || h < 7) {
        planeCopyAll(src, dst);
        return;
    }
    ippiCopy_32f_C1R(src.row(0), src.step, dst.row(0), dst.step, {w, 3});
    ippiCopy_32f_C1R(src.row(h - 3), src.step, dst.row(h - 3), dst.step, {w, 3});
    ippiFilterColumn_32f_C1R(src.row(3), src.step, dst.row(3), dst.step, {w, h - 6}, kernel, 7, 3);
}

void gauss7RowPass(const ImgPlane32f1& src, ImgPlane32f1& dst, const float* kernel) {
    const int w = src.width;
    const int h = src.height;
    if (w < 7 || h < 1) return;
    ippiFilterRow_32f_C1R(src.at(3, 0), src.step, dst.at(3, 0), dst.step, {w - 6, h}, kernel, 7, 3);
}

int smoothPlane(ImgPlane32f1& p, float strengthX, float strengthY) {
    ImgPlane32f1 work(p.reuse);
    planeAlloc32f1(work, p.width, p.height);
    // Vertical pass into the work plane; the rows the taps cannot reach carry
    // p's values, and all of p when the pass is off.
    if (strengthAbove(strengthY, 0.4)) {
        gauss7ColumnPassFramed(p, work, gauss7Kernel(strengthY));
    } else {
        planeCopyAll(p, work);
    }
    // Horizontal pass back into p; its outer three columns keep p's values.
    if (strengthAbove(strengthX, 0.4)) {
        gauss7RowPass(work, p, gauss7Kernel(strengthX));
    } else {
        planeCopyAll(work, p);
    }
    return 1;
}
