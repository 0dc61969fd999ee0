// A caller's sample buffer between guard bytes, and the checks made on it
// after a call.
//
// In:  the sample width, the geometry (pixelStep, rowStride, width, height)
//      and the sample contents from the fuzzer input.
// Out: a heap buffer that holds exactly the samples the geometry addresses
//      (sample c of pixel x in row y at y * rowStride + x * pixelStep + c,
//      for 0 <= x < width, 0 <= y < height, 0 <= c < 3), with 64 guard
//      elements before and after; the image pointer to hand to the call; and
//      the comparisons with the buffer as it was before the call.
// Guards and every element inside the span that is not addressed (a pixel's
// further samples, row padding) are filled from a generator seeded by the
// input. The guards are also poisoned for AddressSanitizer during the call,
// so reading them is reported as well as writing them; reaching past them is
// outside the allocation and reported anyway.
// Addressed samples may overlap (a pixel step below 3, rows closer than a
// row's footprint): the interface allows it, and the checks only ask that
// nothing outside the addressed set changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "fuzz_input.h"

// Aborts so that libFuzzer records the input, saying which check failed.
#define FUZZ_CHECK(cond)                                                                \
    do {                                                                                \
        if (!(cond)) {                                                                  \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            __builtin_trap();                                                           \
        }                                                                               \
    } while (0)

struct Geometry {
    int width;
    int height;
    int pixelStep;
    int rowStride;
};

// Reads width, height, pixel step and row stride. The addressed samples stay
// few: a side above 48 leaves the other at most 1 (a strip up to 65536 long)
// or 0 (beyond that), unless the other is negative. A far pixel step is used
// only for images at most one pixel wide, a far row stride only for images at
// most one row high, where the step multiplies no index but 0.
// With fixedStep3 the pixel step is 3 and no byte is read for it.
Geometry readGeometry(FuzzInput& in, bool fixedStep3);

// True when width or height is negative while the other is not 0: the
// allocation of the first work plane fails, so MemoryException must leave.
bool negativeArea(const Geometry& g);

class GuardedImage {
public:
    static constexpr int kGuard = 64;  // elements before and after the span

    // With clampTo15Bits, 16-bit samples are masked to 0..32767.
    GuardedImage(bool wide, const Geometry& g, const uint8_t* samples, size_t sampleBytes, uint64_t seed,
                 bool clampTo15Bits);
    GuardedImage(const GuardedImage&) = delete;
    GuardedImage& operator=(const GuardedImage&) = delete;

    void* image() const { return buffer_.get() + origin_ * elementBytes(); }
    bool addressesAny() const { return !addressed_.empty(); }

    // Poisons the guards for the call, and lifts that again after it.
    void enterCall();
    void leaveCall();

    // Every element of the buffer as it was.
    bool unchanged() const;
    // Both buffers hold the same bytes (images built from the same arguments).
    bool sameContents(const GuardedImage& other) const;
    // Every element outside the addressed set as it was.
    bool untouchedOutside() const;

    size_t addressedCount() const { return addressed_.size(); }
    // True when no two addressed samples share an element.
    bool distinct() const { return distinct_; }
    // The image laid out tightly (pixel step 3, row stride 3 x width), from
    // the addressed samples as they were before the call; 8-bit samples in
    // bytes, 16-bit samples as two bytes each in the machine's order.
    std::vector<uint8_t> tightCopy() const;
    // Whether the addressed samples now hold what `tight` holds, in order.
    bool matchesTight(const std::vector<uint8_t>& tight) const;
    // Element i of the addressed set (in row, pixel, sample order), before and
    // after the call.
    uint32_t before(size_t i) const { return element(before_.get(), addressed_[i]); }
    uint32_t after(size_t i) const { return element(buffer_.get(), addressed_[i]); }

private:
    size_t elementBytes() const { return wide_ ? 2 : 1; }
    uint32_t element(const uint8_t* base, size_t index) const;

    bool wide_;
    size_t elements_ = 0;         // guards + span
    std::ptrdiff_t origin_ = 0;   // element index of sample 0 of pixel (0, 0)
    std::unique_ptr<uint8_t[]> buffer_;
    std::unique_ptr<uint8_t[]> before_;
    std::vector<size_t> addressed_;    // element indices, in visiting order
    std::vector<uint8_t> isAddressed_; // per element
    bool distinct_ = true;
    size_t spanBegin_ = 0;             // first and one past the last element of the span
    size_t spanEnd_ = 0;
};

// A layout other than the tight one (pixel step 3, row stride 3 x width)
// whose addressed samples are all distinct: its result must be the tight
// layout's, sample for sample. Compared for images of up to 48 x 48 pixels.
bool worthTightComparison(const GuardedImage& image, const Geometry& g);

// True when KORVEX_FUZZ_TRACE is set: the harnesses then print each call's
// arguments, for reading a finding.
bool traceCalls();

// Trials of the artifact removal for a shiftStep of at least 1.
int expectedTrials(int shiftStep);
