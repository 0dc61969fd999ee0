// The guarded sample buffer of the fuzz harnesses (see guarded_image.h).
#include "guarded_image.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSmallSide = 48;
constexpr int kStripSide = 65536;

// A side above 48 leaves room for a partner of at most 1 (0 above 65536).
void keepAddressedFew(int side, int& partner) {
    // For example, a width of 65491 caps a height of 20 to 1, and a width of INT_MAX sets it to 0.
    // A partner of 0 or below is left as it is.
    if (side <= kSmallSide || partner <= 0) return;
    partner = side <= kStripSide ? std::min(partner, 1) : 0;
}

}  // namespace

// Both sides are read before either is capped. The cap runs once each way, so a large height
// limits the width as well.
Geometry readGeometry(FuzzInput& in, bool fixedStep3) {
    Geometry g{};
    g.width = in.size();
    g.height = in.size();
    keepAddressedFew(g.width, g.height);
    keepAddressedFew(g.height, g.width);
    // A far pixel step is allowed only for a width of 0 or 1, where x is always 0 and the step
    // never multiplies a non-zero index.
    g.pixelStep = fixedStep3 ? 3 : in.pixelStep(g.width <= 1);
    // The reach is computed in 64 bits. For example, a width of 10 with step -4 gives 9 x 4 = 36,
    // and the footprint passed on is 39, which covers the last pixel's three samples.
    const int64_t reach = g.width > 1 ? static_cast<int64_t>(g.width - 1) * std::llabs(g.pixelStep) : 0;
    // In the same way, a far row stride is allowed only when y stays 0.
    g.rowStride = in.rowStride(reach + 3, g.height <= 1);
    return g;
}

bool traceCalls() {
    // The environment is read once, on the first call, through the static local.
    static const bool trace = std::getenv("KORVEX_FUZZ_TRACE") != nullptr;
    return trace;
}

bool negativeArea(const Geometry& g) {
    // A negative side counts only with a non-zero partner, so -1 x 0 is not a negative area.
    return (g.width < 0 && g.height != 0) || (g.height < 0 && g.width != 0);
}

int expectedTrials(int shiftStep) {
    // Per axis, this is ceil(8 / shiftStep), or 1 from 8 on. Step 3 gives (8 + 2) / 3 = 3, so 9
    // trials, and step 1 gives 64.
    const int perAxis = shiftStep >= 8 ? 1 : (8 + shiftStep - 1) / shiftStep;
    return perAxis * perAxis;
}

GuardedImage::GuardedImage(bool wide, const Geometry& g, const uint8_t* samples, size_t sampleBytes,
                           uint64_t seed, bool clampTo15Bits)
    : wide_(wide) {
    // The addressed set, as indices relative to sample 0 of pixel (0, 0).
    std::vector<int64_t> rel;
    if (g.width > 0 && g.height > 0) {
        rel.reserve(static_cast<size_t>(g.width) * g.height * 3);
        for (int64_t y = 0; y < g.height; ++y)
            for (int64_t x = 0; x < g.width; ++x)
                for (int64_t c = 0; c < 3; ++c) rel.push_back(y * g.rowStride + x * g.pixelStep + c);
    }
    // An empty image keeps lo 0 and hi -1, so the span is 0 and the buffer holds only the two
    // guards.
    int64_t lo = 0;
    int64_t hi = -1;
    if (!rel.empty()) {
        lo = *std::min_element(rel.begin(), rel.end());
        hi = *std::max_element(rel.begin(), rel.end());
    }
    const int64_t span = hi - lo + 1;
    elements_ = static_cast<size_t>(2 * kGuard + span);
    // Relative index lo maps to element kGuard. Negative strides make lo negative, which moves the
    // origin right.
    origin_ = kGuard - lo;
    spanBegin_ = kGuard;
    spanEnd_ = static_cast<size_t>(kGuard + span);

    const size_t bytes = elements_ * elementBytes();
    buffer_.reset(new uint8_t[bytes]);
    before_.reset(new uint8_t[bytes]);
    GuardRng rng(seed);
    // Every byte is filled from the generator, guards included, so guard bytes are known values
    // seeded by the input hash.
    for (size_t i = 0; i < bytes; ++i) buffer_[i] = static_cast<uint8_t>(rng.next() >> 56);

    isAddressed_.assign(elements_, 0);
    addressed_.reserve(rel.size());
    size_t next = 0;
    for (const int64_t r : rel) {
        const size_t index = static_cast<size_t>(origin_ + r);
        addressed_.push_back(index);
        // A sample visited twice, from stride 0 or overlapping rows, clears distinct_.
        if (isAddressed_[index] != 0) distinct_ = false;
        isAddressed_[index] = 1;
        // Sample contents: the input's bytes in visiting order, cycled; the
        // generator where the input has none.
        for (size_t b = 0; b < elementBytes(); ++b) {
            // The input position advances across all samples, so the input is read in visiting
            // order and cycled once it runs out.
            const uint8_t v = sampleBytes > 0 ? samples[next++ % sampleBytes] : static_cast<uint8_t>(rng.next());
            buffer_[index * elementBytes() + b] = v;
        }
        // This clears the top bit of the element's second byte, which is its high byte on a
        // little-endian host.
        if (wide_ && clampTo15Bits) buffer_[index * 2 + 1] &= 0x7F;
    }
    // The snapshot is taken after the fill, and every comparison later in this file uses it as the
    // reference.
    std::memcpy(before_.get(), buffer_.get(), bytes);
}

