// Generic variant of the plane primitives: plain scalar code that defines the
// result of every primitive. The row kernels below fill the generic dispatch
// table; the primitives that have no vector form are defined here in full.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(_WIN32)
#include <malloc.h>
#endif

#include "frame/prim_arith.h"
#include "frame/prim_table.h"

namespace {

// ---- row kernels of the dispatch table ------------------------------------------

void addRow(const float* a, const float* b, float* d, int n) {
    // The row kernels here define the reference result. Each output element depends only on the
    // elements at the same index, through the prim helpers.
    for (int i = 0; i < n; ++i) d[i] = prim::addF(a[i], b[i]);
}
void subRow(const float* a, const float* b, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = prim::subF(a[i], b[i]);
}
void mulRow(const float* a, const float* b, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = prim::mulF(a[i], b[i]);
}
void divRow(const float* a, const float* b, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = prim::divGuarded(a[i], b[i]);
}
void addCRow(const float* a, float c, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = prim::addF(a[i], c);
}
void subCRow(const float* a, float c, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = prim::subF(a[i], c);
}
void mulCRow(const float* a, float c, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = prim::mulF(a[i], c);
}
void mulC3Row(const float* a, const float c[3], float* d, int pixels) {
    // Here pixels counts three-channel pixels. Element i is scaled by the constant of its channel,
    // i % 3; for example, element 7 uses c[1].
    for (int i = 0; i < 3 * pixels; ++i) d[i] = prim::mulF(a[i], c[i % 3]);
}
void addProductRow(const float* a, const float* b, float* d, int n) {
    // Accumulates into d: each element gains the product of a and b.
    for (int i = 0; i < n; ++i) d[i] = prim::addF(d[i], prim::mulF(a[i], b[i]));
}
void absRow(const float* a, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = prim::absF(a[i]);
}
void absDiffRow(const float* a, const float* b, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = prim::absF(prim::subF(a[i], b[i]));
}
void absDiffCRow(const float* a, float c, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = prim::absF(prim::subF(a[i], c));
}
void thresholdGTRow(float* d, int n, float t) {
    for (int i = 0; i < n; ++i) d[i] = prim::thresholdGT(d[i], t);
}
void thresholdLTRow(float* d, int n, float t) {
    for (int i = 0; i < n; ++i) d[i] = prim::thresholdLT(d[i], t);
}
void set1Row(float value, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = value;
}
void set3Row(const float value[3], float* d, int pixels) {
    // Writes 3 * pixels floats, repeating the three channel values.
    for (int i = 0; i < 3 * pixels; ++i) d[i] = value[i % 3];
}
void cvt8u32fRow(const uint8_t* s, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = static_cast<float>(s[i]);
}
void cvt16s32fRow(const int16_t* s, float* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = static_cast<float>(s[i]);
}
void cvt32f16sRow(const float* s, int16_t* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = prim::toInt16(s[i]);
}

void filter2DRow(const float* src, int srcStep, float* d, int n, const float* k, RoiSize kSize, RoiPoint anchor) {
    for (int x = 0; x < n; ++x) d[x] = prim::filterPixel(src + x, srcStep, k, kSize, anchor);
}

void filter16sRow(const int16_t* src, std::ptrdiff_t tapStride, int16_t* d, int n, const float* w, int taps,
                  int anchor, bool /*paired*/) {
    // The paired flag is ignored. Summing tap by tap in kernel order is the reference the vector
    // kernels match.
    for (int x = 0; x < n; ++x) d[x] = prim::filter16sPixel(src + x, tapStride, w, taps, anchor);
}
template <bool Max>
void extreme3x3Row(const float* src, int srcStep, float* d, int n) {
    for (int x = 0; x < n; ++x) d[x] = prim::extreme3x3<Max>(src + x, srcStep);
}
template <typename T>
void c3c1Row(const T* s, T* d, int n) {
    // Reads the first of every three interleaved elements, s[0], s[3], s[6] and so on, into a
    // packed row of n.
    for (int i = 0; i < n; ++i) d[i] = s[3 * i];
}
template <typename T>
void c1c3Row(const T* s, T* d, int n) {
    // Writes only every third element of d. The other two channels of each pixel keep their
    // values.
    for (int i = 0; i < n; ++i) d[3 * i] = s[i];
}
void add16sRow(const int16_t* a, const int16_t* b, int16_t* d, int n) {
    // The int16_t operands are promoted to int before the sum, so a result like 30000 + 30000 =
    // 60000 reaches saturate16 without wrapping.
    for (int i = 0; i < n; ++i) d[i] = prim::saturate16(a[i] + b[i]);
}
void sub16sRow(const int16_t* a, const int16_t* b, int16_t* d, int n) {
    // This is the second operand minus the first: a = 100 and b = 30 give -70. ippiSub_16s_C1RSfs
    // passes src1 as a, so dst = src2 - src1.
    for (int i = 0; i < n; ++i) d[i] = prim::saturate16(b[i] - a[i]);
}

}  // namespace

