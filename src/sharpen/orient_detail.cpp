// The single-pass oriented sharpening row: the generic kernels, the double
// kernel table of the vector kernels and the choice of kernels per variant.
#include "sharpen/orient_detail.h"

#include "sharpen/orient_pixel.h"
#include "frame/prim_table.h"

// Lays out every kernel of the set as doubles for the vector kernels; mirrored starts true and is
// cleared by the first tap that breaks its kernel's symmetry.
OrientTaps::OrientTaps(const OrientKernelSet& set)
    : values{}, mirrored(true), exactUpTo(primExactSumLimit(set.values, set.size * set.size, 2 * set.pairs)) {
    const int taps = set.size * set.size;
    for (int q = 0; q < 2 * set.pairs; ++q) {
        const float* k = q % 2 == 0 ? orientEven(set, q / 2) : orientOdd(set, q / 2);
        const int g = q / kKernelsPerGroup;
        for (int t = 0; t < taps; ++t) {
            // For example, with 81 taps, q = 9 lies in group 1, slot 1, so tap t goes to index (81
            // + t) * 8 + 1.
            values[(g * taps + t) * kKernelsPerGroup + q % kKernelsPerGroup] = static_cast<double>(k[t]);
            const float mirror = k[taps - 1 - t];
            // Tap t is compared with tap taps - 1 - t; a NaN tap never compares equal, so it
            // clears mirrored.
            mirrored = mirrored && (q % 2 == 0 ? mirror == k[t] : mirror == -k[t]);
        }
    }
}

namespace {

void rowGeneric(const OrientRow& row) {
    // Computes each pixel on its own through orient::pixel, with no vector blocks.
    for (int x = 0; x < row.n; ++x) row.out[x] = orient::pixel(row, x);
}

double widenGeneric(const int16_t* src, double* dst, int n) { return orient::widen(src, dst, n); }

}  // namespace

extern const OrientRowKernels kOrientGeneric = {rowGeneric, widenGeneric};

const OrientRowKernels& orientKernelsNow() {
    switch (primCurrentVariant()) {
        case PrimVariant::Avx2:
            return kOrientAvx2;
        case PrimVariant::Fma:
            return kOrientFma;
        case PrimVariant::Avx512:
            return kOrientAvx512;
        // Generic leaves the switch and gets the generic kernels below.
        case PrimVariant::Generic:
            break;
    }
    return kOrientGeneric;
}
