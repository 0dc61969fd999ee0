// Dispatch of the vectorised plane primitives: each public primitive checks its
// arguments, then walks the rows of its region and hands every row to the
// kernel of the selected variant. The variant table starts as the generic one
// (constant data, so it is valid before anything runs) and is switched once,
// at load, by primSelectVariant.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "frame/prim_arith.h"
#include "frame/prim_table.h"

namespace {

// Every public primitive reads this table on each row. It starts at the generic table, which is
// constant data and so valid before primSelectVariant runs, and primUseVariant is the only code
// that writes it. primCurrentVariant tells the variant by comparing this pointer with the four
// table addresses.
const PrimTable* g_prim = &kPrimGenericTable;

// d = a op b, row by row.
int binaryRows(PrimTable::Binary op, const float* a, int aStep, const float* b, int bStep, float* d, int dStep,
               RoiSize roi) {
    // The two sources and the target are checked against the same roi before any row is handed
    // over, so a failing check returns its status with the target untouched.
    const int status = primCheckRegions(a, aStep, b, bStep, d, dStep, roi);
    if (status != kPrimOk) return status;
    for (int y = 0; y < roi.height; ++y) {
        // Row y of each plane is found from that plane's own step, so the three planes may have
        // different strides. The kernel only sees one row of roi.width elements at a time.
        op(primRow(a, aStep, y), primRow(b, bStep, y), primRow(d, dStep, y), roi.width);
    }
    return kPrimOk;
}

// d = a op c, row by row.
int constRows(PrimTable::WithConst op, const float* a, int aStep, float c, float* d, int dStep, RoiSize roi) {
    const int status = primCheckRegions(a, aStep, d, dStep, roi);
    if (status != kPrimOk) return status;
    for (int y = 0; y < roi.height; ++y) op(primRow(a, aStep, y), c, primRow(d, dStep, y), roi.width);
    return kPrimOk;
}

// One source row to one target row (channel moves).
template <typename S, typename D>
int convertRows(void (*cvt)(const S*, D*, int), const S* src, int srcStep, D* dst, int dstStep, RoiSize roi) {
    const int status = primCheckRegions(src, srcStep, dst, dstStep, roi);
    if (status != kPrimOk) return status;
    // The same width is passed for source and target. How many elements per pixel that means, one
    // or three, is up to the channel kernel.
    for (int y = 0; y < roi.height; ++y) cvt(primRow(src, srcStep, y), primRow(dst, dstStep, y), roi.width);
    return kPrimOk;
}

int thresholdRows(void (*op)(float*, int, float), float* d, int dStep, RoiSize roi, float t) {
    const int status = primCheckRegion(d, dStep, roi);
    if (status != kPrimOk) return status;
    // Works in place: the threshold kernel rewrites each row of d with t applied.
    for (int y = 0; y < roi.height; ++y) op(primRow(d, dStep, y), roi.width, t);
    return kPrimOk;
}

// 3x3 extremes: the kernel reads the rows around each output row.
int extremeRows(void (*op)(const float*, int, float*, int), const float* src, int srcStep, float* dst, int dstStep,
                RoiSize roi) {
    const int status = primCheckRegions(src, srcStep, dst, dstStep, roi);
    if (status != kPrimOk) return status;
    // The source step is passed along because each output reads the rows above and below its
    // source row. The caller must therefore provide readable source data one row and one column
    // beyond the region on every side.
    for (int y = 0; y < roi.height; ++y) op(primRow(src, srcStep, y), srcStep, primRow(dst, dstStep, y), roi.width);
    return kPrimOk;
}


// Weights of a 16-bit filter of at most kMaxTaps16 taps: kernel[i] / divisor,
// one single-precision division each (not kernel[i] times a rounded 1 / divisor).
constexpr int kMaxTaps16 = 64;

// Row and column 16-bit filters alike: tap i of output x reads
// src[x + (anchor - i) * tapStride] (in elements).
int filter16sRows(const int16_t* src, int srcStep, std::ptrdiff_t tapStride, int16_t* dst, int dstStep, RoiSize roi,
                  const int32_t* kernel, int taps, int anchor, int divisor) {
    const int status = primCheckRegions(src, srcStep, dst, dstStep, roi);
    if (status != kPrimOk) return status;
    // Checks run in this order: region errors, then a null kernel, then a tap count below 1 (size
    // error), then a zero divisor (bad argument).
    if (kernel == nullptr) return kPrimNullPtrErr;
    if (taps < 1) return kPrimSizeErr;
    if (divisor == 0) return kPrimBadArgErr;
    // Beyond kMaxTaps16 the fixed weight array below would overflow. This path works out each
    // weight again for every output pixel instead of storing it.
    if (taps > kMaxTaps16) {
        // Longer kernels than any caller uses: generic code, weights made tap by tap.
        for (int y = 0; y < roi.height; ++y) {
            const int16_t* s = primRow(src, srcStep, y);
            int16_t* d = primRow(dst, dstStep, y);
            for (int x = 0; x < roi.width; ++x) {
                double acc = 0.0;
                for (int i = 0; i < taps; ++i) {
                    // Example for a row filter (tapStride 1) with taps 3 and anchor 1: output x
                    // reads s[x+1], s[x] and s[x-1] for i = 0, 1, 2. The kernel is therefore
                    // applied in reverse order across the source.
                    acc = prim::filterTap16(acc, prim::weight16(kernel[i], divisor), s[x + (anchor - i) * tapStride]);
                }
                d[x] = prim::roundSaturate16(acc);
            }
        }
        return kPrimOk;
    }
    // Only the first taps entries are filled, and the variant kernels read no further than that.
    float w[kMaxTaps16];
    for (int i = 0; i < taps; ++i) w[i] = prim::weight16(kernel[i], divisor);
    // When this is true, a variant may add the two mirrored samples before one multiply. The
    // exactness test makes that give the same sum as multiplying tap by tap.
    const bool paired = primPairedSumsExact16(w, taps);
    for (int y = 0; y < roi.height; ++y) {
        // All rows share one weight array and one paired flag, worked out once above.
        g_prim->filter16s(primRow(src, srcStep, y), tapStride, primRow(dst, dstStep, y), roi.width, w, taps, anchor,
                          paired);
    }
    return kPrimOk;
}

int arith16sRows(void (*op)(const int16_t*, const int16_t*, int16_t*, int), const int16_t* a, int aStep,
                 const int16_t* b, int bStep, int16_t* d, int dStep, RoiSize roi, int scaleFactor) {
    const int status = primCheckRegions(a, aStep, b, bStep, d, dStep, roi);
    if (status != kPrimOk) return status;
    // Only scale factor 0 is supported; any other value returns kPrimBadArgErr before a row is
    // written.
    if (scaleFactor != 0) return kPrimBadArgErr;
    for (int y = 0; y < roi.height; ++y) op(primRow(a, aStep, y), primRow(b, bStep, y), primRow(d, dStep, y), roi.width);
    return kPrimOk;
}

}  // namespace