uint32_t GuardedImage::element(const uint8_t* base, size_t index) const {
    if (!wide_) return base[index];
    uint16_t v;
    // memcpy reads the 16-bit value from the byte buffer without needing alignment.
    std::memcpy(&v, base + 2 * index, 2);
    return v;
}

// The parts of the guards that start and end on 8-byte boundaries (the
// granule of the sanitizer's shadow) are poisoned.
void GuardedImage::enterCall() {
    const size_t b = elementBytes();
    // The head is rounded down to a whole 8-byte granule, so a partial granule just before the
    // span stays unpoisoned.
    ASAN_POISON_MEMORY_REGION(buffer_.get(), spanBegin_ * b / 8 * 8);
    // The tail start is rounded up. For example, a span ending at byte 13 poisons from byte 16,
    // and bytes 13..15 stay open.
    const size_t tail = (spanEnd_ * b + 7) / 8 * 8;
    if (tail < elements_ * b) ASAN_POISON_MEMORY_REGION(buffer_.get() + tail, elements_ * b - tail);
}

// The whole buffer is unpoisoned so the checks can read the guards.
void GuardedImage::leaveCall() { ASAN_UNPOISON_MEMORY_REGION(buffer_.get(), elements_ * elementBytes()); }

bool GuardedImage::unchanged() const {
    // The whole buffer is compared, guards included.
    return std::memcmp(buffer_.get(), before_.get(), elements_ * elementBytes()) == 0;
}

bool GuardedImage::sameContents(const GuardedImage& other) const {
    return elements_ == other.elements_ && wide_ == other.wide_ &&
           std::memcmp(buffer_.get(), other.buffer_.get(), elements_ * elementBytes()) == 0;
}

bool GuardedImage::untouchedOutside() const {
    for (size_t i = 0; i < elements_; ++i) {
        // Addressed elements may change. Any other element, guard or gap between rows, must keep
        // its value.
        if (!isAddressed_[i] && element(buffer_.get(), i) != element(before_.get(), i)) {
            std::fprintf(stderr, "element %zu outside the addressed samples changed: %u -> %u\n", i,
                         element(before_.get(), i), element(buffer_.get(), i));
            return false;
        }
    }
    return true;
}

// The copy is taken from the snapshot in visiting order (row, pixel, channel), which is the layout
// with pixel step 3 and stride 3 x width.
std::vector<uint8_t> GuardedImage::tightCopy() const {
    std::vector<uint8_t> tight(addressed_.size() * elementBytes());
    for (size_t i = 0; i < addressed_.size(); ++i) {
        std::memcpy(&tight[i * elementBytes()], before_.get() + addressed_[i] * elementBytes(), elementBytes());
    }
    return tight;
}

bool GuardedImage::matchesTight(const std::vector<uint8_t>& tight) const {
    for (size_t i = 0; i < addressed_.size(); ++i) {
        if (std::memcmp(&tight[i * elementBytes()], buffer_.get() + addressed_[i] * elementBytes(), elementBytes()) !=
            0) {
            std::fprintf(stderr, "sample %zu differs from the tight layout's result\n", i);
            return false;
        }
    }
    return true;
}

bool worthTightComparison(const GuardedImage& image, const Geometry& g) {
    // The width is widened before multiplying, so 3 x width cannot overflow int.
    const bool tight = g.pixelStep == 3 && static_cast<int64_t>(g.rowStride) == 3 * static_cast<int64_t>(g.width);
    // Strips run the same layout code as small images, at far greater cost.
    const bool small = image.addressedCount() <= 3 * 48 * 48;
    return image.addressesAny() && image.distinct() && !tight && small;
}