// Aggregate initialisation: the kernels must stay in the order of PrimTable's fields, since each
// one fills the field at its position.
extern const PrimTable kPrimGenericTable = {
    addRow, subRow, mulRow, divRow, addCRow, subCRow, mulCRow, mulC3Row, addProductRow, absRow, absDiffRow,
    absDiffCRow, thresholdGTRow, thresholdLTRow, set1Row, set3Row, cvt8u32fRow, cvt16s32fRow, cvt32f16sRow,
    filter2DRow, filter16sRow, add16sRow, sub16sRow, extreme3x3Row<true>, extreme3x3Row<false>,
    c3c1Row<float>, c1c3Row<float>, c3c1Row<int16_t>, c1c3Row<int16_t>,
};

namespace {

// ---- helpers of the generic-only primitives ----------------------------------------

int checkPair(const void* src, int srcStep, const void* dst, int dstStep, RoiSize roi) {
    // The first region error found wins; the target is checked only when the source passes.
    const int s = primCheckRegion(src, srcStep, roi);
    return s != kPrimOk ? s : primCheckRegion(dst, dstStep, roi);
}

template <typename T>
int copyPlain(const T* src, int srcStep, T* dst, int dstStep, RoiSize roi) {
    const int status = checkPair(src, srcStep, dst, dstStep, roi);
    if (status != kPrimOk) return status;
    const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(roi.width);
    // memmove lets source and target rows overlap.
    for (int y = 0; y < roi.height; ++y) std::memmove(primRow(dst, dstStep, y), primRow(src, srcStep, y), bytes);
    return kPrimOk;
}

// Example: clampIndex(-2, 9) is 0, clampIndex(12, 9) is 9, and clampIndex(4, 9) is 4.
int clampIndex(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Pixels are moved as pixelBytes-sized byte groups.
int copyReplicate(const uint8_t* src, int srcStep, RoiSize srcRoi, uint8_t* dst, int dstStep, RoiSize dstRoi,
                  int top, int left, int pixelBytes) {
    int status = primCheckRegion(src, srcStep, srcRoi);
    if (status == kPrimOk) status = primCheckRegion(dst, dstStep, dstRoi);
    if (status != kPrimOk) return status;
    // The source must fit inside the target at (left, top). Example: a 4x3 source in an 8x5 target
    // allows top 0..2 and left 0..4.
    if (top < 0 || left < 0 || top > dstRoi.height - srcRoi.height || left > dstRoi.width - srcRoi.width) {
        return kPrimSizeErr;
    }
    const std::size_t px = static_cast<std::size_t>(pixelBytes);
    for (int y = 0; y < dstRoi.height; ++y) {
        // Border rows above and below repeat the first and last source rows; for example, with top
        // 1, target row 0 copies source row 0.
        const uint8_t* s = primRow(src, srcStep, clampIndex(y - top, srcRoi.height - 1));
        uint8_t* d = primRow(dst, dstStep, y);
        // Left border pixels repeat the first source pixel, the middle copies the source row, and
        // the right border repeats the last pixel.
        for (int x = 0; x < left; ++x) std::memcpy(d + x * px, s, px);
        std::memcpy(d + left * px, s, px * srcRoi.width);
        const uint8_t* last = s + (srcRoi.width - 1) * px;
        for (int x = left + srcRoi.width; x < dstRoi.width; ++x) std::memcpy(d + x * px, last, px);
    }
    return kPrimOk;
}

int16_t median5(int16_t a, int16_t b, int16_t c, int16_t d, int16_t e) {
    int16_t v[5] = {a, b, c, d, e};
    // Partial sort: index 2 of 5 ends up holding the median.
    std::nth_element(v, v + 2, v + 5);
    return v[2];
}

// Catmull-Rom weights (a = -0.5) for the four taps around a sample at
// fractional offset t from the second tap.
void cubicWeights(double t, double w[4]) {
    const double a = -0.5;
    // Distances from the sample to the four taps. Weights use the |x| <= 1 branch for the two
    // inner taps and the 1 < x < 2 branch for the two outer ones.
    const double d[4] = {1.0 + t, t, 1.0 - t, 2.0 - t};
    for (int i = 0; i < 4; ++i) {
        const double x = d[i];
        // Example: t = 0 gives 0, 1, 0, 0. t = 0.5 gives -0.0625, 0.5625, 0.5625, -0.0625, which
        // sum to 1.
        w[i] = x <= 1.0 ? ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0 : ((a * x - 5.0 * a) * x + 8.0 * a) * x - 4.0 * a;
    }
}

}  // namespace

const PrimTable& primGenericTable() { return kPrimGenericTable; }

// ---- memory ------------------------------------------------------------------------

namespace {

// A block of `bytes` aligned to 32 bytes, or null. The Windows C runtime has
// no posix_memalign; aligned blocks come from the mingw-w64 runtime's allocator
// and must go back through the matching release.
void* alignedBlock(std::size_t bytes) {
#if defined(_WIN32)
    return __mingw_aligned_malloc(bytes, 32);
#else
    void* block = nullptr;
    // posix_memalign returns 0 on success; any other result means failure, so null is returned.
    return posix_memalign(&block, 32, bytes) == 0 ? block : nullptr;
#endif
}

void alignedFree(void* block) {
#if defined(_WIN32)
    __mingw_aligned_free(block);
#else
    // Blocks from posix_memalign are released with free.
    std::free(block);
#endif
}

}  // namespace

uint8_t* ippiMalloc_8u_C1(int rowBytes, int height, int* step) {
    // *step is zeroed first, so every failing call leaves 0 there.
    if (step != nullptr) *step = 0;
    if (step == nullptr || rowBytes < 1 || height < 1) return nullptr;
    // Rows are padded to a multiple of 32 bytes; rowBytes 100 gives a step of 128.
    const int64_t rounded = (static_cast<int64_t>(rowBytes) + 31) / 32 * 32;
    // The check is done in 64 bits, so the total size is tested without overflowing an int.
    if (rounded > INT32_MAX || rounded * height > INT32_MAX) return nullptr;
    void* block = alignedBlock(static_cast<std::size_t>(rounded * height));
    if (block == nullptr) return nullptr;
    *step = static_cast<int>(rounded);
    return static_cast<uint8_t*>(block);
}

// Only blocks from ippiMalloc_8u_C1 may be passed here, since the Windows build needs the matching
// aligned release.
void ippiFree(void* block) { alignedFree(block); }

// ---- copies ------------------------------------------------------------------------

int ippiCopy_32f_C1R(const float* src, int srcStep, float* dst, int dstStep, RoiSize roi) {
    return copyPlain(src, srcStep, dst, dstStep, roi);
}
int ippiCopy_16s_C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep, RoiSize roi) {
    return copyPlain(src, srcStep, dst, dstStep, roi);
}
int ippiCopyReplicateBorder_8u_C3R(const uint8_t* src, int srcStep, RoiSize srcRoi, uint8_t* dst, int dstStep,
                                   RoiSize dstRoi, int topBorder, int leftBorder) {
    return copyReplicate(src, srcStep, srcRoi, dst, dstStep, dstRoi, topBorder, leftBorder, 3);
}
int ippiCopyReplicateBorder_32s_C1R(const int32_t* src, int srcStep, RoiSize srcRoi, int32_t* dst, int dstStep,
                                    RoiSize dstRoi, int topBorder, int leftBorder) {
    // The int32_t plane is copied as 4-byte pixels; srcStep and dstStep remain in bytes.
    return copyReplicate(reinterpret_cast<const uint8_t*>(src), srcStep, srcRoi, reinterpret_cast<uint8_t*>(dst),
                         dstStep, dstRoi, topBorder, leftBorder, 4);
}

