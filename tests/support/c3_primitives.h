// Three-channel plane primitives that only the tests use (the step-by-step
// oracle of the trial loop works on whole three-channel planes). They follow
// the rules of frame/primitives.h: a region with a width or height below 1, a
// null pointer or a row step of 0 or less does nothing and gives a negative
// status. roi counts pixels; a row covers 3 x width elements.
//
// Conversions and the sum run the one-channel primitives over rows of
// 3 x width elements: the sum the library's (the selected variant's kernel),
// the conversions those of c1_primitives. The set, the scaling and the
// widening of bytes are plain scalar code.
#pragma once

#include <cstdint>

#include "frame/primitives.h"

int ippiSet_32f_C3R(const float value[3], float* dst, int dstStep, RoiSize roi);
// As ippiCopyReplicateBorder_32s_C1R, for pixels of three bytes.
int ippiCopyReplicateBorder_8u_C3R(const uint8_t* src, int srcStep, RoiSize srcRoi, uint8_t* dst, int dstStep,
                                   RoiSize dstRoi, int topBorder, int leftBorder);
int ippiConvert_8u32f_C3R(const uint8_t* src, int srcStep, float* dst, int dstStep, RoiSize roi);
int ippiConvert_16s32f_C3R(const int16_t* src, int srcStep, float* dst, int dstStep, RoiSize roi);
// Rounding and saturation as ippiConvert_32f16s_C1R.
int ippiConvert_32f16s_C3R(const float* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi);
int ippiAdd_32f_C3IR(const float* src, int srcStep, float* srcDst, int srcDstStep, RoiSize roi);  // srcDst += src
// x = x * value[channel], each product rounded to single.
int ippiMulC_32f_C3IR(const float value[3], float* srcDst, int srcDstStep, RoiSize roi);
