// Helpers shared by the blur, median and sharpening tests: 16-bit planes filled
// from a function or a seeded random source, exact comparison, and the
// rounding rules the stages use, written out independently of the primitives.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

#include "frame/planes.h"

namespace sharpentest {

inline void fillPlane16(ImgPlane16s1& p, int w, int h, const std::function<int(int, int)>& f) {
    planeAlloc16s1(p, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) *p.at(x, y) = static_cast<int16_t>(f(x, y));
}

inline void randomPlane16(ImgPlane16s1& p, int w, int h, uint32_t seed, int lo, int hi) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(lo, hi);
    fillPlane16(p, w, h, [&](int, int) { return dist(gen); });
}

inline void copyPlane16(const ImgPlane16s1& src, ImgPlane16s1& dst) {
    fillPlane16(dst, src.width, src.height, [&](int x, int y) { return *src.at(x, y); });
}

inline bool samePlane16(const ImgPlane16s1& a, const ImgPlane16s1& b) {
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (*a.at(x, y) != *b.at(x, y)) return false;
    return true;
}

// Number of pixels at which two planes of one size differ.
inline int countDiffs(const ImgPlane16s1& a, const ImgPlane16s1& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) n += *a.at(x, y) != *b.at(x, y);
    return n;
}

inline int16_t saturate16(long long v) { return static_cast<int16_t>(std::clamp<long long>(v, -32768, 32767)); }

// Half away from zero, then saturation (the integer filters).
inline int16_t roundAway16(double v) { return saturate16(std::llround(v)); }

// Nearest with ties to even, saturating; NaN gives -32768 (float to 16-bit).
inline int16_t roundEven16(float v) {
    if (std::isnan(v)) return -32768;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return static_cast<int16_t>(std::nearbyint(v));
}

}  // namespace sharpentest
