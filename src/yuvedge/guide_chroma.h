// Luma-guided chroma.
//
// In:  luma Y, chroma U and V (one size), the guide strengths and threshold.
// Out: new chroma in T1 and T2: where |smoothed Y - Y| exceeds the threshold,
//      both chroma values of the window pixel whose smoothed luma best matches
//      the pixel's own luma (error weighted by distance); elsewhere U and V.
#pragma once

#include "frame/planes.h"

// The edge processor's guideSmoothX, guideSmoothY and guideThreshold, passed
// together.
struct GuideSettings {
    float smoothX;    // guide smoothing strength and horizontal search radius
    float smoothY;    // the same, vertical
    float threshold;  // deviation above which a pixel's chroma is replaced
};

// Search radius for a strength: trunc(strength + 0.4) in double. A NaN
// strength gives 0. Radii whose window row (4 x (2r + 1) bytes) cannot be
// sized in 32-bit arithmetic come back as kGuideRadiusTooLarge or its
// negation.
constexpr long long kGuideRadiusTooLarge = 1LL << 28;
long long guideRadius(float strength);

// Returns 1. Raises MemoryException when a plane cannot be allocated, which
// includes negative radii (strength below -1.4) and radii of 2^28 and more.
// A window larger than the plane allocates no window planes: no pixel is
// scanned. T1 and T2 end up with U's and V's size; U and V are never written. U or V
// of another size than Y (which the caller rules out) are copied unchanged.
int guideChroma(const GuideSettings& settings, const ImgPlane32f1& y, const ImgPlane32f1& u,
                const ImgPlane32f1& v, ImgPlane32f1& t1, ImgPlane32f1& t2);
