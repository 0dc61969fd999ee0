// Kernel tables of the oriented sharpening. Each orientation has a pair of
// single-precision kernels: an even kernel, point-symmetric, with a positive
// ridge across the orientation (it answers lines), then an odd kernel,
// point-antisymmetric (it answers edges). Pair k of a set with p pairs is tuned
// to the direction k x 180/p degrees, counted from the row direction toward
// row 0; its odd kernel is largest on that side of the centre. Kernels are
// stored row by row from row 0, each row from column 0.
#pragma once

#include <array>

struct OrientKernels {
    // Four pairs of 7x7 kernels (0, 45, 90, 135 degrees), anchor (3, 3).
    std::array<float, 4 * 2 * 7 * 7> set7;
    // Eight pairs of 9x9 kernels (steps of 22.5 degrees), anchor (4, 4).
    std::array<float, 8 * 2 * 9 * 9> set9;
};

extern const OrientKernels orientKernels;

// One set as the sharpening walks it.
struct OrientKernelSet {
    const float* values;  // null when the orientation count has no set
    int size;             // kernel width and height
    int anchor;           // anchor row and column
    int pairs;
};

// Pair k's even kernel and its odd kernel. Free functions with internal
// linkage: files compiled for a vector instruction set include this header,
// and each keeps its own copy instead of emitting one the linker could hand to
// generic callers.
static inline const float* orientEven(const OrientKernelSet& set, int k) {
    return set.values + 2 * k * set.size * set.size;
}
static inline const float* orientOdd(const OrientKernelSet& set, int k) {
    return orientEven(set, k) + set.size * set.size;
}

// The 7x7 set for 4 orientations, the 9x9 set for 8; any other count gives a
// set with null values and 0 pairs.
OrientKernelSet orientKernelSet(int orientations);
