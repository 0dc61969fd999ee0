// Integer Gaussian blur of a signed 16-bit plane: a separable pair of 9-tap
// kernels scaled by 512, one per axis, with the kernel sum as the divisor.
// In: a 16-bit one-channel plane and one sigma per axis. Out: the plane,
// blurred in place over the inset region the taps can fill (see gaussBlur16s).
#pragma once

#include <cstdint>

#include "frame/planes.h"

// Writes `taps` integer weights trunc(512 * exp(-0.5 * x^2 / sigma^2)), x being
// the distance from the centre tap taps / 2, and returns their sum. With taps
// of 0 or less it writes nothing and returns 0. The centre tap is always 512
// (also for a sigma of 0 or NaN); a NaN weight elsewhere becomes 0.
int gaussKernel16(int taps, int32_t* kernel, float sigma);

// Vertical 9-tap pass (sigmaY) into a work plane that starts as a copy of the
// plane, then horizontal 9-tap pass (sigmaX) back into the plane. A pass runs
// only when its sigma, widened to double, is above 0.4; a skipped vertical pass
// leaves the copy, a skipped horizontal pass copies the work plane back whole.
// Rows 0..3 and h-4..h-1 carry unblurred values into the horizontal pass;
// columns 0..3 and w-4..w-1 are never written by it. Each weight is
// kernel[i] / sum in single precision; sums in double, rounded half away from
// zero, saturated. Returns 0 (plane unchanged, nothing allocated) when both
// sigmas are 0.4 or less, else 1. Raises MemoryException when the work plane
// cannot be allocated, before anything is written.
int gaussBlur16s(ImgPlane16s1& plane, float sigmaX, float sigmaY);
