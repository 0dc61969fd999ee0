// Small helpers shared by the YUV edge enhancement tests: filled planes, exact
// plane comparison, and a seeded random source.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

#include "frame/planes.h"
#include "yuvedge/yuv_planes.h"

namespace yuvtest {

inline uint32_t bitsOf(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A float plane of w x h with value f(x, y) at each pixel.
inline void fillPlane(ImgPlane32f1& p, int w, int h, const std::function<float(int, int)>& f) {
    planeAlloc32f1(p, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *p.at(x, y) = f(x, y);
}

inline void randomPlane(ImgPlane32f1& p, int w, int h, uint32_t seed, float lo = 0.0f, float hi = 1.0f) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    fillPlane(p, w, h, [&](int, int) { return dist(gen); });
}

inline void copyPlane(const ImgPlane32f1& src, ImgPlane32f1& dst) {
    fillPlane(dst, src.width, src.height, [&](int x, int y) { return *src.at(x, y); });
}

// Bit-for-bit equality of two planes of one size (NaNs compare by their bits).
inline bool samePlane(const ImgPlane32f1& a, const ImgPlane32f1& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (bitsOf(*a.at(x, y)) != bitsOf(*b.at(x, y))) return false;
    return true;
}

// Pixel (x, y) of plane k of a triple.
inline float* tripleAt(const ImgPlanes3& p, int k, int x, int y) {
    return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(p.plane(k)) + static_cast<std::ptrdiff_t>(y) * p.step) + x;
}

// A luma plane in 0..1 and two chroma planes in -0.5..0.5 of one size.
struct YuvSet {
    ImgPlane32f1 y, u, v;
    YuvSet() = default;
    YuvSet(int w, int h, uint32_t seed) {
        randomPlane(y, w, h, seed);
        randomPlane(u, w, h, seed + 1, -0.5f, 0.5f);
        randomPlane(v, w, h, seed + 2, -0.5f, 0.5f);
    }
    void copyTo(YuvSet& o) const {
        copyPlane(y, o.y);
        copyPlane(u, o.u);
        copyPlane(v, o.v);
    }
    bool same(const YuvSet& o) const { return samePlane(y, o.y) && samePlane(u, o.u) && samePlane(v, o.v); }
};

// Reference 7-tap sums: products and running sum in double, taps in kernel
// order, rounded once to single.
inline float tapColumn(const ImgPlane32f1& p, const float* k, int x, int y) {
    double s = 0.0;
    for (int i = 0; i < 7; ++i) s += static_cast<double>(k[i]) * *p.at(x, y + 3 - i);
    return static_cast<float>(s);
}
inline float tapRow(const ImgPlane32f1& p, const float* k, int x, int y) {
    double s = 0.0;
    for (int i = 0; i < 7; ++i) s += static_cast<double>(k[i]) * *p.at(x + 3 - i, y);
    return static_cast<float>(s);
}

}  // namespace yuvtest