// ---- float filters through the selected variant --------------------------------------

int primFilterRows(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi, const float* kernel,
                   RoiSize kSize, RoiPoint anchor) {
    const int status = primCheckRegions(src, srcStep, dst, dstStep, roi);
    if (status != kPrimOk) return status;
    if (kernel == nullptr) return kPrimNullPtrErr;
    if (kSize.width < 1 || kSize.height < 1) return kPrimSizeErr;
    for (int y = 0; y < roi.height; ++y) {
        // The kernel gets srcStep so that column taps can step from one source row to the next;
        // kSize and anchor pick out which neighbours are read.
        g_prim->filter2D(primRow(src, srcStep, y), srcStep, primRow(dst, dstStep, y), roi.width, kernel, kSize, anchor);
    }
    return kPrimOk;
}

// ---- exact double sums -----------------------------------------------------------------

double primExactSumLimit(const float* w, int taps, int kernels) {
    // This finds the largest integer sample magnitude for which every tap sum stays exact in
    // double. Every float weight is a multiple of 2^(e-24), where e is the smallest frexp exponent
    // among the nonzero weights. Products with integer samples are multiples of that unit as well,
    // and sums of such multiples are exact as long as they stay below 2^53 units.
    double largestSum = 0.0;  // of |w| over one kernel
    int smallestExp = INT32_MAX;
    for (int k = 0; k < kernels; ++k) {
        double sum = 0.0;
        for (int t = 0; t < taps; ++t) {
            const float v = w[static_cast<std::ptrdiff_t>(k) * taps + t];
            // A non-finite weight gives a limit of 0, so a check against a positive bound, such as
            // the one in primPairedSumsExact16, fails.
            if (!std::isfinite(v)) return 0.0;
            sum += std::fabs(static_cast<double>(v));
            if (v != 0.0f) {
                int e = 0;
                std::frexp(v, &e);
                smallestExp = std::min(smallestExp, e);
            }
        }
        largestSum = std::max(largestSum, sum);
    }
    // With all weights zero, every sum is exactly zero whatever the samples, hence no limit.
    if (smallestExp == INT32_MAX) return std::numeric_limits<double>::infinity();  // all weights 0
    const double unit = std::ldexp(1.0, smallestExp - 24);
    // Example: weights 0.25, 0.5, 0.25 give smallestExp -1, unit 2^-25 and largestSum 1. The limit
    // is floor(2^28 / 1.000000001) = 268435455, well above 32768. The 1e-9 factor leaves a margin
    // for rounding in largestSum.
    return std::floor(std::ldexp(unit, 53) / (largestSum * (1.0 + 1e-9)));
}

