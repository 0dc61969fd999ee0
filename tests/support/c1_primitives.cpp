// One-channel plane primitives for the tests (see c1_primitives.h).
#include "support/c1_primitives.h"

#include "frame/prim_arith.h"
#include "frame/prim_table.h"

namespace {

// d(x, y) = op(s(x, y)) over the region; s and d may be the same region.
template <typename S, typename D, typename Op>
int mapRows(const S* src, int srcStep, D* dst, int dstStep, RoiSize roi, Op op) {
    // The status check comes before any row is touched, so a bad region leaves the destination
    // unwritten and its negative status is handed back unchanged.
    const int status = primCheckRegions(src, srcStep, dst, dstStep, roi);
    if (status != kPrimOk) return status;
    for (int y = 0; y < roi.height; ++y) {
        const S* s = primRow(src, srcStep, y);
        D* d = primRow(dst, dstStep, y);
        // Each element is read before its own slot is written and no other element is read
        // afterwards, so the source and destination may be the same region.
        for (int x = 0; x < roi.width; ++x) d[x] = op(s[x]);
    }
    return kPrimOk;
}

}  // namespace

int ippiConvert_16s32f_C1R(const int16_t* src, int srcStep, float* dst, int dstStep, RoiSize roi) {
    // Exact: every 16-bit value has a float of equal value, for example -32768 becomes -32768.0f.
    return mapRows(src, srcStep, dst, dstStep, roi, [](int16_t v) { return static_cast<float>(v); });
}

int ippiConvert_32f16s_C1R(const float* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi) {
    return mapRows(src, srcStep, dst, dstStep, roi, [](float v) { return prim::toInt16(v); });
}

int ippiSubC_32f_C1IR(float value, float* srcDst, int srcDstStep, RoiSize roi) {
    // The constant is captured by value and subtracted from each element in place through
    // prim::subF.
    return mapRows(srcDst, srcDstStep, srcDst, srcDstStep, roi, [value](float v) { return prim::subF(v, value); });
}

int ippiAddProduct_32f_C1IR(const float* src1, int src1Step, const float* src2, int src2Step, float* srcDst,
                            int srcDstStep, RoiSize roi) {
    // All three regions are validated before the first write, so a bad second source cannot leave
    // the destination half updated.
    const int status = primCheckRegions(src1, src1Step, src2, src2Step, srcDst, srcDstStep, roi);
    if (status != kPrimOk) return status;
    for (int y = 0; y < roi.height; ++y) {
        const float* a = primRow(src1, src1Step, y);
        const float* b = primRow(src2, src2Step, y);
        float* d = primRow(srcDst, srcDstStep, y);
        for (int x = 0; x < roi.width; ++x) d[x] = prim::addF(d[x], prim::mulF(a[x], b[x]));
    }
    return kPrimOk;
}

int ippiAbs_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi) {
    return mapRows(src, srcStep, dst, dstStep, roi, [](float v) { return prim::absF(v); });
}

int ippiAbs_32f_C1IR(float* srcDst, int srcDstStep, RoiSize roi) {
    // The in-place form passes one region as both source and destination, which mapRows allows.
    return ippiAbs_32f_C1R(srcDst, srcDstStep, srcDst, srcDstStep, roi);
}

int ippiThreshold_LT_32f_C1IR(float* srcDst, int srcDstStep, RoiSize roi, float threshold) {
    return mapRows(srcDst, srcDstStep, srcDst, srcDstStep, roi,
                   [threshold](float v) { return prim::thresholdLT(v, threshold); });
}

int ippiAdd_16s_C1RSfs(const int16_t* src1, int src1Step, const int16_t* src2, int src2Step, int16_t* dst,
                       int dstStep, RoiSize roi, int scaleFactor) {
    const int status = primCheckRegions(src1, src1Step, src2, src2Step, dst, dstStep, roi);
    if (status != kPrimOk) return status;
    // Checked after the regions, so a bad region reports its own status even when the scale factor
    // is also nonzero.
    if (scaleFactor != 0) return kPrimBadArgErr;
    for (int y = 0; y < roi.height; ++y) {
        const int16_t* a = primRow(src1, src1Step, y);
        const int16_t* b = primRow(src2, src2Step, y);
        int16_t* d = primRow(dst, dstStep, y);
        // The operands are promoted to int, so the sum (-65536..65534) cannot overflow before
        // saturation; for example, 30000 + 10000 = 40000 becomes 32767.
        for (int x = 0; x < roi.width; ++x) d[x] = prim::saturate16(a[x] + b[x]);
    }
    return kPrimOk;
}

int ippiFilter_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize dstRoi, const float* kernel,
                       RoiSize kernelSize, RoiPoint anchor) {
    // The 2-D filter does no checks of its own here; all argument handling belongs to
    // primFilterRows.
    return primFilterRows(src, srcStep, dst, dstStep, dstRoi, kernel, kernelSize, anchor);
}

void planeTo32f(const ImgPlane16s1& src, ImgPlane32f1& dst) {
    // An equal-sized target keeps its buffer and step; only a size mismatch reallocates.
    if (dst.width != src.width || dst.height != src.height) planeRealloc32f1(dst, src.width, src.height);
    // The conversion status is not examined, so the target is sized to the source even when
    // nothing is converted.
    ippiConvert_16s32f_C1R(src.data, src.step, dst.data, dst.step, {src.width, src.height});
}
