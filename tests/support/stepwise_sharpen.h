// The oriented sharpening step by step, as a reference for the single pass
// of sharpenOriented (sharpen/sharpen.h): the filter input (the detail, plane
// minus its blurred base, or without the split the plane itself) converted to
// a float plane; per kernel pair the even and odd responses as whole-plane
// float filters over the inner region, then the gain chain |e| + |o|, minus
// the threshold, times the scale, the lower and the upper clamp, and
// acc += gain x e, each a whole-plane primitive; last the accumulator
// converted to 16 bits and, with the split, added to the base with
// saturation.
//
// Same arguments, gates and results as sharpenOriented, without its
// allocation rules (every plane is simply allocated).
#pragma once

#include "frame/planes.h"

namespace stepwise {

int sharpenOriented(ImgPlane16s1& plane, const float* blurSigma, int medianMode, float noiseThreshold,
                    float normFactor, float maxGain, float minGain, int orientations);

}  // namespace stepwise