// 16-bit samples reach the magnitude 32768. (The blur's kernels are far
// inside: their sums need fewer than 48 bits.)
bool primPairedSumsExact16(const float* w, int taps) {
    // Pairing needs a symmetric kernel: w[i] must equal w[taps-1-i] for every i, so one weight can
    // serve both samples of a pair.
    for (int i = 0; i < taps; ++i) {
        if (w[i] != w[taps - 1 - i]) return false;
    }
    return primExactSumLimit(w, taps) >= 32768.0;
}

// ---- variant selection ------------------------------------------------------------

const PrimTable* primVariantTable(PrimVariant variant) {
    // A variant the processor or operating system cannot run yields null, and the caller keeps its
    // current table.
    if (!primCpuRuns(variant)) return nullptr;
    switch (variant) {
        case PrimVariant::Avx2:
            return &kPrimAvx2Table;
        case PrimVariant::Fma:
            return &kPrimFmaTable;
        case PrimVariant::Avx512:
            return &kPrimAvx512Table;
        case PrimVariant::Generic:
            break;
    }
    // Reached only for Generic, which primCpuRuns always accepts.
    return &kPrimGenericTable;
}

PrimVariant primCurrentVariant() {
    // Any pointer other than the three vector tables, including the generic table, reports
    // Generic.
    if (g_prim == &kPrimAvx512Table) return PrimVariant::Avx512;
    if (g_prim == &kPrimFmaTable) return PrimVariant::Fma;
    if (g_prim == &kPrimAvx2Table) return PrimVariant::Avx2;
    return PrimVariant::Generic;
}

bool primUseVariant(PrimVariant variant) {
    const PrimTable* table = primVariantTable(variant);
    if (table == nullptr) return false;
    // The switch is a single pointer store with no synchronisation. The file's design expects it
    // once, at load, before primitives run on other threads.
    g_prim = table;
    return true;
}

PrimVariant primSelectVariant() {
    // The first variant the machine runs wins, tried from widest to narrowest.
    const PrimVariant bestFirst[] = {PrimVariant::Avx512, PrimVariant::Fma, PrimVariant::Avx2};
    for (PrimVariant v : bestFirst) {
        if (primUseVariant(v)) return v;
    }
    // The generic table needs no processor features, so this call cannot fail.
    primUseVariant(PrimVariant::Generic);
    return PrimVariant::Generic;
}

// ---- sets ----------------------------------------------------------------------------

int ippiSet_32f_C1R(float value, float* dst, int dstStep, RoiSize roi) {
    const int status = primCheckRegion(dst, dstStep, roi);
    if (status != kPrimOk) return status;
    for (int y = 0; y < roi.height; ++y) g_prim->set1(value, primRow(dst, dstStep, y), roi.width);
    return kPrimOk;
}

// ---- element-wise arithmetic --------------------------------------------------------------

int ippiAdd_32f_C1IR(const float* src, int srcStep, float* srcDst, int srcDstStep, RoiSize roi) {
    // In-place form: srcDst is both the first operand and the destination, and src is the second
    // operand.
    return binaryRows(g_prim->add, srcDst, srcDstStep, src, srcStep, srcDst, srcDstStep, roi);
}
int ippiMul_32f_C1IR(const float* src, int srcStep, float* srcDst, int srcDstStep, RoiSize roi) {
    return binaryRows(g_prim->mul, srcDst, srcDstStep, src, srcStep, srcDst, srcDstStep, roi);
}
int ippiSub_32f_C1IR(const float* src, int srcStep, float* srcDst, int srcDstStep, RoiSize roi) {
    return binaryRows(g_prim->sub, srcDst, srcDstStep, src, srcStep, srcDst, srcDstStep, roi);
}
int ippiSub_32f_C1R(const float* src1, int src1Step, const float* src2, int src2Step, float* dst, int dstStep,
                    RoiSize roi) {
    // The operands are swapped: src2 goes to the kernel as the first operand and src1 as the
    // second.
    return binaryRows(g_prim->sub, src2, src2Step, src1, src1Step, dst, dstStep, roi);
}
int ippiDiv_32f_C1IR(const float* src, int srcStep, float* srcDst, int srcDstStep, RoiSize roi) {
    return binaryRows(g_prim->div, srcDst, srcDstStep, src, srcStep, srcDst, srcDstStep, roi);
}
int ippiAddC_32f_C1IR(float value, float* srcDst, int srcDstStep, RoiSize roi) {
    return constRows(g_prim->addC, srcDst, srcDstStep, value, srcDst, srcDstStep, roi);
}
int ippiMulC_32f_C1IR(float value, float* srcDst, int srcDstStep, RoiSize roi) {
    return constRows(g_prim->mulC, srcDst, srcDstStep, value, srcDst, srcDstStep, roi);
}
int ippiMulC_32f_C1R(const float* src, int srcStep, float value, float* dst, int dstStep, RoiSize roi) {
    return constRows(g_prim->mulC, src, srcStep, value, dst, dstStep, roi);
}
int ippiAbsDiff_32f_C1R(const float* src1, int src1Step, const float* src2, int src2Step, float* dst, int dstStep,
                        RoiSize roi) {
    return binaryRows(g_prim->absDiff, src1, src1Step, src2, src2Step, dst, dstStep, roi);
}
int ippiAbsDiffC_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi, float value) {
    return constRows(g_prim->absDiffC, src, srcStep, value, dst, dstStep, roi);
}

