// The single-pass oriented sharpening row: the generic kernels, the double
// kernel table of the vector kernels and the choice of kernels per variant.
#include "sharpen/orient_detail.h"

#include <algorithm>
#include <cmath>

#include "sharpen/orient_pixel.h"
#include "frame/prim_table.h"

OrientTaps::OrientTaps(const OrientKernelSet& set) : values{}, mirrored(true), exactUpTo(0.0) {
    const int taps = set.size * set.size;
    double largestSum = 0.0;  // of |k| over one kernel
    int smallestExp = INT32_MAX;
    for (int q = 0; q < 2 * set.pairs; ++q) {
        const float* k = q % 2 == 0 ? orientEven(set, q / 2) : orientOdd(set, q / 2);
        const int g = q / kKernelsPerGroup;
        double sum = 0.0;
        for (int t = 0; t < taps; ++t) {
            values[(g * taps + t) * kKernelsPerGroup + q % kKernelsPerGroup] = static_cast<double>(k[t]);
            const float mirror = k[taps - 1 - t];
            mirrored = mirrored && (q % 2 == 0 ? mirror == k[t] : mirror == -k[t]);
            sum += std::fabs(static_cast<double>(k[t]));
            if (k[t] != 0.0f) {
                int e = 0;
                std::frexp(k[t], &e);
                smallestExp = std::min(smallestExp, e);
            }
        }
        largestSum = std::max(largestSum, sum);
    }
    // A single with frexp exponent e has its last place at 2^(e - 24); every
    // product with a whole number is a multiple of the smallest such unit u,
    // and multiples of u below 2^53 u are exact in double. The sum of |k| is
    // rounded upward by a margin far above its rounding error.
    if (largestSum > 0.0) {
        const double unit = std::ldexp(1.0, smallestExp - 24);
        exactUpTo = std::floor(std::ldexp(unit, 53) / (largestSum * (1.0 + 1e-9)));
    }
}

namespace {

void rowGeneric(const OrientRow& row) {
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
        case PrimVariant::Generic:
            break;
    }
    return kOrientGeneric;
}
