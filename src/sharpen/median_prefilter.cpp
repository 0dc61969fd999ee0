// Median prefilter: the plane is copied into a work plane, which is the source
// of the median window; the plane's inset region is the destination.
#include "sharpen/median_prefilter.h"

#include "frame/primitives.h"

int medianPrefilter16s(ImgPlane16s1& plane, int medianMode) {
    const int w = plane.width;
    const int h = plane.height;
    ImgPlane16s1 work(plane.reuse);
    planeAlloc16s1(work, w, h);
    ippiCopy_16s_C1R(plane.data, plane.step, work.data, work.step, {w, h});

    if (medianMode < 1 || medianMode > 4) return 1;
    // Half window: 1 for the cross and the 3x3 square, then 2 and 3.
    const int r = medianMode == 1 ? 1 : medianMode - 1;
    const RoiSize region{w - 2 * r, h - 2 * r};
    if (region.width < 1 || region.height < 1) return 1;

    const int16_t* src = work.at(r, r);
    int16_t* dst = plane.at(r, r);
    if (medianMode == 1) {
        ippiFilterMedianCross_16s_C1R(src, work.step, dst, plane.step, region);
    } else {
        ippiFilterMedian_16s_C1R(src, work.step, dst, plane.step, region, {2 * r + 1, 2 * r + 1}, {r, r});
    }
    return 1;
}