// ---- morphology and medians ----------------------------------------------------------

int ippiFilterMedianCross_16s_C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep, RoiSize dstRoi) {
    const int status = checkPair(src, srcStep, dst, dstStep, dstRoi);
    if (status != kPrimOk) return status;
    for (int y = 0; y < dstRoi.height; ++y) {
        // The cross reads one row above and below and one column left and right of each output.
        // The source must have readable pixels just outside dstRoi.
        const int16_t* up = primRow(src, srcStep, y - 1);
        const int16_t* mid = primRow(src, srcStep, y);
        const int16_t* down = primRow(src, srcStep, y + 1);
        int16_t* d = primRow(dst, dstStep, y);
        for (int x = 0; x < dstRoi.width; ++x) d[x] = median5(up[x], mid[x - 1], mid[x], mid[x + 1], down[x]);
    }
    return kPrimOk;
}

int ippiFilterMedian_16s_C1R(const int16_t* src, int srcStep, int16_t* dst, int dstStep, RoiSize dstRoi,
                             RoiSize maskSize, RoiPoint anchor) {
    // The window is held on the stack; masks up to 25 x 25 are accepted.
    constexpr int kMaxArea = 625;
    const int status = checkPair(src, srcStep, dst, dstStep, dstRoi);
    if (status != kPrimOk) return status;
    if (maskSize.width < 1 || maskSize.height < 1 || maskSize.width % 2 == 0 || maskSize.height % 2 == 0 ||
        maskSize.width > kMaxArea / maskSize.height) {
        return kPrimSizeErr;
    }
    if (anchor.x < 0 || anchor.y < 0 || anchor.x >= maskSize.width || anchor.y >= maskSize.height) {
        return kPrimBadArgErr;
    }
    const int area = maskSize.width * maskSize.height;
    // Holds one window of area samples, refilled for every output pixel.
    int16_t window[kMaxArea];
    for (int y = 0; y < dstRoi.height; ++y) {
        int16_t* d = primRow(dst, dstStep, y);
        for (int x = 0; x < dstRoi.width; ++x) {
            int count = 0;
            for (int j = 0; j < maskSize.height; ++j) {
                // The window's top-left corner is anchor.x and anchor.y before the output
                // position. The source must extend that far around dstRoi.
                const int16_t* r = primRow(src, srcStep, y - anchor.y + j) + (x - anchor.x);
                for (int i = 0; i < maskSize.width; ++i) window[count++] = r[i];
            }
            // The area is odd, so index area / 2 is the true median; a 3x3 mask uses index 4.
            std::nth_element(window, window + area / 2, window + area);
            d[x] = window[area / 2];
        }
    }
    return kPrimOk;
}

