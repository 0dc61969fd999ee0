// YUV plane triple and the float colour transforms (see yuv_planes.h).
#include "yuvedge/yuv_planes.h"

#include <cstdint>

#include "frame/primitives.h"

namespace {

// Weights of the forward chain. Each chain factor is the single-precision
// quotient of the two single weights it converts between (for example
// -0.289f / 0.587f); the literals are those singles, used as they stand.
constexpr float kRY = 0.299f;
constexpr float kRU = -0.147f;
constexpr float kRV = 0.615f;
constexpr float kGY = 0.587f;
constexpr float kGYtoU = -0.492333889f;  // -0.289 / 0.587
constexpr float kGUtoV = 1.78200686f;    // -0.515 / -0.289
constexpr float kBY = 0.114f;
constexpr float kBYtoU = 3.82456136f;    // 0.436 / 0.114
constexpr float kBUtoV = -0.229357809f;  // -0.100 / 0.436

// Weights of the backward chain.
constexpr float kVR = 1.14f;
constexpr float kUB = 2.032f;
constexpr float kVtoU = 1.47461927f;  // 0.581 / 0.394
constexpr float kUG = -0.394f;

float* planePixel(float* plane, int step, int x, int y) {
    if (plane == nullptr) return nullptr;
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(plane) + static_cast<std::ptrdiff_t>(y) * step) + x;
}

// Channel c of pixel (x, y) of an interleaved three-channel plane.
float* rgbChannel(const ImgPlane32f3& rgb, int x, int y, int c) {
    if (rgb.data == nullptr) return nullptr;
    return rgb.at(x, y) + c;
}

// The region must have a non-negative position and size and end within both
// planes' sizes. Sums are formed in 64 bits so that nothing wraps.
bool regionFits(const ImgRegion& r, int srcW, int srcH, int dstW, int dstH) {
    if (r.x < 0 || r.y < 0 || r.width < 0 || r.height < 0) return false;
    const int64_t right = static_cast<int64_t>(r.x) + r.width;
    const int64_t bottom = static_cast<int64_t>(r.y) + r.height;
    return right <= srcW && right <= dstW && bottom <= srcH && bottom <= dstH;
}

// Region test, then the temporary of the region's size. False (nothing
// allocated) when the region is refused.
bool beginTransform(const ImgRegion& r, int srcW, int srcH, int dstW, int dstH, ImgPlane32f1& t) {
    if (!regionFits(r, srcW, srcH, dstW, dstH)) return false;
    planeAlloc32f1(t, r.width, r.height);
    return true;
}

// The three planes' pixels at the region's top-left corner.
struct TriplePixels {
    float* p[3];
};
TriplePixels regionStart(const ImgPlanes3& t, const ImgRegion& r) {
    return {{planePixel(t.plane0, t.step, r.x, r.y), planePixel(t.plane1, t.step, r.x, r.y),
             planePixel(t.plane2, t.step, r.x, r.y)}};
}

}  // namespace

ImgPlanes3::~ImgPlanes3() { planes3Release(this); }

void planes3Alloc32f(ImgPlanes3& planes, int width, int height) {
    planes.width = width;
    planes.height = height;
    if (static_cast<int64_t>(width) * height == 0) {
        ippiFree(planes.plane0);  // a record that held a block gives it up
        planes.plane0 = planes.plane1 = planes.plane2 = nullptr;
        planes.step = 0;
        return;
    }
    const int64_t rowBytes = 4 * static_cast<int64_t>(width);
    const int64_t rows = 3 * static_cast<int64_t>(height);
    uint8_t* block = nullptr;
    int step = 0;
    if (width > 0 && height > 0 && rowBytes <= INT32_MAX && rows <= INT32_MAX) {
        block = ippiMalloc_8u_C1(static_cast<int>(rowBytes), static_cast<int>(rows), &step);
    }
    if (block == nullptr) throw MemoryException();
    const std::ptrdiff_t planeBytes = static_cast<std::ptrdiff_t>(step) * height;
    ippiFree(planes.plane0);
    planes.step = step;
    planes.plane0 = reinterpret_cast<float*>(block);
    planes.plane1 = reinterpret_cast<float*>(block + planeBytes);
    planes.plane2 = reinterpret_cast<float*>(block + 2 * planeBytes);
}

