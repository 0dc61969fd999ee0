// The oriented sharpening step by step (see stepwise_sharpen.h).
#include "support/stepwise_sharpen.h"

#include "frame/primitives.h"
#include "sharpen/gauss_blur.h"
#include "sharpen/median_prefilter.h"
#include "sharpen/orient_kernels.h"
#include "support/c1_primitives.h"

namespace stepwise {
namespace {

constexpr int kFrame = 8;  // width of the border that is never written

struct Planes {
    ImgPlane16s1 detail;  // plane - base; at the end the rounded weighted sum
    ImgPlane16s1 base;    // blurred copy of the plane
    ImgPlane32f1 input;   // filter input as float
    ImgPlane32f1 acc;     // sum of gain x even response
    ImgPlane32f1 even;
    ImgPlane32f1 odd;
    ImgPlane32f1 gain;
};

template <typename P>
auto inner(const P& p) {
    return p.at(kFrame, kFrame);
}

// Adds gain_k x even_k of one kernel pair to the accumulator over the inner
// region.
void accumulatePair(Planes& wp, const OrientKernelSet& set, int k, RoiSize roi, float threshold, float scale,
                    float minGain, float maxGain) {
    const RoiSize ksize{set.size, set.size};
    const RoiPoint anchor{set.anchor, set.anchor};
    float* even = inner(wp.even);
    float* odd = inner(wp.odd);
    float* gain = inner(wp.gain);
    ippiFilter_32f_C1R(inner(wp.input), wp.input.step, even, wp.even.step, roi, orientEven(set, k), ksize, anchor);
    ippiFilter_32f_C1R(inner(wp.input), wp.input.step, odd, wp.odd.step, roi, orientOdd(set, k), ksize, anchor);
    ippiAbs_32f_C1R(even, wp.even.step, gain, wp.gain.step, roi);
    ippiAbs_32f_C1IR(odd, wp.odd.step, roi);
    ippiAdd_32f_C1IR(odd, wp.odd.step, gain, wp.gain.step, roi);
    ippiSubC_32f_C1IR(threshold, gain, wp.gain.step, roi);
    ippiMulC_32f_C1IR(scale, gain, wp.gain.step, roi);
    // Lower clamp first: it also catches a NaN with the sign bit set, such as
    // (0 - 0) x inf; the upper clamp catches the others.
    ippiThreshold_LT_32f_C1IR(gain, wp.gain.step, roi, minGain);
    ippiThreshold_GT_32f_C1IR(gain, wp.gain.step, roi, maxGain);
    ippiAddProduct_32f_C1IR(gain, wp.gain.step, even, wp.even.step, inner(wp.acc), wp.acc.step, roi);
}

}  // namespace

int sharpenOriented(ImgPlane16s1& plane, const float* blurSigma, int medianMode, float noiseThreshold,
                    float normFactor, float maxGain, float minGain, int orientations) {
    const int w = plane.width;
    const int h = plane.height;
    if (w <= 2 * kFrame || h <= 2 * kFrame || blurSigma == nullptr) return 0;
    if (noiseThreshold < 1e-20f && static_cast<double>(normFactor) < 0.5) return 0;
    const OrientKernelSet set = orientKernelSet(orientations);
    if (set.values == nullptr) return 0;

    Planes wp;
    planeAlloc16s1(wp.detail, w, h);
    planeAlloc16s1(wp.base, w, h);
    planeAlloc32f1(wp.input, w, h);
    planeAlloc32f1(wp.acc, w, h);
    planeAlloc32f1(wp.even, w, h);
    planeAlloc32f1(wp.odd, w, h);
    planeAlloc32f1(wp.gain, w, h);
    if (medianMode >= 1 && medianMode <= 4) medianPrefilter16s(plane, medianMode);

    const RoiSize whole{w, h};
    const RoiSize roi{w - 2 * kFrame, h - 2 * kFrame};
    // The split is made unless blurSigma[0], widened, is below the double 0.2
    // (a NaN makes it).
    const bool split = !(static_cast<double>(blurSigma[0]) < 0.2);
    if (split) {
        planeCopy16s(plane, wp.base);
        gaussBlur16s(wp.base, blurSigma[0], blurSigma[1]);
        ippiSub_16s_C1RSfs(wp.base.data, wp.base.step, plane.data, plane.step, wp.detail.data, wp.detail.step,
                           whole, 0);
    }
    const float scale = static_cast<float>(1.0 / (static_cast<double>(noiseThreshold) * normFactor));
    planeTo32f(split ? wp.detail : plane, wp.input);

    ippiSet_32f_C1R(0.0f, wp.acc.data, wp.acc.step, whole);
    for (int k = 0; k < set.pairs; ++k) accumulatePair(wp, set, k, roi, noiseThreshold, scale, minGain, maxGain);
    if (split) {
        ippiConvert_32f16s_C1R(wp.acc.data, wp.acc.step, wp.detail.data, wp.detail.step, whole);
        ippiAdd_16s_C1RSfs(inner(wp.detail), wp.detail.step, inner(wp.base), wp.base.step, inner(plane), plane.step,
                           roi, 0);
    } else {
        ippiConvert_32f16s_C1R(inner(wp.acc), wp.acc.step, inner(plane), plane.step, roi);
    }
    return 1;
}

}  // namespace stepwise
