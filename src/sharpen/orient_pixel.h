// Scalar steps of the single-pass oriented sharpening, shared by the generic
// kernels and the tails of the vector ones. Every function here is static, so
// each file compiles its own copy for its own instruction set; none of them
// calls a function the linker could share between files (no std::max: its
// out-of-line copies are weak symbols). In: the input rows and a pixel, or the
// responses of one pair, or the finished sum. Out: a response, the updated
// sum, or the output sample.
#pragma once

#include <cstdlib>

#include "sharpen/orient_detail.h"
#include "frame/prim_arith.h"

namespace orient {

// The larger of a and b (a when neither is larger), as std::max gives it.
static inline int maxOf(int a, int b) { return a < b ? b : a; }
static inline double maxOf(double a, double b) { return a < b ? b : a; }

// Response of one kernel at pixel x: double sum of the taps in kernel order,
// rounded once to single (as the float filters' prim::filterPixel does).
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
        acc = addPair(acc, response(r, orientEven(r.set, p), x), response(r, orientOdd(r.set, p), x), r);
    }
    const int16_t detail = prim::toInt16(acc);
    return r.base == nullptr ? detail : prim::saturate16(detail + r.base[x]);
}

// Widens n samples to double; returns the largest magnitude (0 when n is 0).
static inline double widen(const int16_t* src, double* dst, int n, int from = 0) {
    int largest = 0;
    for (int i = from; i < n; ++i) {
        dst[i] = static_cast<double>(src[i]);
        largest = maxOf(largest, std::abs(static_cast<int>(src[i])));
    }
    return static_cast<double>(largest);
}

}  // namespace orient
