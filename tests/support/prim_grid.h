// Test buffers for the plane primitives: a region of width x height pixels
// surrounded by a margin on every side, with a row step that need not be the
// region's byte width. Everything starts as a canary value, so a test can
// check that nothing outside the region was written by comparing whole grids.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

template <typename T>
class PrimGrid {
public:
    // extraElems widens every row beyond region and margins, so that the step
    // is not a tight fit.
    PrimGrid(int width, int height, int channels = 1, int margin = 3, int extraElems = 1, T canary = T(0))
        : width_(width), height_(height), channels_(channels), margin_(margin),
          rowElems_((width + 2 * margin) * channels + extraElems),
          elems_(static_cast<std::size_t>(rowElems_) * (height + 2 * margin), canary) {}

    int step() const { return rowElems_ * static_cast<int>(sizeof(T)); }
    int width() const { return width_; }
    int height() const { return height_; }
    // First element of pixel (x, y) of the region; x and y may reach into the margin.
    T* at(int x, int y) { return elems_.data() + index(x, y); }
    const T* at(int x, int y) const { return elems_.data() + index(x, y); }
    T* origin() { return at(0, 0); }
    const T* origin() const { return at(0, 0); }
    T& operator()(int x, int y, int c = 0) { return at(x, y)[c]; }
    T operator()(int x, int y, int c = 0) const { return at(x, y)[c]; }
    std::vector<T>& elems() { return elems_; }
    const std::vector<T>& elems() const { return elems_; }
    // Bit-for-bit comparison of the whole buffer, margins included.
    bool sameBits(const PrimGrid& other) const {
        return elems_.size() == other.elems_.size() &&
               std::memcmp(elems_.data(), other.elems_.data(), elems_.size() * sizeof(T)) == 0;
    }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>((y + margin_) * rowElems_ + (x + margin_) * channels_);
    }
    int width_;
    int height_;
    int channels_;
    int margin_;
    int rowElems_;
    std::vector<T> elems_;
};

inline uint32_t floatBits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline float bitsFloat(uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}