// ---- resize ------------------------------------------------------------------------

int ippiResize_32f_C1R(const float* src, RoiSize srcSize, int srcStep, float* dst, int dstStep, RoiSize dstSize,
                       double xFactor, double yFactor, int interpolation) {
    int status = primCheckRegion(src, srcStep, srcSize);
    if (status == kPrimOk) status = primCheckRegion(dst, dstStep, dstSize);
    if (status != kPrimOk) return status;
    // Only cubic interpolation is accepted. The factors must be positive and finite; a NaN factor
    // fails the > 0 test.
    if (interpolation != kInterCubic || !(xFactor > 0.0) || !(yFactor > 0.0) || std::isinf(xFactor) ||
        std::isinf(yFactor)) {
        return kPrimBadArgErr;
    }
    for (int y = 0; y < dstSize.height; ++y) {
        // Pixel centres are aligned. Example: factor 2 and y = 0 give sy = -0.25, so fy = -1 and t
        // = 0.75.
        const double sy = (y + 0.5) / yFactor - 0.5;
        const double fy = std::floor(sy);
        double wy[4];
        cubicWeights(sy - fy, wy);
        float* d = primRow(dst, dstStep, y);
        for (int x = 0; x < dstSize.width; ++x) {
            const double sx = (x + 0.5) / xFactor - 0.5;
            const double fx = std::floor(sx);
            double wx[4];
            cubicWeights(sx - fx, wx);
            double acc = 0.0;
            for (int j = 0; j < 4; ++j) {
                // Taps outside the source repeat the edge row; for fy = -1 the rows read are 0, 0,
                // 0 and 1.
                const double ry = std::min(std::max(fy - 1.0 + j, 0.0), srcSize.height - 1.0);
                const float* r = primRow(src, srcStep, static_cast<int>(ry));
                double rowAcc = 0.0;
                for (int i = 0; i < 4; ++i) {
                    const double rx = std::min(std::max(fx - 1.0 + i, 0.0), srcSize.width - 1.0);
                    rowAcc += wx[i] * static_cast<double>(r[static_cast<int>(rx)]);
                }
                acc += wy[j] * rowAcc;
            }
            // The sum is kept in double and rounded to float only once, when stored.
            d[x] = static_cast<float>(acc);
        }
    }
    return kPrimOk;
}
