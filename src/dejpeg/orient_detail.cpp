// The single-pass oriented sharpening row: the generic kernel, the double
// kernel table of the vector kernels and the choice of kernel per variant.
#include "dejpeg/orient_detail.h"

#include "dejpeg/orient_pixel.h"
#include "frame/prim_table.h"

OrientTaps::OrientTaps(const OrientKernelSet& set) : values{} {
    const int taps = set.size * set.size;
    for (int g = 0; g * kPairsPerGroup < set.pairs; ++g) {
        for (int t = 0; t < taps; ++t) {
            double* v = values + (g * taps + t) * kKernelsPerGroup;
            for (int p = 0; p < kPairsPerGroup; ++p) {
                v[2 * p] = static_cast<double>(set.even(g * kPairsPerGroup + p)[t]);
                v[2 * p + 1] = static_cast<double>(set.odd(g * kPairsPerGroup + p)[t]);
            }
        }
    }
}

void orientRowGeneric(const OrientRow& row) {
    for (int x = 0; x < row.n; ++x) row.out[x] = orient::pixel(row, x);
}

OrientRowKernel orientRowKernel() {
    switch (primCurrentVariant()) {
        case PrimVariant::Avx2:
            return orientRowAvx2;
        case PrimVariant::Fma:
            return orientRowFma;
        case PrimVariant::Avx512:
            return orientRowAvx512;
        case PrimVariant::Generic:
            break;
    }
    return orientRowGeneric;
}
