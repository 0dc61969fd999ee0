// Plane primitives: the fixed set of image operations that every stage of the
// library is built from. A region is given by a pointer to its first element,
// a row step in bytes (each plane keeps its own) and a size in pixels. "C1" and
// "C3" name one or three interleaved channels, "I" an in-place operation.
//
// Rules shared by every primitive:
//  - A region whose width or height is below 1, a null pointer or a row step
//    of 0 or less makes the primitive do nothing; it then returns a negative
//    status. Callers ignore the status.
//  - Float results are rounded to single precision after every operation, in
//    the order stated; nothing is fused or reassociated.
//  - Operands are taken in the order each comment writes them (srcDst + src is
//    srcDst first). When both operands of one operation are NaN, the result is
//    the first operand's NaN, quieted; an invalid operation (0 * inf,
//    inf - inf, 0 / 0) gives the default NaN 0xFFC00000 (sign bit set).
//  - Filters convolve: dst(x, y) = sum over the taps of k * src(x + a - i, ...),
//    reading source pixels around the region (the caller keeps them inside the
//    plane). Float filters form each product and the running sum in double,
//    taps in kernel order (row by row for 2-D kernels), and round the sum once
//    to single.
//
// Every variant (generic, AVX2, FMA, AVX-512) returns the same bits; the
// variant is chosen once when the library is loaded (primSelectVariant) and
// never changes. The FMA and AVX-512 variants fuse a multiply into an add only
// in the double sums of the filters, where every product is exact (a product
// of two singles, or of a single and a 16-bit sample, fits a double), so the
// fused and the separate operation give the same double.
#pragma once

#include <cstddef>
#include <cstdint>

struct RoiSize {
    int width;
    int height;
};

struct RoiPoint {
    int x;
    int y;
};

enum PrimStatus : int {
    kPrimOk = 0,
    kPrimSizeErr = -6,
    kPrimStepErr = -14,
    kPrimNullPtrErr = -8,
    kPrimBadArgErr = -5,
};

// ---- memory -----------------------------------------------------------------
// A 32-byte aligned block of *step x height bytes, *step being rowBytes rounded
// up to a multiple of 32. Null when a size is not positive, when the block size
// leaves signed 32-bit range, or when memory is short (*step is then 0).
uint8_t* ippiMalloc_8u_C1(int rowBytes, int height, int* step);
void ippiFree(void* block);  // ignores null

// ---- copies and sets ----------------------------------------------------------
int ippiCopy_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi);
int ippiCopy_16s_C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi);
// One channel into channel c of a three-channel region: dst points at channel c
// of its first pixel; per row dst[3i] = src[i]; the other channels are kept.
int ippiCopy_32f_C1C3R(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi);
int ippiCopy_16s_C1C3R(const int16_t* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi);
// Channel c of a three-channel region out: src points at channel c of its first
// pixel; per row dst[i] = src[3i].
int ippiCopy_32f_C3C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi);
int ippiCopy_16s_C3C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi);
int ippiSet_32f_C1R(float value, float* dst, int dstStep, RoiSize roi);
int ippiSet_32f_C3R(const float value[3], float* dst, int dstStep, RoiSize roi);

// Places the source region at (leftBorder, topBorder) of the destination region
// and fills the rest of the destination by repeating the nearest edge pixel:
// dst(X, Y) = src(clamp(X - left, 0, srcW - 1), clamp(Y - top, 0, srcH - 1)).
// The source must fit: 0 <= top, 0 <= left, top + srcH <= dstH, left + srcW <= dstW.
int ippiCopyReplicateBorder_8u_C3R(const uint8_t* src, int srcStep, RoiSize srcRoi,
                                   uint8_t* dst, int dstStep, RoiSize dstRoi,
                                   int topBorder, int leftBorder);
// 32-bit words moved bit for bit (the float planes of the chroma shift use it).
int ippiCopyReplicateBorder_32s_C1R(const int32_t* src, int srcStep, RoiSize srcRoi,
                                    int32_t* dst, int dstStep, RoiSize dstRoi,
                                    int topBorder, int leftBorder);

// ---- conversions --------------------------------------------------------------
int ippiConvert_8u32f_C3R(const uint8_t* src, int srcStep, float* dst, int dstStep, RoiSize roi);
int ippiConvert_16s32f_C1R(const int16_t* src, int srcStep, float* dst, int dstStep, RoiSize roi);
int ippiConvert_16s32f_C3R(const int16_t* src, int srcStep, float* dst, int dstStep, RoiSize roi);
// Round to nearest, ties to even; 32767 or more and +inf give 32767; -32768 or
// less, -inf and NaN give -32768.
int ippiConvert_32f16s_C1R(const float* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi);
int ippiConvert_32f16s_C3R(const float* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi);

// ---- element-wise float arithmetic (roi counts pixels; C3 covers 3 x width) ---
int ippiAdd_32f_C1IR(const float* src, int srcStep, float* srcDst, int srcDstStep, RoiSize roi);   // srcDst += src
int ippiAdd_32f_C3IR(const float* src, int srcStep, float* srcDst, int srcDstStep, RoiSize roi);   // srcDst += src
int ippiMul_32f_C1IR(const float* src, int srcStep, float* srcDst, int srcDstStep, RoiSize roi);   // srcDst *= src
int ippiSub_32f_C1IR(const float* src, int srcStep, float* srcDst, int srcDstStep, RoiSize roi);   // srcDst -= src
// dst = src2 - src1
int ippiSub_32f_C1R(const float* src1, int src1Step, const float* src2, int src2Step,
                    float* dst, int dstStep, RoiSize roi);
