// Oriented sharpening: base/detail split, per-orientation gains from the even
// and odd kernel responses, and recombination of the inner region, either in
// one pass per row (orient_detail.h) or step by step through the whole-plane
// primitives.
#include "sharpen/sharpen.h"

#include <algorithm>

#include "sharpen/gauss_blur.h"
#include "sharpen/median_prefilter.h"
#include "sharpen/orient_detail.h"
#include "sharpen/orient_kernels.h"
#include "frame/primitives.h"

namespace {

constexpr int kFrame = 8;  // width of the border that is never written

// The work planes of one call, allocated in member order and released in the
// reverse order (ring first, detail last), also while an exception unwinds.
// The single pass uses detail, base and the ring; the step-by-step path uses
// the first seven. Both paths allocate all eight, so a call needs and may fail
// on the same memory whichever runs.
struct SharpenPlanes {
    ImgPlane16s1 detail;  // plane - base; at the end the rounded weighted sum
    ImgPlane16s1 base;    // blurred copy of the plane
    ImgPlane32f1 input;   // filter input as float
    ImgPlane32f1 acc;     // sum of gain x even response
    ImgPlane32f1 even;
    ImgPlane32f1 odd;
    ImgPlane32f1 gain;
    // The single pass's filter input: one row of w doubles (2w floats) per
    // kernel row, reused as the rows move down.
    ImgPlane32f1 ring;

    SharpenPlanes(int w, int h, int kernelRows) {
        planeAlloc16s1(detail, w, h);
        planeAlloc16s1(base, w, h);
        planeAlloc32f1(input, w, h);
        planeAlloc32f1(acc, w, h);
        planeAlloc32f1(even, w, h);
        planeAlloc32f1(odd, w, h);
        planeAlloc32f1(gain, w, h);
        // 2w fits: the 16-bit planes of w x (more than 16) samples exist.
        planeAlloc32f1(ring, 2 * w, kernelRows);
    }
};

// The split is made unless blurSigma[0], widened, is below the double 0.2;
// a NaN therefore makes it.
bool splitMade(float sigmaX) { return !(static_cast<double>(sigmaX) < 0.2); }

template <typename P>
auto inner(const P& p) {
    return p.at(kFrame, kFrame);
}

// Adds gain_k x even_k of one kernel pair to the accumulator over the inner
// region.
void accumulatePair(SharpenPlanes& wp, const OrientKernelSet& set, int k, RoiSize roi, float threshold,
                    float scale, float minGain, float maxGain) {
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

// The inner region through the whole-plane primitives, pair after pair, then
// the recombination.
void sharpenSteps(ImgPlane16s1& plane, SharpenPlanes& wp, const OrientKernelSet& set, bool split, float threshold,
                  float scale, float minGain, float maxGain) {
    const RoiSize whole{plane.width, plane.height};
    const RoiSize roi{plane.width - 2 * kFrame, plane.height - 2 * kFrame};
    ippiSet_32f_C1R(0.0f, wp.acc.data, wp.acc.step, whole);
    for (int k = 0; k < set.pairs; ++k) accumulatePair(wp, set, k, roi, threshold, scale, minGain, maxGain);
    if (split) {
        ippiConvert_32f16s_C1R(wp.acc.data, wp.acc.step, wp.detail.data, wp.detail.step, whole);
        ippiAdd_16s_C1RSfs(inner(wp.detail), wp.detail.step, inner(wp.base), wp.base.step, inner(plane),
                           plane.step, roi, 0);
    } else {
        ippiConvert_32f16s_C1R(inner(wp.acc), wp.acc.step, inner(plane), plane.step, roi);
    }
}

// The inner region row by row in one pass. Input row r (of the detail, or of
// the plane itself) is widened into the ring when the first output row that
// reads it comes up, which is never after output row r itself is written.
void sharpenFused(ImgPlane16s1& plane, const SharpenPlanes& wp, const OrientKernelSet& set, bool split,
                  float threshold, float scale, float minGain, float maxGain) {
    const ImgPlane16s1& source = split ? wp.detail : plane;
    const OrientTaps taps(set);
    const OrientRowKernels& kernels = orientKernelsNow();
    const int n = set.size;
    const int a = set.anchor;
    const double* rows[9];
    double largest[9];  // per ring slot, the row's largest magnitude
    OrientRow row{rows, false, set, &taps, threshold, scale, minGain, maxGain, nullptr, nullptr,
                  plane.width - 2 * kFrame};
    auto slot = [&](int r) { return reinterpret_cast<double*>(wp.ring.row(r % n)); };
    for (int r = kFrame - a; r < kFrame + a; ++r) largest[r % n] = kernels.widen(source.row(r), slot(r), plane.width);
    for (int y = kFrame; y < plane.height - kFrame; ++y) {
        const int newest = y + a;
        largest[newest % n] = kernels.widen(source.row(newest), slot(newest), plane.width);
        double window = 0.0;
        for (int j = 0; j < n; ++j) {
            rows[j] = slot(y + a - j) + kFrame;
            window = std::max(window, largest[(y + a - j) % n]);
        }
        row.exactSums = window <= taps.exactUpTo;
        row.base = split ? wp.base.at(kFrame, y) : nullptr;
        row.out = plane.at(kFrame, y);
        kernels.row(row);
    }
}

}  // namespace

int sharpenOriented(ImgPlane16s1& plane, const float* blurSigma, int medianMode, float noiseThreshold,
                    float normFactor, float maxGain, float minGain, int orientations, SharpenPath path) {
    const int w = plane.width;
    const int h = plane.height;
    if (w <= 2 * kFrame || h <= 2 * kFrame || blurSigma == nullptr) return 0;
    if (noiseThreshold < 1e-20f && static_cast<double>(normFactor) < 0.5) return 0;
    const OrientKernelSet set = orientKernelSet(orientations);
    if (set.values == nullptr) return 0;

    SharpenPlanes wp(w, h, set.size);
    if (medianMode >= 1 && medianMode <= 4) medianPrefilter16s(plane, medianMode);

    const RoiSize whole{w, h};
    const bool split = splitMade(blurSigma[0]);
    if (split) {
        planeCopy16s(plane, wp.base);
        gaussBlur16s(wp.base, blurSigma[0], blurSigma[1]);
        ippiSub_16s_C1RSfs(wp.base.data, wp.base.step, plane.data, plane.step, wp.detail.data, wp.detail.step,
                           whole, 0);
    }
    // The product of the two singles is exact in double; its reciprocal is
    // rounded to single (a zero product gives an infinity).
    const float scale = static_cast<float>(1.0 / (static_cast<double>(noiseThreshold) * normFactor));
    if (path == SharpenPath::Steps) {
        planeTo32f(split ? wp.detail : plane, wp.input);
        sharpenSteps(plane, wp, set, split, noiseThreshold, scale, minGain, maxGain);
    } else {
        sharpenFused(plane, wp, set, split, noiseThreshold, scale, minGain, maxGain);
    }
    return 1;
}
