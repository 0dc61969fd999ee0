// Canvas helpers shared by the JPEG and JPEG 2000 cycle tests: an interleaved
// RGB canvas with a row gap filled with a sentinel, pixel access, and simple
// fill patterns.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace codectest {

constexpr uint8_t kGapSentinel = 0xA5;

struct Rgb {
    uint8_t r, g, b;
};

struct Canvas {
    int width = 0;
    int height = 0;
    int step = 0;
    std::vector<uint8_t> bytes;

    Canvas(int w, int h, int gap = 0) : width(w), height(h), step(3 * w + gap) {
        bytes.assign(static_cast<std::size_t>(step) * h, kGapSentinel);
    }
    uint8_t* data() { return bytes.data(); }
    uint8_t* px(int x, int y) { return bytes.data() + static_cast<std::size_t>(y) * step + 3 * x; }
    const uint8_t* px(int x, int y) const {
        return bytes.data() + static_cast<std::size_t>(y) * step + 3 * x;
    }
    void fill(const std::function<Rgb(int, int)>& f) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                Rgb c = f(x, y);
                uint8_t* p = px(x, y);
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
    }
    // True when every byte after the pixels of each row still holds the sentinel.
    bool gapsIntact() const {
        for (int y = 0; y < height; ++y)
            for (int i = 3 * width; i < step; ++i)
                if (bytes[static_cast<std::size_t>(y) * step + i] != kGapSentinel) return false;
        return true;
    }
    // Largest absolute sample difference against another canvas of one size.
    int maxDiff(const Canvas& o) const {
        int m = 0;
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < 3 * width; ++i) {
                int d = std::abs(int(px(0, y)[i]) - int(o.px(0, y)[i]));
                if (d > m) m = d;
            }
        return m;
    }
};

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Smooth colour ramps: little high-frequency content.
inline Rgb smoothPixel(int x, int y) {
    return Rgb{clampByte(30 + 2 * x + y), clampByte(50 + x + 2 * y), clampByte(220 - x - 2 * y)};
}

// Seeded noise-like content.
inline void fillNoise(Canvas& c, uint32_t seed) {
    std::mt19937 gen(seed);
    c.fill([&](int, int) { return Rgb{uint8_t(gen()), uint8_t(gen()), uint8_t(gen())}; });
}

}  // namespace codectest
