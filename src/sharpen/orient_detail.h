// One row of the oriented sharpening in a single pass. In: the filter input
// rows around the row (16-bit samples widened to double), a kernel set, the
// gain settings and (with the base/detail split) the base row. Out: the row's
// inner pixels of the plane, each the sum over the pairs of gain x even
// response, rounded to 16 bits and added to the base with saturation.
//
// Per pixel this is exactly what the whole-plane primitives compute step by
// step (the tests' reference, tests/support/stepwise_sharpen.h): each response
// is the double sum of its taps, rounded once to single; then, in single
// precision and in this order, gain = |e| + |o|, gain - threshold, gain x
// scale, the lower clamp (NaN with its sign bit set included), the upper clamp
// (other NaNs), acc = acc + gain x e, pair after pair from acc = +0; the result
// is rounded to nearest with ties to even and saturated to 16 bits. The single
// precision steps are neither reordered nor contracted.
//
// The double sums run in kernel order, except where every partial sum is
// exact in double (exactSums): then any order gives the same sum, and the
// vector kernels add the two mirrored taps of each point-symmetric kernel
// first (x(p) + x(-p) for the even kernel, x(p) - x(-p) for the odd one, both
// exact for 16-bit samples), which halves the multiplications.
#pragma once

#include <cstdint>

#include "sharpen/orient_kernels.h"
#include "frame/primitives.h"

// The double-precision kernel values the vector kernels multiply with, in
// groups of four pairs: value (group g, tap t, kernel q) at
// [(g * taps + t) * 8 + q], q = 2p for the even and 2p + 1 for the odd kernel
// of pair 4g + p; t runs row by row over the kernel. The set's pair count must
// be a multiple of 4.
struct OrientTaps {
    static constexpr int kPairsPerGroup = 4;
    static constexpr int kKernelsPerGroup = 2 * kPairsPerGroup;
    double values[8 * 2 * 9 * 9];  // room for the largest set
    // True when every even kernel is point-symmetric and every odd kernel
    // point-antisymmetric, value for value.
    bool mirrored;
    // Every partial sum of every response is exact in double when no input
    // sample's magnitude exceeds this (primExactSumLimit over the set's
    // kernels; the samples are whole numbers).
    double exactUpTo;

    explicit OrientTaps(const OrientKernelSet& set);
};

struct OrientRow {
    const double* const* rows;  // rows[j]: input row y + anchor - j at the first output pixel
    bool exactSums;             // no sample of the rows exceeds taps->exactUpTo in magnitude
    OrientKernelSet set;
    const OrientTaps* taps;
    float threshold;
    float scale;
    float minGain;
    float maxGain;
    const int16_t* base;  // base row at the first output pixel, or null (no split)
    int16_t* out;         // plane row at the first output pixel
    int n;                // output pixels
    // For kernels that read window slots (fillSlots set), rows[j] once more as
    // slots at the first output pixel, or null (then they read rows).
    const double* const* slots = nullptr;
    // slots[0] itself when the kernel is to write it from rows[0] as it goes
    // (from pixel -anchor to pixel n - 8 + anchor, all that a row reads);
    // null when slots[0] is written already.
    double* newestSlots = nullptr;
};

// Window slots: slot p is 64-byte aligned and holds the row's 8 doubles from
// pixel p on, so that a register of 8 pixels from any pixel is one aligned
// load (an unaligned one spans two cache lines, and costs about twice as much
// where the loads are the bottleneck). Slot p is at slots + kOrientSlotDoubles x p.
constexpr int kOrientSlotDoubles = 8;

// One variant's kernels: the row, the widening of a 16-bit row to double that
// returns the largest magnitude among its samples, and, where the row is
// faster reading window slots, the writing of a widened row's n - 7 slots
// (null elsewhere; these kernels also write the newest row's slots
// themselves, see OrientRow::newestSlots).
struct OrientRowKernels {
    void (*row)(const OrientRow& row);
    double (*widen)(const int16_t* src, double* dst, int n);
    void (*fillSlots)(const double* src, double* slots, int n) = nullptr;
};

extern const OrientRowKernels kOrientGeneric;
extern const OrientRowKernels kOrientAvx2;
extern const OrientRowKernels kOrientFma;
extern const OrientRowKernels kOrientAvx512;

// The kernels of the primitive variant the dispatch runs now.
const OrientRowKernels& orientKernelsNow();
