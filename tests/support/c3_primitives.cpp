// Three-channel plane primitives for the tests (see c3_primitives.h).
#include "support/c3_primitives.h"

#include "frame/prim_arith.h"
#include "frame/prim_table.h"
#include "support/c1_primitives.h"

namespace {

// The region as one-channel rows of 3 x width elements.
RoiSize elements(RoiSize roi) { return {3 * roi.width, roi.height}; }

}  // namespace

int ippiSet_32f_C3R(const float value[3], float* dst, int dstStep, RoiSize roi) {
    // The destination is validated first; a null value array is reported only for an otherwise
    // valid region.
    const int status = primCheckRegion(dst, dstStep, roi);
    if (status != kPrimOk) return status;
    if (value == nullptr) return kPrimNullPtrErr;
    for (int y = 0; y < roi.height; ++y) {
        float* d = primRow(dst, dstStep, y);
        // i % 3 picks the channel. For example, element 4 of a row is channel 1 of pixel 1.
        for (int i = 0; i < 3 * roi.width; ++i) d[i] = value[i % 3];
    }
    return kPrimOk;
}

int ippiCopyReplicateBorder_8u_C3R(const uint8_t* src, int srcStep, RoiSize srcRoi, uint8_t* dst, int dstStep,
                                   RoiSize dstRoi, int topBorder, int leftBorder) {
    // The shared border copier gets a channel count of 3, so each replicated edge pixel is three
    // bytes.
    return primCopyReplicateBorder(src, srcStep, srcRoi, dst, dstStep, dstRoi, topBorder, leftBorder, 3);
}

int ippiConvert_8u32f_C3R(const uint8_t* src, int srcStep, float* dst, int dstStep, RoiSize roi) {
    const int status = primCheckRegions(src, srcStep, dst, dstStep, roi);
    if (status != kPrimOk) return status;
    for (int y = 0; y < roi.height; ++y) {
        const uint8_t* s = primRow(src, srcStep, y);
        float* d = primRow(dst, dstStep, y);
        // Byte widening is exact: 0..255 map to 0.0f..255.0f.
        for (int i = 0; i < 3 * roi.width; ++i) d[i] = static_cast<float>(s[i]);
    }
    return kPrimOk;
}

int ippiConvert_16s32f_C3R(const int16_t* src, int srcStep, float* dst, int dstStep, RoiSize roi) {
    // The region is checked in pixel terms. The one-channel call then sees rows of 3 x width
    // elements, so width 5 becomes 15 samples per row.
    const int status = primCheckRegions(src, srcStep, dst, dstStep, roi);
    if (status != kPrimOk) return status;
    return ippiConvert_16s32f_C1R(src, srcStep, dst, dstStep, elements(roi));
}

int ippiConvert_32f16s_C3R(const float* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi) {
    const int status = primCheckRegions(src, srcStep, dst, dstStep, roi);
    if (status != kPrimOk) return status;
    return ippiConvert_32f16s_C1R(src, srcStep, dst, dstStep, elements(roi));
}

int ippiAdd_32f_C3IR(const float* src, int srcStep, float* srcDst, int srcDstStep, RoiSize roi) {
    // The order differs from the call below, but both regions are validated either way before any
    // element is added.
    const int status = primCheckRegions(srcDst, srcDstStep, src, srcStep, roi);
    if (status != kPrimOk) return status;
    // The library's one-channel in-place sum does the per-element work over the widened rows.
    return ippiAdd_32f_C1IR(src, srcStep, srcDst, srcDstStep, elements(roi));
}

int ippiMulC_32f_C3IR(const float value[3], float* srcDst, int srcDstStep, RoiSize roi) {
    const int status = primCheckRegion(srcDst, srcDstStep, roi);
    if (status != kPrimOk) return status;
    if (value == nullptr) return kPrimNullPtrErr;
    for (int y = 0; y < roi.height; ++y) {
        float* d = primRow(srcDst, srcDstStep, y);
        // Each product is rounded to single through prim::mulF, with the factor chosen per channel
        // by i % 3.
        for (int i = 0; i < 3 * roi.width; ++i) d[i] = prim::mulF(d[i], value[i % 3]);
    }
    return kPrimOk;
}
