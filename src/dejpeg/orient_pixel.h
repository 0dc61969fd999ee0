// Scalar steps of the single-pass oriented sharpening, shared by the generic
// kernels and the tails of the vector ones (each file compiles its own copy:
// everything here is static). In: the input rows and a pixel, or the
// responses of one pair, or the finished sum. Out: a response, the updated
// sum, or the output sample.
#pragma once

#include <algorithm>
#include <cstdlib>

#include "dejpeg/orient_detail.h"
#include "frame/prim_arith.h"

namespace orient {

// Response of one kernel at pixel x: double sum of the taps in kernel order,
// rounded once to single (as the float 2-D filter does).
static inline float response(const OrientRow& r, const float* k, int x) {
    const int n = r.set.size;
    double acc = 0.0;
    for (int j = 0; j < n; ++j) {
        const double* row = r.rows[j] + x + r.set.anchor;
        for (int i = 0; i < n; ++i) acc = prim::addF(acc, prim::mulF(static_cast<double>(k[j * n + i]), row[-i]));
    }
    return static_cast<float>(acc);
}

// acc + gain x e for one pair, the gain chain in its single-precision steps.
static inline float addPair(float acc, float e, float o, const OrientRow& r) {
    float gain = prim::addF(prim::absF(e), prim::absF(o));
    gain = prim::subF(gain, r.threshold);
    gain = prim::mulF(gain, r.scale);
    gain = prim::thresholdLT(gain, r.minGain);
    gain = prim::thresholdGT(gain, r.maxGain);
    return prim::addF(acc, prim::mulF(gain, e));
}

// Output pixel x of the row.
static inline int16_t pixel(const OrientRow& r, int x) {
    float acc = 0.0f;
    for (int p = 0; p < r.set.pairs; ++p) {
        acc = addPair(acc, response(r, r.set.even(p), x), response(r, r.set.odd(p), x), r);
    }
    const int16_t detail = prim::toInt16(acc);
    return r.base == nullptr ? detail : prim::saturate16(detail + r.base[x]);
}

// Widens n samples to double; returns the largest magnitude (0 when n is 0).
static inline double widen(const int16_t* src, double* dst, int n, int from = 0) {
    int largest = 0;
    for (int i = from; i < n; ++i) {
        dst[i] = static_cast<double>(src[i]);
        largest = std::max(largest, std::abs(static_cast<int>(src[i])));
    }
    return static_cast<double>(largest);
}

}  // namespace orient
