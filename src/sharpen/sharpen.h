// Orientation-adaptive sharpening of one signed 16-bit plane, in place.
// In: the plane and the settings below. Out: the inner region (from column 8,
// row 8 to column w - 9, row h - 9) rebuilt as the blurred base plus the
// gain-weighted even responses of the detail; the 8-pixel frame is never
// written.
#pragma once

#include "frame/planes.h"

// blurSigma: two floats, the horizontal and vertical blur sigma of the base;
//   blurSigma[0] below 0.2 skips the base/detail split and filters the plane
//   itself.
// medianMode: 1..4 runs medianPrefilter16s on the plane first; others do not.
// Per orientation the gain is clamp((|even| + |odd| - noiseThreshold) * s,
//   minGain, maxGain), s = 1 / (noiseThreshold * normFactor), the upper clamp
//   last.
// orientations: 4 (7x7 kernels) or 8 (9x9 kernels).
// The inner region is computed row by row in one pass, with the row kernel of
// the selected primitive variant (orient_detail.h). Work memory: with the
// split, two 16-bit planes of the plane's size (detail and base) and the
// blur's 16-bit work plane; always a ring of one row of w doubles per kernel
// row; for a row kernel that reads window slots, those rows once more as
// slots where the block is small enough (sharpen.cpp), else plain rows; with
// a median mode, the prefilter's 16-bit copy. The work planes are bound to
// the plane's block reuse scope (planes.h).
// Returns 1 when processed; 0 with the plane unchanged and nothing allocated
// when a side is 16 or less, when noiseThreshold < 1e-20f and normFactor < 0.5,
// when blurSigma is null or when orientations is neither 4 nor 8. Raises
// MemoryException when a work plane cannot be allocated; the planes already
// made are released, and with medianMode 0 the plane is unchanged.
int sharpenOriented(ImgPlane16s1& plane, const float* blurSigma, int medianMode, float noiseThreshold,
                    float normFactor, float maxGain, float minGain, int orientations);
