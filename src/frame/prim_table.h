// Internal table of the vectorised plane primitives. Each entry works on one
// row (or one run of output pixels) whose arguments the dispatcher has already
// checked; the dispatcher walks the rows. One table per variant (generic, AVX2,
// FMA, AVX-512); all give the same bits for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "frame/primitives.h"

struct PrimTable {
    // d[i] = a[i] op b[i]; d may be a (in place). "op" rounds once to single.
    using Binary = void (*)(const float* a, const float* b, float* d, int n);
    // d[i] = a[i] op c
    using WithConst = void (*)(const float* a, float c, float* d, int n);

    Binary add;
    Binary sub;
    Binary mul;
    Binary div;  // with the zero / NaN divisor rule of ippiDiv_32f_C1IR
    WithConst addC;
    WithConst mulC;
    Binary absDiff;
    WithConst absDiffC;
    void (*thresholdGT)(float* d, int n, float t);
    void (*set1)(float value, float* d, int n);

    // One output row of n pixels of a float filter: src points at the source
    // pixel at the position of d[0]; tap (j, i) reads the pixel anchor.x - i
    // columns and anchor.y - j rows away, taps row by row. Row and column
    // filters are the kernel shapes n x 1 and 1 x n.
    void (*filter2D)(const float* src, int srcStep, float* d, int n, const float* k, RoiSize kSize,
                     RoiPoint anchor);

    // One output row of n pixels of a 16-bit filter: d[x] = round half away
    // from zero, saturated, of the double sum over i of (double)w[i] *
    // src[x + (anchor - i) * tapStride], taps in order. tapStride is 1 for a
    // row filter and the source row step in elements for a column filter; w
    // holds the single-precision weights kernel[i] / divisor. paired: the
    // weights are symmetric (w[i] == w[taps - 1 - i]) and every partial sum is
    // exact in double for every 16-bit input, so any order gives the same sum;
    // a kernel may then add each mirrored pair of samples first (exactly, in
    // integers) and multiply once. The generic kernel ignores it.
    void (*filter16s)(const int16_t* src, std::ptrdiff_t tapStride, int16_t* d, int n, const float* w, int taps,
                      int anchor, bool paired);
    // d[i] = saturate(b[i] - a[i]).
    void (*sub16s)(const int16_t* a, const int16_t* b, int16_t* d, int n);

    // One output row of the 3x3 maximum (dilate) and minimum (erode): src
    // points at the source pixel at the position of d[0].
    void (*dilate3x3)(const float* src, int srcStep, float* d, int n);
    void (*erode3x3)(const float* src, int srcStep, float* d, int n);

    // Channel moves along one row of n pixels, s and d pointing at the channel:
    // out of three channels d[i] = s[3i]; into three channels d[3i] = s[i]
    // (the other two channels of d keep their bits).
    void (*c3c1f)(const float* s, float* d, int n);
    void (*c1c3f)(const float* s, float* d, int n);
    void (*c3c1s)(const int16_t* s, int16_t* d, int n);
    void (*c1c3s)(const int16_t* s, int16_t* d, int n);
};

// The tables themselves: constant data, valid before any code runs. Each
// vector table runs only where the processor and the operating system support
// its instructions (primCpuRuns).
extern const PrimTable kPrimGenericTable;
extern const PrimTable kPrimAvx2Table;    // AVX2
extern const PrimTable kPrimFmaTable;     // AVX2 and FMA
extern const PrimTable kPrimAvx512Table;  // AVX-512 F, BW, DQ and VL, with AVX2 and FMA

// Whether this processor, and the operating system's saving of the vector
// registers (XCR0), let the variant run. Always true for Generic.
bool primCpuRuns(PrimVariant variant);
// The variant's table, or null when this processor cannot run it.
const PrimTable* primVariantTable(PrimVariant variant);

// The largest magnitude m such that, for whole-number inputs of magnitude at
// most m, every partial sum of their products with one kernel's weights is
// exact in double, in any order of the terms. w holds `kernels` kernels of
// `taps` weights one after another; the bound holds for each of them. Every
// product is a multiple of the smallest weight's last place u (a single with
// frexp exponent e has its last place at 2^(e - 24)), every partial sum is at
// most m times the largest sum of |w| of a kernel, and multiples of u below
// 2^53 u are exact in double; the sum of |w| is enlarged by a margin far above
// its own rounding error. +infinity when every weight is 0; 0 when a weight is
// not finite.
// A float filter with any kernel, row by row through the selected variant's
// filter2D kernel, after the region and kernel checks. The row and column
// filters are kernels of one row and of one column.
int primFilterRows(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi, const float* kernel,
                   RoiSize kSize, RoiPoint anchor);

double primExactSumLimit(const float* w, int taps, int kernels = 1);

// Whether 16-bit filter weights are symmetric (w[i] == w[taps - 1 - i]) and
// every partial sum of their products with 16-bit samples is exact in double,
// in any order (primExactSumLimit reaches 32768): the condition for the
// filter16s kernels' pairing.
bool primPairedSumsExact16(const float* w, int taps);

// Test and benchmark seam: routes the dispatch through the given variant.
// Returns false (and changes nothing) when the processor cannot run it. The
// library itself selects once, at load, through primSelectVariant.
bool primUseVariant(PrimVariant variant);
// The variant the dispatch currently runs.
PrimVariant primCurrentVariant();

// ---- helpers shared by the primitive files ------------------------------------
// Static, so that the copy inside a vector file (compiled for its instruction
// set) is never the one the linker hands to the generic code.

// Status of one region argument: kPrimOk, or the error the primitive returns
// without touching anything.
static inline int primCheckRegion(const void* p, int step, RoiSize roi) {
    if (p == nullptr) return kPrimNullPtrErr;
    if (roi.width < 1 || roi.height < 1) return kPrimSizeErr;
    if (step <= 0) return kPrimStepErr;
    return kPrimOk;
}

// The same for two or three regions: the first failing argument's status.
static inline int primCheckRegions(const void* a, int aStep, const void* b, int bStep, RoiSize roi) {
    const int s = primCheckRegion(a, aStep, roi);
    return s != kPrimOk ? s : primCheckRegion(b, bStep, roi);
}
static inline int primCheckRegions(const void* a, int aStep, const void* b, int bStep, const void* c, int cStep,
                                   RoiSize roi) {
    const int s = primCheckRegions(a, aStep, b, bStep, roi);
    return s != kPrimOk ? s : primCheckRegion(c, cStep, roi);
}

// Row y of a region that starts at base with the given byte step.
template <typename T>
static inline T* primRow(T* base, int step, int y) {
    using Byte = typename std::conditional<std::is_const<T>::value, const uint8_t, uint8_t>::type;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(base) + static_cast<std::ptrdiff_t>(step) * y);
}