// ---- thresholds -------------------------------------------------------------------------------

int ippiThreshold_GT_32f_C1IR(float* srcDst, int srcDstStep, RoiSize roi, float threshold) {
    return thresholdRows(g_prim->thresholdGT, srcDst, srcDstStep, roi, threshold);
}

// ---- float filters ------------------------------------------------------------------------------

int ippiFilterRow_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize dstRoi,
                          const float* kernel, int kernelSize, int anchor) {
    // A row filter is a 2-D filter one row high, with the anchor on the horizontal axis.
    return primFilterRows(src, srcStep, dst, dstStep, dstRoi, kernel, {kernelSize, 1}, {anchor, 0});
}

int ippiFilterColumn_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize dstRoi,
                             const float* kernel, int kernelSize, int anchor) {
    // A column filter is one column wide, with the anchor on the vertical axis.
    return primFilterRows(src, srcStep, dst, dstStep, dstRoi, kernel, {1, kernelSize}, {0, anchor});
}

// ---- channel copies ------------------------------------------------------------------

int ippiCopy_32f_C1C3R(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi) {
    return convertRows(g_prim->c1c3f, src, srcStep, dst, dstStep, roi);
}
int ippiCopy_16s_C1C3R(const int16_t* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi) {
    return convertRows(g_prim->c1c3s, src, srcStep, dst, dstStep, roi);
}
int ippiCopy_32f_C3C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi) {
    return convertRows(g_prim->c3c1f, src, srcStep, dst, dstStep, roi);
}
int ippiCopy_16s_C3C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi) {
    return convertRows(g_prim->c3c1s, src, srcStep, dst, dstStep, roi);
}

// ---- morphology ----------------------------------------------------------------------

int ippiDilate3x3_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize dstRoi) {
    return extremeRows(g_prim->dilate3x3, src, srcStep, dst, dstStep, dstRoi);
}
int ippiErode3x3_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize dstRoi) {
    return extremeRows(g_prim->erode3x3, src, srcStep, dst, dstStep, dstRoi);
}

// ---- 16-bit arithmetic -------------------------------------------------------------

int ippiSub_16s_C1RSfs(const int16_t* src1, int src1Step, const int16_t* src2, int src2Step, int16_t* dst,
                       int dstStep, RoiSize roi, int scaleFactor) {
    return arith16sRows(g_prim->sub16s, src1, src1Step, src2, src2Step, dst, dstStep, roi, scaleFactor);
}

// ---- 16-bit filters ----------------------------------------------------------------

int ippiFilterRow_16s_C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep, RoiSize dstRoi,
                          const int32_t* kernel, int kernelSize, int anchor, int divisor) {
    // Tap stride 1: successive taps are neighbouring elements of the same row.
    return filter16sRows(src, srcStep, 1, dst, dstStep, dstRoi, kernel, kernelSize, anchor, divisor);
}
int ippiFilterColumn_16s_C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep, RoiSize dstRoi,
                             const int32_t* kernel, int kernelSize, int anchor, int divisor) {
    // Source steps are multiples of the element size wherever planes are used.
    if (srcStep % static_cast<int>(sizeof(int16_t)) != 0) return kPrimStepErr;
    // Column taps step by whole rows, counted in elements; for example, srcStep 1280 bytes gives
    // 640 elements between taps.
    const std::ptrdiff_t rowElems = srcStep / static_cast<int>(sizeof(int16_t));
    return filter16sRows(src, srcStep, rowElems, dst, dstStep, dstRoi, kernel, kernelSize, anchor, divisor);
}
