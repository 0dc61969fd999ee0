// One row of the oriented sharpening in a single pass. In: the float filter
// input around the row, a kernel set, the gain settings and (with the
// base/detail split) the base row. Out: the row's inner pixels of the plane,
// each the sum over the pairs of gain x even response, rounded to 16 bits and
// added to the base with saturation.
//
// Per pixel this is exactly what the whole-plane steps compute: each response
// is the double sum of its taps in kernel order, rounded once to single; then,
// in single precision and in this order, gain = |e| + |o|, gain - threshold,
// gain x scale, the lower clamp (NaN with its sign bit set included), the upper
// clamp (other NaNs), acc = acc + gain x e, pair after pair from acc = +0; the
// result is rounded to nearest with ties to even and saturated to 16 bits.
// Fusing the steps only keeps the data in registers: no operation is dropped,
// reordered or contracted, so every variant returns the generic bits.
#pragma once

#include <cstdint>

#include "dejpeg/orient_kernels.h"
#include "frame/primitives.h"

// The double-precision kernel values the vector variants multiply with, for
// groups of four pairs: value (group g, tap t, kernel q) at [(g * taps + t) * 8 + q],
// q = 2p for the even and 2p + 1 for the odd kernel of pair 4g + p; t runs row
// by row over the kernel. The set's pair count must be a multiple of 4.
struct OrientTaps {
    static constexpr int kPairsPerGroup = 4;
    static constexpr int kKernelsPerGroup = 2 * kPairsPerGroup;
    double values[8 * 2 * 9 * 9];  // room for the largest set

    explicit OrientTaps(const OrientKernelSet& set);
};

struct OrientRow {
    const float* input;  // filter input at the row's first output pixel
    int inputStep;       // its row step in bytes
    OrientKernelSet set;
    const OrientTaps* taps;
    float threshold;
    float scale;
    float minGain;
    float maxGain;
    const int16_t* base;  // base row at the first output pixel, or null (no split)
    int16_t* out;         // plane row at the first output pixel
    int n;                // output pixels
};

using OrientRowKernel = void (*)(const OrientRow& row);

void orientRowGeneric(const OrientRow& row);
void orientRowAvx2(const OrientRow& row);
void orientRowFma(const OrientRow& row);
void orientRowAvx512(const OrientRow& row);

// The kernel of the primitive variant the dispatch runs now.
OrientRowKernel orientRowKernel();
