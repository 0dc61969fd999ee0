// Scalar steps of the single-pass oriented sharpening, shared by the generic
// row kernel and the tails of the vector ones (each file compiles its own copy:
// everything here is static). In: the responses of one pair at one pixel, or
// the finished sum. Out: the updated sum, or the output sample.
#pragma once

#include "dejpeg/orient_detail.h"
#include "frame/prim_arith.h"

namespace orient {

// acc + gain x e for one pair, the gain chain in its single-precision steps.
static inline float addPair(float acc, float e, float o, const OrientRow& r) {
    float gain = prim::addF(prim::absF(e), prim::absF(o));
    gain = prim::subF(gain, r.threshold);
    gain = prim::mulF(gain, r.scale);
    gain = prim::thresholdLT(gain, r.minGain);
    gain = prim::thresholdGT(gain, r.maxGain);
    return prim::addF(acc, prim::mulF(gain, e));
}

// The sum rounded to 16 bits, plus the base with saturation when there is one.
static inline int16_t finish(float acc, const int16_t* base, int x) {
    const int16_t detail = prim::toInt16(acc);
    return base == nullptr ? detail : prim::saturate16(detail + base[x]);
}

// Output pixel x of the row, every pair through the generic filter code.
static inline int16_t pixel(const OrientRow& r, int x) {
    const OrientKernelSet& s = r.set;
    const RoiSize k{s.size, s.size};
    const RoiPoint a{s.anchor, s.anchor};
    float acc = 0.0f;
    for (int p = 0; p < s.pairs; ++p) {
        const float e = prim::filterPixel(r.input + x, r.inputStep, s.even(p), k, a);
        const float o = prim::filterPixel(r.input + x, r.inputStep, s.odd(p), k, a);
        acc = addPair(acc, e, o, r);
    }
    return finish(acc, r.base, x);
}

}  // namespace orient