void planes3Release(ImgPlanes3* planes) {
    if (planes == nullptr) return;
    ippiFree(planes->plane0);
    planes->plane0 = planes->plane1 = planes->plane2 = nullptr;
    planes->step = planes->width = planes->height = 0;
}

int rgbToYuvPlanes(const ImgRegion& region, const ImgPlane32f3& src, ImgPlanes3& dst) {
    ImgPlane32f1 t(src.reuse);
    if (!beginTransform(region, src.width, src.height, dst.width, dst.height, t)) return 0;
    const RoiSize roi{region.width, region.height};
    if (t.data == nullptr) return 1;  // empty region: nothing to convert

    const TriplePixels out = regionStart(dst, region);
    float* const y = out.p[0];
    float* const u = out.p[1];
    float* const v = out.p[2];
    const int ds = dst.step;

    // R: its Y, U and V terms straight into the planes.
    ippiCopy_32f_C3C1R(rgbChannel(src, region.x, region.y, 0), src.step, t.data, t.step, roi);
    ippiMulC_32f_C1R(t.data, t.step, kRY, y, ds, roi);
    ippiMulC_32f_C1R(t.data, t.step, kRU, u, ds, roi);
    ippiMulC_32f_C1R(t.data, t.step, kRV, v, ds, roi);

    // G and then B: the temporary carries the channel's Y term, turns it into
    // its U term and then into its V term, adding each on the way.
    const float factors[2][3] = {{kGY, kGYtoU, kGUtoV}, {kBY, kBYtoU, kBUtoV}};
    for (int c = 1; c <= 2; ++c) {
        ippiCopy_32f_C3C1R(rgbChannel(src, region.x, region.y, c), src.step, t.data, t.step, roi);
        for (int k = 0; k < 3; ++k) {
            ippiMulC_32f_C1IR(factors[c - 1][k], t.data, t.step, roi);
            ippiAdd_32f_C1IR(t.data, t.step, out.p[k], ds, roi);
        }
    }
    return 1;
}

int yuvPlanesToRgb(const ImgRegion& region, const ImgPlanes3& src, ImgPlane32f3& dst) {
    ImgPlane32f1 t(dst.reuse);
    if (!beginTransform(region, src.width, src.height, dst.width, dst.height, t)) return 0;
    const RoiSize roi{region.width, region.height};
    if (t.data == nullptr) return 1;  // empty region: nothing to convert

    const TriplePixels in = regionStart(src, region);
    const float* const y = in.p[0];
    const float* const u = in.p[1];
    const float* const v = in.p[2];
    const int ss = src.step;

    // R = (V * 1.14) + Y
    ippiMulC_32f_C1R(v, ss, kVR, t.data, t.step, roi);
    ippiAdd_32f_C1IR(y, ss, t.data, t.step, roi);
    ippiCopy_32f_C1C3R(t.data, t.step, rgbChannel(dst, region.x, region.y, 0), dst.step, roi);
    // B = (U * 2.032) + Y
    ippiMulC_32f_C1R(u, ss, kUB, t.data, t.step, roi);
    ippiAdd_32f_C1IR(y, ss, t.data, t.step, roi);
    ippiCopy_32f_C1C3R(t.data, t.step, rgbChannel(dst, region.x, region.y, 2), dst.step, roi);
    // G = (((V * 1.47461927) + U) * -0.394) + Y
    ippiMulC_32f_C1R(v, ss, kVtoU, t.data, t.step, roi);
    ippiAdd_32f_C1IR(u, ss, t.data, t.step, roi);
    ippiMulC_32f_C1IR(kUG, t.data, t.step, roi);
    ippiAdd_32f_C1IR(y, ss, t.data, t.step, roi);
    ippiCopy_32f_C1C3R(t.data, t.step, rgbChannel(dst, region.x, region.y, 1), dst.step, roi);
    return 1;
}
