// One-channel plane primitives that only the tests use: the step-by-step
// sharpening works on whole float planes (2-D filters, absolute values, a
// constant subtracted, a lower clamp, a product added, conversions to and from
// 16 bits, a saturated 16-bit sum), and the three-channel conversions in
// c3_primitives run the conversions below over 3 x width elements. They follow
// the rules of frame/primitives.h: a region with a width or height below 1, a
// null pointer or a row step of 0 or less does nothing and gives a negative
// status; float results are rounded to single after every operation, in the
// order stated.
//
// The 2-D filter hands each row to the float filter kernel of the selected
// variant, the same kernel the library's row and column filters run (so it
// gives every variant's bits); the rest are plain scalar code over the
// library's scalar rules (frame/prim_arith.h).
#pragma once

#include <cstdint>

#include "frame/planes.h"
#include "frame/primitives.h"

int ippiConvert_16s32f_C1R(const int16_t* src, int srcStep, float* dst, int dstStep, RoiSize roi);
// Round to nearest, ties to even; 32767 or more and +inf give 32767; -32768 or
// less, -inf and NaN give -32768.
int ippiConvert_32f16s_C1R(const float* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi);

int ippiSubC_32f_C1IR(float value, float* srcDst, int srcDstStep, RoiSize roi);  // x = x - value
// srcDst = srcDst + (src1 * src2): the product is rounded to single, then the sum.
int ippiAddProduct_32f_C1IR(const float* src1, int src1Step, const float* src2, int src2Step, float* srcDst,
                            int srcDstStep, RoiSize roi);
// Clear the sign bit (of a NaN too).
int ippiAbs_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi);
int ippiAbs_32f_C1IR(float* srcDst, int srcDstStep, RoiSize roi);
// x < t becomes t. A NaN counts as below every t when its sign bit is set and
// as above every t when it is clear.
int ippiThreshold_LT_32f_C1IR(float* srcDst, int srcDstStep, RoiSize roi, float threshold);

// src1 + src2, saturated to -32768..32767; scale factor 0 only.
int ippiAdd_16s_C1RSfs(const int16_t* src1, int src1Step, const int16_t* src2, int src2Step, int16_t* dst,
                       int dstStep, RoiSize roi, int scaleFactor);

// dst(x, y) = sum_j sum_i k[j * kw + i] * src(x + anchor.x - i, y + anchor.y - j),
// j over kernel rows, i over kernel columns: each product and the running sum
// in double, taps in that order (kernel rows one after another), the sum
// rounded once to single, as the library's row and column filters.
int ippiFilter_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize dstRoi, const float* kernel,
                       RoiSize kernelSize, RoiPoint anchor);

// Target takes the source's size (reallocated only when it differs) and its
// samples as floats of equal value.
void planeTo32f(const ImgPlane16s1& src, ImgPlane32f1& dst);
