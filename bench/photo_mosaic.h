// Benchmark input: the bundled photograph (data/chelsea.ppm) tiled into a
// larger image with every other tile mirrored, so that the tiles meet without
// seams and the content stays photographic at any size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

struct Photo {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // interleaved R, G, B; rows of 3 x width bytes
};

inline Photo loadBundledPhoto() {
    const std::string path = std::string(KORVEX_SOURCE_DIR) + "/data/chelsea.ppm";
    Photo p;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw std::runtime_error("cannot open " + path);
    int maxval = 0;
    const bool header = std::fscanf(f, "P6 %d %d %d", &p.width, &p.height, &maxval) == 3 && maxval == 255 &&
                        p.width > 0 && p.height > 0 && std::fgetc(f) != EOF;
    if (header) {
        p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
        if (std::fread(p.rgb.data(), 1, p.rgb.size(), f) != p.rgb.size()) p.rgb.clear();
    }
    std::fclose(f);
    if (!header || p.rgb.empty()) throw std::runtime_error("bad PPM " + path);
    return p;
}

// width x height pixels of the photograph, tiled with mirrored neighbours.
inline Photo photoMosaic(int width, int height) {
    const Photo src = loadBundledPhoto();
    Photo m;
    m.width = width;
    m.height = height;
    m.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const int ty = y / src.height, ry = y % src.height;
        const int sy = (ty & 1) ? src.height - 1 - ry : ry;
        for (int x = 0; x < width; ++x) {
            const int tx = x / src.width, rx = x % src.width;
            const int sx = (tx & 1) ? src.width - 1 - rx : rx;
            for (int c = 0; c < 3; ++c)
                m.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    src.rgb[(static_cast<size_t>(sy) * src.width + sx) * 3 + c];
        }
    }
    return m;
}

// The size the speed figures are quoted for: 1.92 megapixels.
constexpr int kMosaicWidth = 1600;
constexpr int kMosaicHeight = 1200;

}  // namespace bench