// srcDst = srcDst / src; where the divisor is 0 (either sign) or NaN the result
// is +inf for a dividend above 0, the default NaN (0xFFC00000) for a dividend
// of 0 (either sign) and -inf otherwise (dividend below 0 or NaN).
int ippiDiv_32f_C1IR(const float* src, int srcStep, float* srcDst, int srcDstStep, RoiSize roi);
int ippiAddC_32f_C1IR(float value, float* srcDst, int srcDstStep, RoiSize roi);  // x = x + value
int ippiSubC_32f_C1IR(float value, float* srcDst, int srcDstStep, RoiSize roi);  // x = x - value
int ippiMulC_32f_C1IR(float value, float* srcDst, int srcDstStep, RoiSize roi);  // x = x * value
int ippiMulC_32f_C1R(const float* src, int srcStep, float value, float* dst, int dstStep, RoiSize roi);
int ippiMulC_32f_C3IR(const float value[3], float* srcDst, int srcDstStep, RoiSize roi);
// srcDst = srcDst + (src1 * src2): the product is rounded to single, then the sum.
// Abs and the absolute differences clear the sign bit (of a NaN too).
int ippiAddProduct_32f_C1IR(const float* src1, int src1Step, const float* src2, int src2Step,
                            float* srcDst, int srcDstStep, RoiSize roi);
int ippiAbs_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi);
int ippiAbs_32f_C1IR(float* srcDst, int srcDstStep, RoiSize roi);
// dst = |src1 - src2|
int ippiAbsDiff_32f_C1R(const float* src1, int src1Step, const float* src2, int src2Step,
                        float* dst, int dstStep, RoiSize roi);
// dst = |src - value|
int ippiAbsDiffC_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi,
                         float value);

// ---- 16-bit arithmetic, scale factor 0 only, saturated to -32768..32767 ---------
int ippiAdd_16s_C1RSfs(const int16_t* src1, int src1Step, const int16_t* src2, int src2Step,
                       int16_t* dst, int dstStep, RoiSize roi, int scaleFactor);  // src1 + src2
int ippiSub_16s_C1RSfs(const int16_t* src1, int src1Step, const int16_t* src2, int src2Step,
                       int16_t* dst, int dstStep, RoiSize roi, int scaleFactor);  // src2 - src1

// ---- thresholds ---------------------------------------------------------------
// x > t (GT) or x < t (LT) becomes t. A NaN counts as above every t when its
// sign bit is clear and as below every t when it is set.
int ippiThreshold_GT_32f_C1IR(float* srcDst, int srcDstStep, RoiSize roi, float threshold);
int ippiThreshold_LT_32f_C1IR(float* srcDst, int srcDstStep, RoiSize roi, float threshold);

// ---- float filters ------------------------------------------------------------
// dst(x, y) = sum_{i=0}^{n-1} k[i] * src(x + anchor - i, y)
int ippiFilterRow_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize dstRoi,
                          const float* kernel, int kernelSize, int anchor);
// dst(x, y) = sum_{i=0}^{n-1} k[i] * src(x, y + anchor - i)
int ippiFilterColumn_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize dstRoi,
                             const float* kernel, int kernelSize, int anchor);
// dst(x, y) = sum_j sum_i k[j * kw + i] * src(x + anchor.x - i, y + anchor.y - j),
// j over kernel rows, i over kernel columns.
int ippiFilter_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize dstRoi,
                       const float* kernel, RoiSize kernelSize, RoiPoint anchor);

// ---- 16-bit filters with divisor ------------------------------------------------
// Each weight is kernel[i] / divisor rounded once to single (one division, not
// kernel[i] times a rounded 1 / divisor); the products (double)w * sample are
// summed in double in tap order, rounded half away from zero and saturated.
// Index as the float filters. A divisor of 0 is refused (nothing written).
int ippiFilterRow_16s_C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep, RoiSize dstRoi,
                          const int32_t* kernel, int kernelSize, int anchor, int divisor);
int ippiFilterColumn_16s_C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep,
                             RoiSize dstRoi, const int32_t* kernel, int kernelSize, int anchor,
                             int divisor);

// ---- morphology and medians -----------------------------------------------------
// 3x3 maximum / minimum of the source around each destination pixel. NaN
// samples are skipped; where all nine are NaN the result is the top-left one.
// Among equal extremes (+0 and -0) the first in raster order is kept.
int ippiDilate3x3_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize dstRoi);
int ippiErode3x3_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize dstRoi);
// Median of the pixel and its four direct neighbours (3x3 cross).
int ippiFilterMedianCross_16s_C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep,
                                  RoiSize dstRoi);
// Median of a maskSize rectangle placed with its anchor on the pixel: the
// window is src(x - anchor.x + i, y - anchor.y + j). Mask sides must be odd,
// the area at most 625 and the anchor inside the mask (else nothing is written).
int ippiFilterMedian_16s_C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep,
                             RoiSize dstRoi, RoiSize maskSize, RoiPoint anchor);

// ---- resize -------------------------------------------------------------------
enum { kInterCubic = 4 };
// Resamples the whole source (srcSize) into dstSize pixels with the given
// factors (dst pixel x samples src at (x + 0.5) / xFactor - 0.5); interpolation
// must be kInterCubic. Edges are replicated. Catmull-Rom weights (a = -0.5),
// separable, computed in double and rounded once to single. Factors must be
// positive and finite.
int ippiResize_32f_C1R(const float* src, RoiSize srcSize, int srcStep, float* dst, int dstStep,
                       RoiSize dstSize, double xFactor, double yFactor, int interpolation);

// ---- variant selection ------------------------------------------------------------
enum class PrimVariant { Generic, Avx2, Fma, Avx512 };
// Binds every primitive to the best variant this processor runs (AVX-512, then
// FMA, then AVX2, else generic). Called once, while the library is loaded.
// Returns the variant chosen.
PrimVariant primSelectVariant();
