// Integer Gaussian kernels and the separable 9-tap blur of 16-bit planes.
#include "sharpen/gauss_blur.h"

#include <cmath>
#include <limits>

#include "frame/primitives.h"

namespace {

constexpr int kTaps = 9;
constexpr int kAnchor = kTaps / 2;

// A pass runs when its sigma, widened to double, is above the double 0.4, so
// 0.4f (0.400000006) runs and NaN never does.
bool passRuns(float sigma) { return static_cast<double>(sigma) > 0.4; }

}  // namespace

int gaussKernel16(int taps, int32_t* kernel, float sigma) {
    if (taps <= 0 || kernel == nullptr) return 0;
    const int centre = taps / 2;
    const double sigma2 = static_cast<double>(sigma) * static_cast<double>(sigma);
    int64_t sum = 0;
    for (int i = 0; i < taps; ++i) {
        const double x = static_cast<double>(i) - centre;
        double v = 512.0 * std::exp(-0.5 * (x * x) / sigma2);
        // The centre weight is exp(0) = 1 for every sigma; this also keeps a
        // sigma of 0 or NaN from producing 0/0 there. NaN elsewhere gives 0.
        if (i == centre) v = 512.0;
        if (!(v >= 0.0)) v = 0.0;
        kernel[i] = static_cast<int32_t>(v);  // v lies in [0, 512]: truncation is defined
        sum += kernel[i];
    }
    // Only absurd tap counts could leave the 32-bit range.
    return sum > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(sum);
}

int gaussBlur16s(ImgPlane16s1& plane, float sigmaX, float sigmaY) {
    const bool vertical = passRuns(sigmaY);
    const bool horizontal = passRuns(sigmaX);
    if (!vertical && !horizontal) return 0;

    const int w = plane.width;
    const int h = plane.height;
    ImgPlane16s1 work(plane.reuse);
    planeAlloc16s1(work, w, h);
    // The work plane starts as a copy, so the rows the vertical taps cannot
    // reach carry the plane's own values into the horizontal pass. Where the
    // vertical pass runs it writes every row but the kAnchor (4) rows at the
    // top and the 4 at the bottom, so only those edge rows are copied.
    const bool verticalRuns = vertical && h > 2 * kAnchor;
    if (verticalRuns) {
        ippiCopy_16s_C1R(plane.data, plane.step, work.data, work.step, {w, kAnchor});
        ippiCopy_16s_C1R(plane.row(h - kAnchor), plane.step, work.row(h - kAnchor), work.step, {w, kAnchor});
    } else {
        ippiCopy_16s_C1R(plane.data, plane.step, work.data, work.step, {w, h});
    }

    int32_t kernel[kTaps];
    if (verticalRuns) {
        const int divisor = gaussKernel16(kTaps, kernel, sigmaY);
        ippiFilterColumn_16s_C1R(plane.row(kAnchor), plane.step, work.row(kAnchor), work.step,
                                 {w, h - 2 * kAnchor}, kernel, kTaps, kAnchor, divisor);
    }
    if (horizontal) {
        if (w > 2 * kAnchor) {
            const int divisor = gaussKernel16(kTaps, kernel, sigmaX);
            ippiFilterRow_16s_C1R(work.at(kAnchor, 0), work.step, plane.at(kAnchor, 0), plane.step,
                                  {w - 2 * kAnchor, h}, kernel, kTaps, kAnchor, divisor);
        }
    } else {
        ippiCopy_16s_C1R(work.data, work.step, plane.data, plane.step, {w, h});
    }
    return 1;
}
